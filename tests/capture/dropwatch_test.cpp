#include "capture/dropwatch.h"

#include <gtest/gtest.h>

namespace {

constexpr int kRate = 48000;
constexpr std::uint64_t kFramesPerMs = kRate / 1000;

struct DropCase {
    const char* name;
    std::int64_t waitMs; // how long the hand-over waited
    std::int64_t missingMs; // audio that never arrived
    std::int64_t expectedLostMs;
};

void PrintTo(const DropCase& c, std::ostream* out)
{
    *out << c.name;
}

class DropWatchTest : public testing::TestWithParam<DropCase> { };

// Ten blocks a second; one hand-over at 1 s waits, then the rest arrives as the server kept it.
TEST_P(DropWatchTest, CountsWhatNeverArrived)
{
    const DropCase& c = GetParam();
    DropWatch watch(kRate);
    std::uint64_t frames = 0;
    std::int64_t now = 0;
    for (; now < 1000; now += 100) {
        frames += 100 * kFramesPerMs;
        watch.handOverStarted(frames, now);
        watch.handOverEnded(now + 1);
        EXPECT_EQ(watch.caughtUp(frames, now + 1).lostMs, 0);
    }
    frames += 100 * kFramesPerMs;
    watch.handOverStarted(frames, now);
    now += c.waitMs;
    watch.handOverEnded(now);
    // The backlog arrives at once, less what the server could not keep.
    frames += static_cast<std::uint64_t>(c.waitMs - c.missingMs) * kFramesPerMs;
    EXPECT_EQ(watch.caughtUp(frames, now).lostMs, 0) << "not before the backlog had time to arrive";

    DropWatch::Loss loss;
    for (int i = 0; i < 40 && loss.lostMs == 0; ++i) {
        now += 100;
        frames += 100 * kFramesPerMs;
        loss = watch.caughtUp(frames, now);
    }
    EXPECT_NEAR(static_cast<double>(loss.lostMs), static_cast<double>(c.expectedLostMs), 2.0);
    if (c.expectedLostMs > 0) {
        EXPECT_EQ(loss.sinceMs, now - 1000) << "the loss began when the long wait did";
        EXPECT_EQ(watch.caughtUp(frames + 100 * kFramesPerMs, now + 100).lostMs, 0) << "told once";
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, DropWatchTest,
    testing::Values(DropCase{"ShortWaitIsNotWatched", 300, 0, 0}, DropCase{"LongWaitTheBufferHeld", 3000, 0, 0},
        DropCase{"LongWaitBeyondTheBuffer", 3000, 2000, 2000}, DropCase{"LatencyIsNoLoss", 3000, 200, 0}),
    [](const testing::TestParamInfo<DropCase>& testCase) { return std::string(testCase.param.name); });

TEST(DropWatch, StallsInARowCountAsOneFromTheFirst)
{
    DropWatch watch(kRate);
    watch.handOverStarted(0, 0);
    watch.handOverEnded(2000);
    watch.handOverStarted(1000 * kFramesPerMs, 2000); // of the first two seconds one arrived
    watch.handOverEnded(4000);
    const std::uint64_t frames = 3000 * kFramesPerMs; // and all of the next two
    EXPECT_EQ(watch.caughtUp(frames, 4000 + DropWatch::kSettleMs - 1).lostMs, 0);
    const DropWatch::Loss loss =
        watch.caughtUp(frames + DropWatch::kSettleMs * kFramesPerMs, 4000 + DropWatch::kSettleMs);
    EXPECT_EQ(loss.lostMs, 1000);
    EXPECT_EQ(loss.sinceMs, 4000 + DropWatch::kSettleMs);
}

} // namespace
