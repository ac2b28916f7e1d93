// ServerLossWatch on arrivals made up here: pieces of a tenth of a second at their pace, a stall of
// the capture with the backlog the server held read in a burst after it, a stream that pauses.
#include "capture/serverlosswatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
constexpr std::uint64_t kPiece = kRate / 10;

struct LossCase {
    const char* name;
    bool stalled; // the capture was held up (else the stream paused while it waited)
    int awayMs; // how long nothing arrived
    int heldMs; // what the server kept meanwhile, read at once afterwards
    int expectedLossMs;
};

class ServerLoss : public testing::TestWithParam<LossCase> { };

TEST_P(ServerLoss, IsWhatTheServerDroppedOnly)
{
    const LossCase& c = GetParam();
    ServerLossWatch watch(kRate);
    std::uint64_t received = 0;
    std::int64_t nowUs = 1000000;
    std::uint64_t lost = 0;
    auto arrive = [&](std::uint64_t frames, std::int64_t lateUs = 0) {
        lost += watch.note(nowUs + lateUs, received, frames);
        received += frames;
    };
    // Five seconds at pace, a little jitter on some pieces.
    for (int i = 0; i < 50; ++i) {
        nowUs += 100000;
        arrive(kPiece, i % 7 == 3 ? 3000 : 0);
    }
    nowUs += static_cast<std::int64_t>(c.awayMs) * 1000;
    if (c.stalled)
        watch.noteStall(nowUs);
    // The backlog, in pieces of all sizes one right after the other.
    for (std::uint64_t left = static_cast<std::uint64_t>(c.heldMs) * kRate / 1000; left > 0;) {
        const std::uint64_t piece = std::min<std::uint64_t>(left, left % 3 ? kPiece : 4);
        nowUs += 50;
        arrive(piece);
        left -= piece;
    }
    // The stream's dropped frames count as received from the moment they are found.
    for (int i = 0; i < 30; ++i) {
        nowUs += 100000;
        const std::uint64_t before = lost;
        arrive(kPiece);
        received += lost - before;
    }
    EXPECT_NEAR(static_cast<double>(lost) * 1000 / kRate, c.expectedLossMs, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerLoss,
    testing::Values(LossCase{"Steady", false, 0, 0, 0}, LossCase{"StallTheServerHeld", true, 8000, 8000, 0},
        LossCase{"StallBeyondTheServer", true, 8000, 5000, 3000}, LossCase{"StallWithNothingHeld", true, 8000, 0, 8000},
        LossCase{"PausedStream", false, 8000, 0, 0}),
    [](const testing::TestParamInfo<LossCase>& testCase) { return std::string(testCase.param.name); });

} // namespace
