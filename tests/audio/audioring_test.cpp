#include "audio/audioring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace aurevant;

namespace {

// 16-bit samples counting up from `first`, so any lost, repeated or reordered byte shows.
std::vector<std::int16_t> counting(int first, int count)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    std::iota(samples.begin(), samples.end(), static_cast<std::int16_t>(first));
    return samples;
}

// Capacity and read() count bytes, two per sample. The buffer could hold a full ring and is cut to
// what was read, which ends at the first gap even if more audio lies behind it.
std::vector<std::int16_t> readAll(AudioRing& ring)
{
    std::vector<std::int16_t> samples(ring.capacity() / 2);
    samples.resize(ring.read(samples.data(), samples.size() * 2) / 2);
    return samples;
}

bool writeSamples(AudioRing& ring, const std::vector<std::int16_t>& samples, std::int64_t nowMs = 0)
{
    return ring.write(samples.data(), samples.size() * 2, nowMs);
}

TEST(AudioRing, KeepsOrderAcrossTheWrap)
{
    AudioRing ring(40);
    int next = 0;
    int expected = 0;
    // The ring holds 20 samples and the blocks add up to 82, so its storage is reused about four
    // times; blocks of 20 fill it completely.
    for (const int count : {8, 12, 20, 6, 14, 20, 2}) {
        ASSERT_TRUE(writeSamples(ring, counting(next, count)));
        next += count;
        EXPECT_EQ(readAll(ring), counting(expected, count));
        expected += count;
    }
    EXPECT_EQ(ring.overflowBytes(), 0u);
    EXPECT_FALSE(ring.takeGap());
}

TEST(AudioRing, ABlockThatDoesNotFitBecomesAGapInItsPlace)
{
    AudioRing ring(40);
    // These 16 samples take 32 of the 40 bytes. The next block needs 16 bytes and finds 8, so it
    // is dropped whole rather than cut.
    ASSERT_TRUE(writeSamples(ring, counting(0, 16)));
    // Two blocks dropped in a row make one gap, dated at the first.
    EXPECT_FALSE(writeSamples(ring, counting(16, 8), 1000));
    EXPECT_FALSE(writeSamples(ring, counting(24, 8), 1100));
    EXPECT_EQ(ring.overflowBytes(), 32u);

    EXPECT_EQ(readAll(ring), counting(0, 16));
    ASSERT_TRUE(writeSamples(ring, counting(32, 4), 1200));
    // The gap comes before the audio written after it, and only once.
    EXPECT_EQ(ring.readable(), 8u);
    std::vector<std::int16_t> none(4);
    // Nothing is delivered although 8 bytes are readable, because the gap in front of them has to
    // be taken first.
    EXPECT_EQ(ring.read(none.data(), 8), 0u);
    const auto gap = ring.takeGap();
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->bytes, 32u);
    EXPECT_EQ(gap->beganMs, 1000);
    EXPECT_EQ(gap->cause, AudioRing::Gap::Cause::Overflow);
    EXPECT_FALSE(ring.takeGap());
    EXPECT_EQ(readAll(ring), counting(32, 4));
}

TEST(AudioRing, MissingAudioIsAGapBetweenTheBlocksAroundIt)
{
    AudioRing ring(64);
    ASSERT_TRUE(writeSamples(ring, counting(0, 4)));
    // The missing stretch of 400 bytes is far larger than the ring of 64: a gap is only recorded
    // and takes no room from the audio.
    ring.addMissing(400, 5000, AudioRing::Gap::Cause::Outage);
    ASSERT_TRUE(writeSamples(ring, counting(4, 4)));

    // The gap is withheld until the four samples before it have been read.
    EXPECT_FALSE(ring.takeGap());
    EXPECT_EQ(readAll(ring), counting(0, 4));
    const auto gap = ring.takeGap();
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->bytes, 400u);
    EXPECT_EQ(gap->beganMs, 5000);
    EXPECT_EQ(gap->cause, AudioRing::Gap::Cause::Outage);
    EXPECT_EQ(readAll(ring), counting(4, 4));
}

TEST(AudioRing, DiscardDropsAudioAndGaps)
{
    AudioRing ring(64);
    ASSERT_TRUE(writeSamples(ring, counting(0, 4)));
    ring.addMissing(40, 1, AudioRing::Gap::Cause::Outage);
    ASSERT_TRUE(writeSamples(ring, counting(4, 4)));
    ring.discard();
    EXPECT_EQ(ring.readable(), 0u);
    EXPECT_FALSE(ring.takeGap());
    ASSERT_TRUE(writeSamples(ring, counting(8, 4)));
    // Reading starts at 8, so neither the audio nor the gap from before the discard comes back.
    EXPECT_EQ(readAll(ring), counting(8, 4));
}

