#include "recording/peaks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace aurevant {

namespace {

constexpr int kGroupSamples = 32; // 64 bytes: one 512-bit, two 256-bit or four 128-bit registers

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

// Maximum magnitude per position within each 32-sample group; written so that the compiler
// turns it into packed 16-bit maximum operations, in a 256-bit version where the processor has it.
// The versions are x86's; elsewhere (arm64) the one portable loop is built. Under ThreadSanitizer
// too: the version is chosen before the sanitizer is set up, and its instrumented chooser crashes.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define AUREVANT_PEAK_VERSIONS __attribute__((target_clones("arch=skylake-avx512", "avx2", "default")))
#else
#define AUREVANT_PEAK_VERSIONS
#endif
AUREVANT_PEAK_VERSIONS void scanGroups(const unsigned char* bytes, int groups, std::int16_t (&lanes)[kGroupSamples])
{
    std::int16_t acc[kGroupSamples] = {};
    for (int g = 0; g < groups; ++g) {
        const unsigned char* group = bytes + g * 2 * kGroupSamples;
        for (int i = 0; i < kGroupSamples; ++i)
            acc[i] = std::max(acc[i], magnitude(sampleAt(group, i)));
    }
    std::memcpy(lanes, acc, sizeof acc);
}

} // namespace

StereoPeaks stereoPeaks(const void* data, int size)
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

std::int16_t monoPeak(const void* data, int size)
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

} // namespace aurevant
