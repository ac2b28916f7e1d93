/*
 * Checks the peak scans for stereo and mono against small sample arrays that place loud samples in
 * the 32-byte groups, in the remainder after them and beyond the given size.
 */
#include "recording/peaks.h"

#include <gtest/gtest.h>

#include <vector>

using namespace aurevant;

namespace {

struct PeakCase {
    const char* what;
    std::vector<std::int16_t> samples;
    std::int16_t left, right, mono;
};

TEST(Peaks, StereoAndMonoScans)
{
    // 128 bytes, four whole groups with no remainder. Even indexes are left, odd ones right.
    std::vector<std::int16_t> loudInBulk(64, 0);
    loudInBulk[10] = -300; // left
    loudInBulk[33] = 1200; // right
    std::vector<std::int16_t> loudInTail(40, 5); // 40 samples: two groups of 16, then 8 single samples
    loudInTail[36] = -32767;
    loudInTail[39] = 32767;

    // A sample of -32768 has no positive counterpart in 16 bits; a block of nothing else is
    // expected to give 0.
    const PeakCase cases[] = {
        {"silence", std::vector<std::int16_t>(32, 0), 0, 0, 0},
        {"only -32768", std::vector<std::int16_t>(64, -32768), 0, 0, 0},
        {"channels kept apart in the packed part", loudInBulk, 300, 1200, 1200},
        {"remainder after the 32-byte groups", loudInTail, 32767, 32767, 32767},
        {"one frame", {-7, 9}, 7, 9, 9},
        {"empty", {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const int size = static_cast<int>(c.samples.size() * 2);
        const StereoPeaks peaks = stereoPeaks(c.samples.data(), size);
        EXPECT_EQ(peaks.left, c.left) << c.what;
        EXPECT_EQ(peaks.right, c.right) << c.what;
        EXPECT_EQ(monoPeak(c.samples.data(), size), c.mono) << c.what;
    }
}

TEST(Peaks, ScanStopsAtTheBlockSize)
{
    std::vector<std::int16_t> samples(48, 0);
    // The 88 bytes scanned are two groups and 12 single samples; reading a third whole group would
    // reach this one.
    samples[46] = 20000; // beyond the 44 samples scanned
    EXPECT_EQ(stereoPeaks(samples.data(), 44 * 2).left, 0);
    EXPECT_EQ(monoPeak(samples.data(), 44 * 2), 0);
}

} // namespace
