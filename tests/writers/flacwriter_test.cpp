/*
 * Feeds known 16-bit signals to the FLAC writer and checks the files with independent readers:
 * libsndfile for the samples, the flac and metaflac tools for the stream and its header. Most
 * tests follow one order: write in an inner scope, let the writer's destructor complete the file
 * at the brace, then read it. Two tests look at the file while the writer still runs, one to
 * compare its size with what write returned, the other to see what a crash would leave.
 */
#include "writertestsupport.h"

#include "writers/flacwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>

using namespace aurevant;

namespace {

// A known pseudo-random signal over the whole 16-bit range, with the extremes at fixed places.
std::vector<std::int16_t> testSignal(std::uint32_t rate, double seconds)
{
    // The seed is fixed, so the signal repeats from run to run. The tests compare against this
    // same vector and not against stored values, so it does not matter that standard libraries may
    // draw different numbers from the distribution.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate) * 2);
    // The first half is divided by 64 and stays within -512 to 511, the second uses the full
    // range, so the encoder meets blocks that compress and blocks that hardly do.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i < samples.size() / 2 ? sample(random) / 64 : sample(random));
    samples[0] = -32768;
    samples[1] = 32767;
    samples[2] = -1;
    samples[samples.size() / 2] = 32767;
    samples[samples.size() / 2 + 1] = -32768;
    samples[samples.size() - 1] = -32768;
    return samples;
}

// libsndfile scales 16-bit samples by 1/32768 when it reads floats, and a float holds such values
// exactly. Multiplying by 32768 therefore restores each one without loss: -1.0 becomes -32768, and
// 32767/32768 becomes 32767.
std::vector<std::int16_t> decodedShorts(const Decoded& decoded)
{
    std::vector<std::int16_t> shorts;
    shorts.reserve(decoded.samples.size());
    for (const float v : decoded.samples)
        shorts.push_back(static_cast<std::int16_t>(std::lround(v * 32768.0f)));
    return shorts;
}

// Decodes the file without writing any output; the exit code is not 0 when the stream is damaged.
ToolResult flacTest(const QString& path)
{
    return runTool(QStringLiteral("flac"), {QStringLiteral("--test"), QStringLiteral("--silent"), path});
}

TEST(FlacWriter, DecodedSamplesEqualTheWrittenOnesExactly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exact.flac"));
    constexpr std::uint32_t kRate = 44100;
    const std::vector<std::int16_t> signal = testSignal(kRate, 1.5);
    std::int64_t counted = 0;
    {
        FlacWriter writer(path, contextFor(kRate));
        counted = feed(writer, signal, kRate);
    }
    // The encoder writes its last frames when it finishes, after the last block.
    EXPECT_GT(counted, 0);
    // A bound and not an equality, because what is written at the closing brace above is in the
    // file but not in the count.
    EXPECT_LE(counted, static_cast<std::int64_t>(fileSize(path)));
    const ToolResult check = flacTest(path);
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_EQ(decoded.rate, static_cast<int>(kRate));
    const std::vector<std::int16_t> shorts = decodedShorts(decoded);
    // Stops here on a wrong length, since the checks below index the samples.
    ASSERT_EQ(shorts.size(), signal.size());
    // Compared as a bool, so that a mismatch does not print the vectors; the three samples after
    // it show whether the extremes or the sign went wrong.
    EXPECT_TRUE(shorts == signal);
    EXPECT_EQ(shorts[0], -32768);
    EXPECT_EQ(shorts[1], 32767);
    EXPECT_EQ(shorts[2], -1);
}

TEST(FlacWriter, CompressionLevelReachesTheEncoder)
{
    // The analysis must show what the two levels are known for: level 0 uses blocks of 1152
    // samples and fixed predictors, level 8 blocks of 4096 and linear prediction. A level that
    // never arrived would give the same analysis twice and fail one of the cases.
    const struct {
        int level;
        int blocksize;
        bool lpc;
    } cases[] = {{0, 1152, false}, {8, 4096, true}};
    QTemporaryDir dir;
    // Equal channels, so that a level that tries mid and side coding takes it.
    const std::vector<std::int16_t> signal = stereoTone(44100, 1.0, 440, 440, 0.5);
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("level%1.flac").arg(c.level));
        WriterContext context = contextFor(44100);
        context.flacLevel = c.level;
        {
            FlacWriter writer(path, context);
            feed(writer, signal, 44100);
        }
        const QString analysis = dir.filePath(QStringLiteral("level%1.ana").arg(c.level));
        const ToolResult analyse = runTool(QStringLiteral("flac"),
            {QStringLiteral("--analyze"), QStringLiteral("--silent"), QStringLiteral("-o"), analysis, path});
        ASSERT_EQ(analyse.exitCode, 0) << analyse.output.toStdString();
        QFile file(analysis);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(file.readAll());
        // The tab ends the number, so a longer block size that merely begins with these digits
        // does not match.
        EXPECT_TRUE(text.contains(QStringLiteral("blocksize=%1\t").arg(c.blocksize))) << "level " << c.level;
        EXPECT_EQ(text.contains(QStringLiteral("type=LPC")), c.lpc) << "level " << c.level;
        // Level 0 codes the channels independently; level 8 tries mid and side.
        EXPECT_EQ(
            text.contains(QStringLiteral("channel_assignment=INDEPENDENT")) && !text.contains(QStringLiteral("_SIDE")),
            c.level == 0)
            << "level " << c.level;
    }
}

