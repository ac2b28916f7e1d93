#include "recording/peaks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int kGroupSamples = 16;  // 32 bytes: two 128-bit lanes of eight samples

// -32768 wraps to itself, which is negative and so never wins a maximum that starts at 0.
inline std::int16_t magnitude(std::int16_t sample)
{
    return static_cast<std::int16_t>(sample < 0 ? -sample : sample);
}

inline std::int16_t sampleAt(const unsigned char* bytes, int index)
{
    std::int16_t sample;
    std::memcpy(&sample, bytes + 2 * index, sizeof sample);
    return sample;
}

// Maximum magnitude per position within each 16-sample group; written so that the compiler
// turns it into packed 16-bit maximum operations.
void scanGroups(const unsigned char* bytes, int groups, std::int16_t (&lanes)[kGroupSamples])
{
    for (int g = 0; g < groups; ++g) {
        std::int16_t samples[kGroupSamples];
        std::memcpy(samples, bytes + g * 2 * kGroupSamples, sizeof samples);
        for (int i = 0; i < kGroupSamples; ++i)
            lanes[i] = std::max(lanes[i], magnitude(samples[i]));
    }
}

} // namespace

StereoPeaks getpeakstereo(const void* data, int size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    const int samples = size > 0 ? size / 2 : 0;
    const int groups = samples / kGroupSamples;
    std::int16_t lanes[kGroupSamples] = {};
    scanGroups(bytes, groups, lanes);

    StereoPeaks peaks;
    for (int i = 0; i < kGroupSamples; i += 2) {
        peaks.left = std::max(peaks.left, lanes[i]);
        peaks.right = std::max(peaks.right, lanes[i + 1]);
    }
    for (int i = groups * kGroupSamples; i + 1 < samples; i += 2) {
        peaks.left = std::max(peaks.left, magnitude(sampleAt(bytes, i)));
        peaks.right = std::max(peaks.right, magnitude(sampleAt(bytes, i + 1)));
    }
    return peaks;
}

std::int16_t getpeak(const void* data, int size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    const int samples = size > 0 ? size / 2 : 0;
    const int groups = samples / kGroupSamples;
    std::int16_t lanes[kGroupSamples] = {};
    scanGroups(bytes, groups, lanes);

    std::int16_t peak = *std::max_element(std::begin(lanes), std::end(lanes));
    for (int i = groups * kGroupSamples; i < samples; ++i)
        peak = std::max(peak, magnitude(sampleAt(bytes, i)));
    return peak;
}
