#pragma once

#include "loudness/kweightedenergy.h"

#include <array>
#include <cstdint>
#include <optional>

namespace aurevant {

// The short-term loudness of EBU R128: the K-weighted loudness of the latest 3 seconds, ungated,
// renewed every 100 ms. Memory is fixed; adding audio allocates nothing. Used by one thread.
class ShortTermLoudness {
public:
    ShortTermLoudness(std::uint32_t rate, int channels);

    // Interleaved 16-bit frames.
    void add(const std::int16_t* frames, int frameCount);
    // Nothing until 3 seconds have been added.
    std::optional<double> lufs() const;

private:
    static constexpr int kSteps = 30;

    KWeightedEnergy m_energy;
    std::array<double, kSteps> m_steps{};
    int m_next = 0;
    int m_filled = 0;
};

} // namespace aurevant
