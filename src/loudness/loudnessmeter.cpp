/*
 * Feeds each buffer to two measurements, gated loudness built from 100 ms steps and the true peak,
 * and joins them in one result.
 */
#include "loudness/loudnessmeter.h"

#include <algorithm>

namespace aurevant {

LoudnessMeter::LoudnessMeter(std::uint32_t rate, int channels) : m_energy(rate, channels), m_truePeak(channels)
{ }

void LoudnessMeter::add(const std::int16_t* frames, int frameCount)
{
    if (frameCount <= 0)
        return;
    m_energy.add(frames, frameCount, [this](double meanSquare) {
        m_steps[static_cast<std::size_t>(m_next)] = meanSquare;
        m_next = (m_next + 1) % kStepsPerBlock;
        m_filled = std::min(m_filled + 1, kStepsPerBlock);
        // Three steps give no block. The fourth gives the first and each later step one more, so
        // one second of audio gives seven.
        if (m_filled == kStepsPerBlock) {
            double sum = 0.0;
            for (const double step : m_steps)
                sum += step;
            m_gated.addBlock(sum / kStepsPerBlock);
        }
    });
    m_truePeak.add(frames, frameCount);
}

std::optional<Loudness> LoudnessMeter::result() const
{
    const std::optional<double> lufs = m_gated.integratedLufs();
    if (!lufs)
        return std::nullopt;
    return Loudness{*lufs, m_truePeak.peak()};
}

} // namespace aurevant
