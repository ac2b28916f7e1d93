// The replay buffer: what it keeps decodes (with the flac tool) to the last audio it was given,
// and keeping audio for long stretches allocates nothing and touches no more memory.
#include "recording/replaybuffer.h"

#include "allocationcount.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
constexpr int kBlockFrames = kRate / 10;

// Tones with a little noise, which FLAC packs about as well as music: the same for every start.
class Signal {
public:
    std::int16_t next()
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        const double t = static_cast<double>(m_frame++) / kRate;
        const double tone =
            6000.0 * std::sin(2 * std::numbers::pi * 440 * t) + 3000.0 * std::sin(2 * std::numbers::pi * 1250 * t);
        return static_cast<std::int16_t>(tone + static_cast<int>(m_seed >> 24) - 128);
    }
    // One block of stereo frames, the right channel half the left.
    void fill(std::vector<std::int16_t>& block)
    {
        for (std::size_t i = 0; i < block.size(); i += 2) {
            block[i] = next();
            block[i + 1] = static_cast<std::int16_t>(block[i] / 2);
        }
    }

private:
    std::uint32_t m_seed = 1;
    std::int64_t m_frame = 0;
};

// The clip as the flac tool decodes it: interleaved 16-bit samples, the skipped ones left out.
std::vector<std::int16_t> decodeWithFlacTool(const ReplayClip& clip, const QString& folder)
{
    const QString path = folder + QStringLiteral("/clip.flac");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(clip.flac.data()), static_cast<qint64>(clip.flac.size()));
    file.close();
    QProcess flac;
    flac.start(QStringLiteral("flac"),
        {QStringLiteral("--decode"), QStringLiteral("--silent"), QStringLiteral("--force-raw-format"),
            QStringLiteral("--endian=little"), QStringLiteral("--sign=signed"), QStringLiteral("--stdout"), path});
    EXPECT_TRUE(flac.waitForFinished(60000));
    EXPECT_EQ(flac.exitCode(), 0) << flac.readAllStandardError().toStdString();
    const QByteArray raw = flac.readAllStandardOutput();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(raw.size()) / 2);
    std::memcpy(samples.data(), raw.constData(), samples.size() * 2);
    const std::size_t skipped = static_cast<std::size_t>(clip.skipFrames) * 2;
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(skipped, samples.size())));
    return samples;
}

} // namespace

TEST(ReplayBuffer, keepsTheLastSecondsAndGivesBackWhatIsAskedUpToWhatIsKept)
{
    ReplayBuffer buffer;
    ASSERT_TRUE(buffer.setLength(10, makePcmFormat(kRate, 2)));
    Signal signal;
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> block(kBlockFrames * 2);
    for (int i = 0; i < 25 * 10; ++i) {
        signal.fill(block);
        buffer.keep(block.data(), static_cast<int>(block.size() * 2));
        all.insert(all.end(), block.begin(), block.end());
    }
    // The encoder holds back less than one FLAC frame; the buffer keeps at least its length.
    const std::int64_t encoded = static_cast<std::int64_t>(all.size() / 2) / ReplayBuffer::kFramesPerFlacFrame *
        ReplayBuffer::kFramesPerFlacFrame;
    EXPECT_GE(buffer.keptFrames(), 10 * kRate);
    EXPECT_LT(buffer.keptFrames(), 10 * kRate + ReplayBuffer::kFramesPerFlacFrame);

    QTemporaryDir folder;
    const struct {
        std::int64_t asked;
        std::int64_t expected;
    } cases[] = {{4 * kRate + 123, 4 * kRate + 123}, {10 * kRate, 10 * kRate}, {60 * kRate, buffer.keptFrames()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const ReplayClip clip = buffer.clip(c.asked);
        EXPECT_EQ(clip.frames, c.expected);
        const std::vector<std::int16_t> decoded = decodeWithFlacTool(clip, folder.path());
        ASSERT_EQ(static_cast<std::int64_t>(decoded.size()), c.expected * 2);
        // Lossless: the very samples given last.
        const auto expectedStart = all.begin() + static_cast<std::ptrdiff_t>((encoded - c.expected) * 2);
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), expectedStart));
    }
}

TEST(ReplayBuffer, keepingAllocatesNothingAndItsMemoryStaysTheSame)
{
    // Ten minutes through a buffer of two: after the first two minutes the same chunks come round.
    ReplayBuffer buffer;
    ASSERT_TRUE(buffer.setLength(120, makePcmFormat(kRate, 2)));
    Signal signal;
    std::vector<std::int16_t> block(kBlockFrames * 2);
    const auto keepSeconds = [&](int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            signal.fill(block);
            buffer.keep(block.data(), static_cast<int>(block.size() * 2));
        }
    };
    keepSeconds(1);
    const long allocationsBefore = heapAllocations();
    keepSeconds(179);
    const int touchedAfterThreeMinutes = buffer.touchedChunks();
    keepSeconds(420);
    EXPECT_EQ(heapAllocations(), allocationsBefore);
    // A chunk more where the frames happen to fall differently, never more than that.
    EXPECT_LE(buffer.touchedChunks(), touchedAfterThreeMinutes + 1);
    EXPECT_GE(buffer.keptFrames(), 120 * kRate);
    // Compressed: less than the same audio as PCM.
    EXPECT_LT(buffer.touchedBytes(), std::size_t{120} * kRate * 4);
}

TEST(ReplayBuffer, audioThatHardlyPacksKeepsAShorterStretchInsteadOfMoreMemory)
{
    ReplayBuffer buffer;
    ASSERT_TRUE(buffer.setLength(60, makePcmFormat(kRate, 2)));
    const std::size_t pcmBytes = std::size_t{60} * kRate * 4;
    std::uint32_t seed = 7;
    std::vector<std::int16_t> block(kBlockFrames * 2);
    for (int i = 0; i < 90 * 10; ++i) {
        for (auto& sample : block) {
            seed = seed * 1664525u + 1013904223u;
            sample = static_cast<std::int16_t>(seed >> 16);
        }
        buffer.keep(block.data(), static_cast<int>(block.size() * 2));
    }
    EXPECT_LT(buffer.reservedBytes(), pcmBytes * 6 / 10);
    // White noise packs to about the size of PCM: a little over half of the minute stays.
    EXPECT_GT(buffer.keptFrames(), 25 * kRate);
    EXPECT_LT(buffer.keptFrames(), 60 * kRate);
    EXPECT_EQ(buffer.clip(60 * kRate).frames, buffer.keptFrames());
}