// Pages given back with nothing to read in them: the unread audio, wherever it lies against the
// wrap and the page edges, reads back whole, and the producer writes on where it stopped.
TEST(AudioRing, ReleasingFreePagesKeepsTheUnreadAudio)
{
    const auto page = static_cast<int>(sysconf(_SC_PAGESIZE));
    struct Case {
        const char* name;
        int writtenSamples; // in total, before the release
        int readSamples;
    };
    const int ringSamples = 4 * page + 50; // not a whole number of pages
    const Case cases[] = {
        {"nothing written", 0, 0},
        {"all read", 3 * page, 3 * page},
        {"unread in one piece", 3 * page, page / 2},
        {"unread across the wrap", 3 * ringSamples / 2, ringSamples / 2 + 7},
        {"full", ringSamples + page, page},
        {"one sample unread", 2 * page + 1, 2 * page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioRing ring(static_cast<std::size_t>(ringSamples) * 2);
        // Written in blocks of a sample short of a page, so that blocks cross the page edges.
        std::vector<std::int16_t> expected;
        int produced = 0;
        int consumed = 0;
        while (produced < c.writtenSamples) {
            const int block = std::min(page - 1, c.writtenSamples - produced);
            ASSERT_TRUE(writeSamples(ring, counting(produced + 1, block)));
            produced += block;
            // Read as it comes, so that the ring never holds more than it can.
            while (produced - consumed > ringSamples - page && consumed < c.readSamples) {
                std::vector<std::int16_t> piece(static_cast<std::size_t>(std::min(page, c.readSamples - consumed)));
                ASSERT_EQ(ring.read(piece.data(), piece.size() * 2), piece.size() * 2);
                consumed += static_cast<int>(piece.size());
            }
        }
        while (consumed < c.readSamples) {
            std::vector<std::int16_t> piece(static_cast<std::size_t>(c.readSamples - consumed));
            ASSERT_EQ(ring.read(piece.data(), piece.size() * 2), piece.size() * 2);
            consumed += static_cast<int>(piece.size());
        }

        ring.releaseFreePages();
        EXPECT_EQ(readAll(ring), counting(consumed + 1, produced - consumed));
        ring.releaseFreePages();
        ASSERT_TRUE(writeSamples(ring, counting(produced + 1, ringSamples)));
        EXPECT_EQ(readAll(ring), counting(produced + 1, ringSamples));
    }
}

// The producer writes a counting sequence in blocks of varying size while the consumer reads in
// pieces of its own size; every sample is read once, in order, or is inside a reported gap.
TEST(AudioRing, EverySampleArrivesOnceOrIsCountedAcrossThreads)
{
    constexpr int kTotalSamples = 4'000'000;
    AudioRing ring(4096);
    std::thread producer([&] {
        std::mt19937 random(7);
        std::vector<std::int16_t> block(512);
        int next = 0;
        while (next < kTotalSamples) {
            // Blocks are an even number of samples from 2 to 512, at most 1024 bytes, so each fits
            // an empty ring of 4096 and is refused only when the consumer lags behind.
            const int count = std::min(kTotalSamples - next, 2 * static_cast<int>(1 + random() % 256));
            for (int i = 0; i < count; ++i)
                block[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(next + i);
            // The sample index is passed as the time, so a gap's beganMs names its first lost
            // sample. The result is ignored because a refused block comes back as a gap.
            ring.write(block.data(), static_cast<std::size_t>(count) * 2, next);
            next += count;
            if (random() % 64 == 0)
                std::this_thread::yield();
        }
        // An empty block publishes a gap still pending at the end.
        while (!ring.write(block.data(), 0, next))
            std::this_thread::yield();
    });

    std::mt19937 random(11);
    std::vector<std::int16_t> piece(300);
    long long expected = 0;
    long long gapSamples = 0;
    int mismatches = 0;
    while (expected < kTotalSamples) {
        // A gap is offered once everything before it has been read, so it must begin exactly at
        // the next expected sample. One of 1024 bytes at 5000 moves `expected` on to 5512.
        if (const auto gap = ring.takeGap()) {
            EXPECT_EQ(gap->beganMs, expected);
            expected += static_cast<long long>(gap->bytes / 2);
            gapSamples += static_cast<long long>(gap->bytes / 2);
            continue;
        }
        // Between 2 and 600 bytes, kept even so that a read never splits a sample.
        const std::size_t want = 2 * (1 + random() % piece.size());
        const std::size_t got = ring.read(piece.data(), want) / 2;
        for (std::size_t i = 0; i < got; ++i, ++expected) {
            // The samples are 16 bits wide, so the index is cut the same way before comparing:
            // 70000 is stored as 4464. Mismatches are counted, so one early slip does not print
            // millions of failures.
            if (piece[i] != static_cast<std::int16_t>(expected))
                ++mismatches;
        }
        if (got == 0)
            std::this_thread::yield();
    }
    // The producer has to be finished before its total of dropped bytes is compared with the gaps
    // taken here.
    producer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(expected, kTotalSamples);
    EXPECT_EQ(static_cast<unsigned long long>(gapSamples) * 2, ring.overflowBytes());
}

} // namespace
