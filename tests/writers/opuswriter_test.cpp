/*
 * Checks the Opus writer from three sides: what opusinfo says of the stream, what a decoder gets
 * back, and what the file holds while the recording is still running. Tones serve where frequency
 * and level are measured, and seeded noise where the amount of encoded data matters. In most tests
 * a scope closes the writer before the file is read; the page test keeps it open on purpose and
 * inspects copies. The disk test also goes on using the writer after its failure, which must stay
 * quiet.
 */
#include "writertestsupport.h"

#include "support/fakes.h"
#include "writers/opuswriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>

using namespace aurevant;

namespace {

// Opus decodes to this rate here whatever the recording rate, so lengths and positions in decoded
// samples are reckoned with it.
constexpr int kOpusRate = 48000;

bool opusinfoComplains(const ToolResult& result)
{
    return result.exitCode != 0 || result.output.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive) ||
        result.output.contains(QStringLiteral("ERROR"), Qt::CaseInsensitive);
}

ToolResult opusinfo(const QString& path)
{
    return runTool(QStringLiteral("opusinfo"), {path});
}

double averageKbit(const QString& opusinfoOutput)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Average bitrate: ([0-9.]+) kbit/s")).match(opusinfoOutput);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

std::vector<std::int16_t> stereoNoise(std::uint32_t rate, double seconds, double amplitude)
{
    // The fixed seed gives the same noise on each run, so the measured bitrates do not vary by
    // chance.
    std::mt19937 generator(1234);
    std::uniform_real_distribution<double> sample(-amplitude, amplitude);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate * seconds) * 2);
    // Left and right are drawn independently, so the channels have nothing in common that would
    // save bits. An amplitude up to 1 keeps the values within 16 bits; 0.3 peaks at about 9830.
    for (std::int16_t& s : samples)
        s = static_cast<std::int16_t>(std::lround(sample(generator) * 32767));
    return samples;
}

double levelDb(double rms, double amplitude)
{
    // Compares with the RMS of a sine of that amplitude: 0 dB means equal, and half the amplitude
    // would give about -6 dB.
    return 20 * std::log10(rms / (amplitude / std::sqrt(2.0)));
}

class OpusToneTest : public testing::TestWithParam<std::uint32_t> { };

// Whatever the recording rate, the file is 48 kHz stereo with the tones where they were played.
TEST_P(OpusToneTest, DecodedToneHasThePlayedFrequencyLevelAndLength)
{
    const std::uint32_t rate = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.opus"));
    std::int64_t written = 0;
    {
        OpusWriter writer(path, contextFor(rate));
        written = feed(writer, stereoTone(rate, 2.0, 1000, 2500, 0.5), rate);
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<std::int64_t>(fileSize(path))); // the headers and the last pages

    const ToolResult info = opusinfo(path);
    EXPECT_FALSE(opusinfoComplains(info)) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QStringLiteral("Channels: 2"))) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QStringLiteral("Original sample rate: %1 Hz").arg(rate)))
        << info.output.toStdString();

    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    ASSERT_EQ(decoded.channels, 2);
    ASSERT_EQ(decoded.rate, kOpusRate);
    // At 44100 Hz the 88200 recorded frames become 88200 * 48000 / 44100 = 96000. Two frames of
    // tolerance leave room for rounding in the resampling, but not for encoder delay left in the
    // output.
    EXPECT_NEAR(static_cast<double>(decoded.samples.size() / 2), 2.0 * kOpusRate, 2.0);
    const std::size_t begin = kOpusRate / 2;
    const std::size_t end = 3 * kOpusRate / 2;
    EXPECT_NEAR(toneFrequency(decoded, 0, begin, end), 1000.0, 2.0);
    EXPECT_NEAR(toneFrequency(decoded, 1, begin, end), 2500.0, 3.0);
    EXPECT_NEAR(levelDb(toneRms(decoded, 0, begin, end), 0.5), 0.0, 0.5);
    EXPECT_NEAR(levelDb(toneRms(decoded, 1, begin, end), 0.5), 0.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(RecordingRates, OpusToneTest, testing::Values(48000u, 44100u),
    [](const testing::TestParamInfo<std::uint32_t>& testCase) { return std::to_string(testCase.param); });

TEST(OpusWriter, EmptyRecordingIsAValidFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.opus"));
    {
        OpusWriter writer(path, contextFor(44100));
        // A null pointer with zero bytes is a valid call, and the close must still produce the
        // headers and a proper end of stream.
        EXPECT_EQ(writer.write(nullptr, 0), 0);
    }
    const ToolResult info = opusinfo(path);
    EXPECT_FALSE(opusinfoComplains(info)) << info.output.toStdString();
    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_TRUE(decoded.samples.empty());
}

struct BitrateCase {
    int opusKbps;
    double expectedKbit; // what the encoder is asked for after clamping to 32..256
};

class OpusBitrateTest : public testing::TestWithParam<BitrateCase> { };

// Noise takes every bit it is given, so the file's average bitrate shows the setting.
TEST_P(OpusBitrateTest, BitrateReachesTheEncoder)
{
    const BitrateCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("noise.opus"));
    WriterContext context = contextFor(kOpusRate);
    context.opusKbps = c.opusKbps;
    {
        OpusWriter writer(path, context);
        feed(writer, stereoNoise(kOpusRate, 4.0, 0.3), kOpusRate);
    }
    const ToolResult info = opusinfo(path);
    EXPECT_FALSE(opusinfoComplains(info)) << info.output.toStdString();
    // The 20 percent margin is narrow enough to prove the clamping: a setting of 8 must land
    // between 25.6 and 38.4, and one of 1000 between 204.8 and 307.2.
    EXPECT_NEAR(averageKbit(info.output), c.expectedKbit, 0.2 * c.expectedKbit) << info.output.toStdString();
}

