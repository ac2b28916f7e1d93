/*
 * Collects block energies in loudness bins and derives the gated loudness on demand in two passes,
 * the first to set the relative gate, the second to average the bins above it.
 */
#include "loudness/gatedloudness.h"

#include <algorithm>
#include <cmath>

namespace aurevant {

double lufsFromMeanSquare(double meanSquare)
{
    return -0.691 + 10.0 * std::log10(meanSquare);
}

double meanSquareFromLufs(double lufs)
{
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}

void GatedLoudness::addBlock(double meanSquare)
{
    const double lufs = lufsFromMeanSquare(meanSquare);
    // Written as a negation so that NaN is dropped as well as the minus infinity of a zero mean
    // square.
    if (!(lufs > kAbsoluteGateLufs))
        return;
    const auto bin = static_cast<std::size_t>(std::min<double>(kBins - 1, (lufs - kAbsoluteGateLufs) / kBinLu));
    ++m_counts[bin];
    m_energies[bin] += meanSquare;
}

std::optional<double> GatedLoudness::integratedLufs() const
{
    std::uint64_t count = 0;
    double energy = 0.0;
    for (int bin = 0; bin < kBins; ++bin) {
        count += m_counts[static_cast<std::size_t>(bin)];
        energy += m_energies[static_cast<std::size_t>(bin)];
    }
    if (count == 0)
        return std::nullopt;
    // The average is taken over energies, not LUFS; a mean at -20 LUFS puts the gate at -30.
    const double relativeGate =
        meanSquareFromLufs(lufsFromMeanSquare(energy / static_cast<double>(count)) + kRelativeGateLu);
    count = 0;
    energy = 0.0;
    for (std::size_t bin = 0; bin < kBins; ++bin) {
        const std::uint64_t n = m_counts[bin];
        if (n > 0 && m_energies[bin] / static_cast<double>(n) > relativeGate) {
            count += n;
            energy += m_energies[bin];
        }
    }
    if (count == 0)
        return std::nullopt;
    return lufsFromMeanSquare(energy / static_cast<double>(count));
}

} // namespace aurevant
