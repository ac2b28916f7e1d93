#pragma once

#include <cstdint>

namespace aurevant {

// Peak magnitudes of interleaved signed 16-bit little-endian PCM. A sample of -32768 has no
// 16-bit magnitude and never raises a peak.
struct StereoPeaks {
    std::int16_t left = 0;
    std::int16_t right = 0;
};

StereoPeaks stereoPeaks(const void* data, int size);
std::int16_t monoPeak(const void* data, int size);

} // namespace aurevant