TEST(FlacWriter, FullDiskRaisesFromWriteAndLeavesAFileThatTellsItsLength)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.flac"));
    constexpr std::uint32_t kRate = 44100;
    const std::vector<std::int16_t> signal = testSignal(kRate, 0.1);
    QString message;
    {
        FlacWriter writer(path, contextFor(kRate));
        // Ten blocks of 4410 frames make exactly one second, 44100 frames, written before the
        // limit applies.
        for (int i = 0; i < 10; ++i)
            writer.write(signal.data(), static_cast<int>(signal.size() * 2));
        // Stands in for the full disk: the file may grow by another 100000 bytes, while the loop
        // offers up to 1764000 bytes of samples, half of them noise that hardly compresses. It is
        // declared after the writer and so destroyed before it, and the writer's destructor runs
        // once the limit object is gone.
        const FileSizeLimit limit(fileSize(path) + 100000);
        // Ends at the first error. If none came, the message would stay empty and the comparison
        // below would fail.
        for (int i = 0; i < 100 && message.isEmpty(); ++i) {
            try {
                writer.write(signal.data(), static_cast<int>(signal.size() * 2));
            } catch (const WriterError& error) {
                message = error.message();
            }
        }
    }
    EXPECT_EQ(message, QStringLiteral("Failed to write data to file: ") + QString::fromLocal8Bit(std::strerror(EFBIG)));
    const ToolResult check = flacTest(path);
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    const ToolResult total = runTool(QStringLiteral("metaflac"), {QStringLiteral("--show-total-samples"), path});
    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    // More than the second written before the limit, so blocks that arrived under the limit are
    // kept as well. The sample count is halved because metaflac counts a stereo pair as one.
    EXPECT_GT(decoded.samples.size() / 2, std::size_t{kRate});
    EXPECT_EQ(total.output.trimmed().toULongLong(), decoded.samples.size() / 2);
    // What reached the file is the recording's beginning, unchanged.
    const std::vector<std::int16_t> shorts = decodedShorts(decoded);
    // The same block was written again and again, so the index wraps at its length. ASSERT stops
    // at the first difference instead of reporting thousands.
    for (std::size_t i = 0; i < shorts.size(); ++i)
        ASSERT_EQ(shorts[i], signal[i % signal.size()]) << "sample " << i;
}

// The recorder adds up what write returns for the size it shows; the file on disk is the measure.
TEST(FlacWriter, WriteReturnsTheBytesItAddedToTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("counted.flac"));
    constexpr std::uint32_t kRate = 44100;
    const std::vector<std::int16_t> signal = testSignal(kRate, 0.1);
    FlacWriter writer(path, contextFor(kRate));
    std::int64_t counted = 0;
    for (int i = 0; i < 50; ++i) {
        counted += writer.write(signal.data(), static_cast<int>(signal.size() * 2));
        // Has to hold after every block and not just at the end, so write may not count bytes that
        // are still in a buffer. The count starts at 0, so the first result must also cover what
        // the constructor already put into the file.
        ASSERT_EQ(counted, static_cast<std::int64_t>(fileSize(path))) << "block " << i;
    }
    // Keeps the test from passing on 0 == 0, with a writer that holds everything back until it
    // finishes.
    EXPECT_GT(counted, 100000);
}

// What a crash leaves: the file as it is while the writer still runs. Its stream information
// tells a length no more than four seconds short of what it holds.
TEST(FlacWriter, UnfinishedFileTellsItsLengthToTheLastFourSeconds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crashed.flac"));
    const QString copy = dir.filePath(QStringLiteral("left.flac"));
    constexpr std::uint32_t kRate = 44100;
    const std::vector<std::int16_t> signal = testSignal(kRate, 0.1);
    {
        FlacWriter writer(path, contextFor(kRate));
        for (int i = 0; i < 100; ++i)
            writer.write(signal.data(), static_cast<int>(signal.size() * 2));
        // Copied inside the scope, after 100 blocks or ten seconds: at the closing brace the
        // destructor completes the original, and the state under test would be lost.
        ASSERT_TRUE(QFile::copy(path, copy));
    }
    const ToolResult total = runTool(QStringLiteral("metaflac"), {QStringLiteral("--show-total-samples"), copy});
    const Decoded decoded = decodeWithSndfile(copy);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    const std::uint64_t told = total.output.trimmed().toULongLong();
    const std::uint64_t held = decoded.samples.size() / 2;
    // In a FLAC header a total of 0 means that the length is unknown, so it must not be 0. It may
    // also not promise more than the file holds. The four seconds, 176400 frames, are added on the
    // left because subtracting them from an unsigned number could wrap.
    EXPECT_GT(told, 0u);
    EXPECT_LE(told, held);
    EXPECT_GE(told + 4 * kRate, held) << "told " << told << ", held " << held;
}

} // namespace
