#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace aurevant {

// The integrated loudness of EBU R128 from the mean squares of its 400 ms blocks: blocks at or
// below -70 LUFS are left out, then those at or below 10 LU under the loudness of the rest.
// The blocks are kept as a histogram of 0.1 LU bins that sums their energies, so memory stays the
// same however long a recording runs; only which blocks of the one bin at the relative gate count
// is decided by that bin's mean. Used by one thread.
class GatedLoudness {
public:
    void addBlock(double meanSquare);
    // Nothing while no block lies above -70 LUFS.
    std::optional<double> integratedLufs() const;

private:
    static constexpr double kAbsoluteGateLufs = -70.0;
    static constexpr double kRelativeGateLu = -10.0;
    static constexpr double kBinLu = 0.1;
    // Up to +30 LUFS; 16-bit audio stays below +4.
    static constexpr int kBins = 1000;

    std::array<std::uint64_t, kBins> m_counts{};
    std::array<double, kBins> m_energies{};
};

// Loudness in LUFS of a K-weighted mean square, and back.
double lufsFromMeanSquare(double meanSquare);
double meanSquareFromLufs(double lufs);

} // namespace aurevant