// Tests are named after the setting, as the expected bitrate occurs twice for both 32 and 256 and
// test names have to be unique.
INSTANTIATE_TEST_SUITE_P(Bitrates, OpusBitrateTest,
    testing::Values(
        BitrateCase{32, 32}, BitrateCase{96, 96}, BitrateCase{256, 256}, BitrateCase{8, 32}, BitrateCase{1000, 256}),
    [](const testing::TestParamInfo<BitrateCase>& testCase) { return std::to_string(testCase.param.opusKbps); });

// A process killed while recording leaves what the file held then: all but about the last second,
// in whole pages that decoders read.
TEST(OpusWriter, PagesReachTheFileWithinAboutASecond)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.opus"));
    const QString killed = dir.filePath(QStringLiteral("killed.opus"));
    constexpr std::uint32_t kRate = 44100;
    const std::vector<std::int16_t> block = stereoTone(kRate, 0.1, 1000, 2500, 0.5);
    // Stays open through the loop: finishing it would write the held-back audio and the end mark,
    // and hide what a killed process leaves.
    OpusWriter writer(path, contextFor(kRate));
    for (int blocks = 1; blocks <= 40; ++blocks) {
        writer.write(block.data(), static_cast<int>(block.size() * 2));
        // Before its first page a file holds only its headers.
        if (blocks % 5 != 0 || blocks < 10)
            continue;
        // QFile::copy() does not overwrite, so the copy of the previous round has to go first.
        QFile::remove(killed);
        ASSERT_TRUE(QFile::copy(path, killed));
        const double recorded = blocks * 0.1;
        const Decoded decoded = decodeWithSndfile(killed);
        ASSERT_TRUE(decoded.ok) << recorded << " s: " << decoded.error.toStdString();
        const double kept = static_cast<double>(decoded.samples.size() / 2) / kOpusRate;
        // The bound tightens as the recording grows: at 1.0 s nothing need be there yet, while at
        // 4.0 s at least 3.0 s must be.
        EXPECT_GE(kept, recorded - 1.0) << recorded << " s recorded";
        // The stream has no end, as a live stream; opusinfo says so, and only that.
        const ToolResult info = opusinfo(killed);
        QStringList complaints =
            info.output.split(QLatin1Char('\n'))
                .filter(QRegularExpression(QStringLiteral("warning|error"), QRegularExpression::CaseInsensitiveOption));
        complaints.removeIf([](const QString& line) { return line.contains(QStringLiteral("EOS not set")); });
        EXPECT_TRUE(complaints.isEmpty()) << info.output.toStdString();
        EXPECT_TRUE(info.output.contains(QStringLiteral("Playback length"))) << info.output.toStdString();
    }
}

TEST(OpusWriter, FullDiskRaisesFromWriteOnceAndLeavesWholePages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.opus"));
    constexpr std::uint32_t kRate = 48000;
    const std::vector<std::int16_t> block = stereoNoise(kRate, 0.1, 0.5);
    RecordedMessages messages;
    WriterContext context = contextFor(kRate);
    context.messages = &messages;
    QString message;
    int writesAfterFailure = 0;
    std::int64_t bytesAfterFailure = 0;
    {
        OpusWriter writer(path, context);
        for (int i = 0; i < 20; ++i)
            writer.write(block.data(), static_cast<int>(block.size() * 2));
        // Still in force during the later writes and finish(), and destroyed just before the
        // writer.
        const FileSizeLimit limit(fileSize(path) + 30000);
        for (int i = 0; i < 200 && message.isEmpty(); ++i) {
            try {
                writer.write(block.data(), static_cast<int>(block.size() * 2));
            } catch (const WriterError& error) {
                message = error.message();
            }
        }
        // After the one exception the writer must swallow further blocks: each call returns 0, and
        // a second throw would escape from here and fail the test.
        for (; writesAfterFailure < 10; ++writesAfterFailure)
            bytesAfterFailure += writer.write(block.data(), static_cast<int>(block.size() * 2));
        EXPECT_NO_THROW(writer.finish());
    }
    EXPECT_EQ(message, QStringLiteral("Failed to write data to file: ") + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(bytesAfterFailure, 0);
    EXPECT_TRUE(messages.shown.empty());
    // Whole pages up to the failure, the last of them marked as the end of the stream.
    const ToolResult info = opusinfo(path);
    EXPECT_FALSE(opusinfoComplains(info)) << info.output.toStdString();
    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    // This is the full two seconds written before the limit, so audio still held back at that
    // point has to fit into the 30000 extra bytes.
    EXPECT_GE(decoded.samples.size() / 2, std::size_t{2 * kRate});
}

} // namespace
