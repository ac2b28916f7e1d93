/*
 * Keeps the latest 30 mean squares of 100 ms in a ring and turns their average into loudness when
 * asked.
 */
#include "loudness/shorttermloudness.h"

#include "loudness/gatedloudness.h"

#include <algorithm>

namespace aurevant {

ShortTermLoudness::ShortTermLoudness(std::uint32_t rate, int channels) : m_energy(rate, channels)
{ }

void ShortTermLoudness::add(const std::int16_t* frames, int frameCount)
{
    m_energy.add(frames, frameCount, [this](double meanSquare) {
        m_steps[static_cast<std::size_t>(m_next)] = meanSquare;
        m_next = (m_next + 1) % kSteps;
        m_filled = std::min(m_filled + 1, kSteps);
    });
}

std::optional<double> ShortTermLoudness::lufs() const
{
    if (m_filled < kSteps)
        return std::nullopt;
    // The ring is summed in storage order; an average does not depend on which step is the oldest.
    double sum = 0.0;
    for (const double step : m_steps)
        sum += step;
    return lufsFromMeanSquare(sum / kSteps);
}

} // namespace aurevant
