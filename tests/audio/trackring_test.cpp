// The two sides of a mix beside the mix's ring: the recorder gets, for each block it reads, the
// sides' frames of exactly those frames, however the blocks were cut, and silence where the
// sides were lost.
#include "audio/trackring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace aurevant;

namespace {

constexpr int kMixFrameBytes = 4;

// Frame n's sides: the output side holds n and -n, the input side n + 1000 and -(n + 1000), so
// that every sample says which frame it came from.
struct Sides {
    std::vector<std::int16_t> output;
    std::vector<std::int16_t> input;
};

Sides sidesOf(int first, int count)
{
    Sides sides;
    for (int n = first; n < first + count; ++n) {
        sides.output.insert(sides.output.end(), {static_cast<std::int16_t>(n), static_cast<std::int16_t>(-n)});
        sides.input.insert(
            sides.input.end(), {static_cast<std::int16_t>(n + 1000), static_cast<std::int16_t>(-(n + 1000))});
    }
    return sides;
}

// The frame each read frame came from; -1 for silence.
std::vector<int> framesRead(const std::vector<std::int16_t>& samples)
{
    std::vector<int> frames;
    for (std::size_t i = 0; i + 3 < samples.size(); i += TrackRing::kChannels) {
        const bool silent = samples[i] == 0 && samples[i + 2] == 0;
        const bool whole =
            samples[i + 1] == -samples[i] && samples[i + 2] == samples[i] + 1000 && samples[i + 3] == -samples[i + 2];
        frames.push_back(silent ? -1 : whole ? samples[i] : -2);
    }
    return frames;
}

std::vector<int> expected(std::initializer_list<std::pair<int, int>> runs)
{
    std::vector<int> frames;
    for (const auto& [first, count] : runs) {
        for (int i = 0; i < count; ++i)
            frames.push_back(first < 0 ? -1 : first + i);
    }
    return frames;
}

} // namespace

TEST(TrackRingTest, EachBlockGetsTheSidesOfItsOwnFrames)
{
    // The capture's blocks (first frame, frames; frame 0 is at the mix's position 0), those the
    // mix's ring dropped, and the blocks the recorder reads.
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> written;
        std::vector<int> reads; // frames of each read, one after the other from frame 0
        std::vector<int> wanted; // the frames read, -1 silence
    } cases[] = {
        {"read as written", {{0, 100}, {100, 100}}, {100, 100}, expected({{0, 200}})},
        {"read across blocks", {{0, 100}, {100, 100}, {200, 50}}, {30, 150, 70}, expected({{0, 250}})},
        {"a block in pieces", {{0, 300}}, {7, 93, 200}, expected({{0, 300}})},
        // Frames 100 to 149 have no sides (a capture that kept none, or sides that were lost).
        {"sides missing", {{0, 100}, {150, 50}}, {120, 80}, expected({{0, 100}, {-1, 50}, {150, 50}})},
        {"read before any was written", {}, {50}, expected({{-1, 50}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackRing ring;
        ring.prepare(48000, 1000);
        for (const auto& [first, count] : c.written) {
            const Sides sides = sidesOf(first, count);
            ring.write(static_cast<std::uint64_t>(first) * kMixFrameBytes, kMixFrameBytes, sides.output.data(),
                sides.input.data(), static_cast<std::size_t>(count));
        }
        std::vector<int> read;
        std::uint64_t position = 0;
        for (const int frames : c.reads) {
            std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * TrackRing::kChannels, 7);
            ring.readFor(position, static_cast<std::size_t>(frames), kMixFrameBytes, out.data());
            const std::vector<int> got = framesRead(out);
            read.insert(read.end(), got.begin(), got.end());
            position += static_cast<std::uint64_t>(frames) * kMixFrameBytes;
        }
        EXPECT_EQ(read, c.wanted);
    }
}

// The mix's ring was full and dropped a block: the capture's next block goes to the same place,
// and its sides, marked again for that place, are the ones read there.
TEST(TrackRingTest, ABlockTheMixDroppedGivesWayToTheNextAtItsPlace)
{
    TrackRing ring;
    ring.prepare(48000, 1000);
    const Sides first = sidesOf(0, 100);
    ring.write(0, kMixFrameBytes, first.output.data(), first.input.data(), 100);
    const Sides dropped = sidesOf(500, 100);
    ring.write(100 * kMixFrameBytes, kMixFrameBytes, dropped.output.data(), dropped.input.data(), 100);
    const Sides taken = sidesOf(700, 100);
    ring.write(100 * kMixFrameBytes, kMixFrameBytes, taken.output.data(), taken.input.data(), 100);

    std::vector<std::int16_t> out(200 * TrackRing::kChannels);
    ring.readFor(0, 200, kMixFrameBytes, out.data());
    EXPECT_EQ(framesRead(out), expected({{0, 100}, {700, 100}}));
}

// Blocks longer than a record are cut into several; a ring too full for a record loses that
// record alone, and the frames after it come back in place.
TEST(TrackRingTest, LongBlocksAreCutAndAFullRingLosesOnlyWhatDidNotFit)
{
    TrackRing ring;
    ring.prepare(400, 64);
    const Sides sides = sidesOf(0, 600);
    ring.write(0, kMixFrameBytes, sides.output.data(), sides.input.data(), 300);
    // Room for about 400 frames: part of these goes.
    ring.write(300 * kMixFrameBytes, kMixFrameBytes, sides.output.data() + 600, sides.input.data() + 600, 300);
    std::vector<std::int16_t> out(300 * TrackRing::kChannels);
    ring.readFor(0, 300, kMixFrameBytes, out.data());
    EXPECT_EQ(framesRead(out), expected({{0, 300}}));
    std::vector<std::int16_t> rest(300 * TrackRing::kChannels);
    ring.readFor(300 * kMixFrameBytes, 300, kMixFrameBytes, rest.data());
    const std::vector<int> got = framesRead(rest);
    // Whatever came back is in its place; what is missing is silence, never another frame.
    int kept = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i] == -1 || got[i] == 300 + static_cast<int>(i)) << i;
        kept += got[i] >= 0 ? 1 : 0;
    }
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 300);

    // Once read, the ring takes the next records whole again.
    const Sides later = sidesOf(600, 100);
    ring.write(600 * kMixFrameBytes, kMixFrameBytes, later.output.data(), later.input.data(), 100);
    std::vector<std::int16_t> last(100 * TrackRing::kChannels);
    ring.readFor(600 * kMixFrameBytes, 100, kMixFrameBytes, last.data());
    EXPECT_EQ(framesRead(last), expected({{600, 100}}));
}
