/*
 * Checks the Ogg Vorbis writer through the files it leaves, and the notice that reports encoder
 * complaints to the user. Each writer test closes its writer by scope before ogginfo inspects the
 * stream, and two of them also decode it to measure tones or length. A write failure must come as
 * a WriterError and show no message. The EncoderNotice test needs no file: it counts what
 * RecordedMessages collected.
 */
#include "writertestsupport.h"

#include "support/fakes.h"
#include "writers/encodernotice.h"
#include "writers/oggwriter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>

using namespace aurevant;

namespace {

double nominalKbit(const QString& ogginfoOutput)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Nominal bitrate: ([0-9.]+) kb/s")).match(ogginfoOutput);
    // Without a match the result is -1, which equals none of the expected bitrates, so a missing
    // line fails the test.
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

bool ogginfoComplains(const ToolResult& result)
{
    // The text is searched as well as the exit code, so a mere warning counts as a complaint even
    // when the tool exits with 0.
    return result.exitCode != 0 || result.output.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive) ||
        result.output.contains(QStringLiteral("ERROR"), Qt::CaseInsensitive);
}

struct QualityCase {
    int oggQuality;
    int nominalKbit; // what libvorbis makes of the quality for 44100 Hz stereo
};

class OggQualityTest : public testing::TestWithParam<QualityCase> { };

TEST_P(OggQualityTest, QualityReachesTheEncoder)
{
    const QualityCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.ogg"));
    WriterContext context = contextFor(44100);
    context.oggQuality = c.oggQuality;
    {
        OggWriter writer(path, context);
        feed(writer, stereoTone(44100, 0.3, 1000, 500, 0.3), 44100);
    }
    const ToolResult info = runTool(QStringLiteral("ogginfo"), {path});
    EXPECT_FALSE(ogginfoComplains(info)) << info.output.toStdString();
    EXPECT_EQ(std::lround(nominalKbit(info.output)), c.nominalKbit) << info.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Qualities, OggQualityTest,
    testing::Values(QualityCase{0, 64}, QualityCase{1, 80}, QualityCase{2, 96}, QualityCase{3, 112},
        QualityCase{4, 128}, QualityCase{5, 160}, QualityCase{6, 192}, QualityCase{7, 224}, QualityCase{8, 256},
        QualityCase{9, 320}, QualityCase{10, 500}));

TEST(OggWriter, DecodedToneHasThePlayedFrequencyLevelAndFormat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.ogg"));
    constexpr std::uint32_t kRate = 48000;
    std::int64_t written = 0;
    {
        OggWriter writer(path, contextFor(kRate));
        written = feed(writer, stereoTone(kRate, 2.0, 1000, 440, 0.5), kRate);
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<std::int64_t>(fileSize(path))); // the last pages come at the close

    const ToolResult info = runTool(QStringLiteral("ogginfo"), {path});
    EXPECT_FALSE(ogginfoComplains(info)) << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(QStringLiteral("Channels: 2")));
    EXPECT_TRUE(info.output.contains(QStringLiteral("Rate: 48000")));

    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    ASSERT_EQ(decoded.channels, 2);
    ASSERT_EQ(decoded.rate, static_cast<int>(kRate));
    // The last Ogg page carries the final sample position, which lets the decoder trim the last
    // block, so the length is exact: 96000 frames.
    EXPECT_EQ(decoded.samples.size() / 2, std::size_t{2 * kRate});
    // From 0.5 s to 1.5 s, clear of the start and end of the tone.
    const std::size_t begin = kRate / 2;
    const std::size_t end = 3 * kRate / 2;
    EXPECT_NEAR(toneFrequency(decoded, 0, begin, end), 1000.0, 2.0);
    EXPECT_NEAR(toneFrequency(decoded, 1, begin, end), 440.0, 1.0);
    EXPECT_NEAR(20 * std::log10(toneRms(decoded, 0, begin, end) / (0.5 / std::sqrt(2.0))), 0.0, 0.5);
    EXPECT_NEAR(20 * std::log10(toneRms(decoded, 1, begin, end) / (0.5 / std::sqrt(2.0))), 0.0, 0.5);
}

TEST(OggWriter, FullDiskRaisesFromWriteAndLeavesWholePages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.ogg"));
    constexpr std::uint32_t kRate = 44100;
    const std::vector<std::int16_t> noise = stereoTone(kRate, 0.1, 1000, 3000, 0.5);
    // Handed to the writer so that the test can show that a disk failure raises an exception
    // without also opening a message. It is declared before the writer, which keeps it alive for
    // as long as the writer may use it.
    RecordedMessages messages;
    WriterContext context = contextFor(kRate);
    context.messages = &messages;
    QString message;
    {
        OggWriter writer(path, context);
        for (int i = 0; i < 20; ++i)
            writer.write(noise.data(), static_cast<int>(noise.size() * 2));
        // Two seconds are written freely before the file is allowed just 3000 more bytes. The
        // guard is destroyed before the writer, so its limit does not outlast the block and the
        // checks below run without it.
        const FileSizeLimit limit(fileSize(path) + 3000);
        for (int i = 0; i < 200 && message.isEmpty(); ++i) {
            try {
                writer.write(noise.data(), static_cast<int>(noise.size() * 2));
            } catch (const WriterError& error) {
                message = error.message();
            }
        }
    }
    EXPECT_EQ(message, QStringLiteral("Failed to write data to file: ") + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_TRUE(messages.shown.empty());
    // Whole pages up to the failure, the last of them marked as the end of the stream.
    const ToolResult info = runTool(QStringLiteral("ogginfo"), {path});
    EXPECT_FALSE(ogginfoComplains(info)) << info.output.toStdString();
    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    // Of the two seconds written before the limit at least one must be readable; the rest may
    // still have been inside the encoder when the write failed.
    EXPECT_GE(decoded.samples.size() / 2, std::size_t{kRate});
}

TEST(EncoderNotice, ShowsTheComplaintOncePerFile)
{
    RecordedMessages messages;
    {
        // The once-only rule belongs to the object: ten reports here give one message, and the
        // second notice gives another although its text is the same, hence the two expected below.
        EncoderNotice notice(&messages, QStringLiteral("OGG vbEncWrite Error. "));
        for (int block = 0; block < 10; ++block)
            notice.report();
    }
    {
        EncoderNotice nextFile(&messages, QStringLiteral("OGG vbEncWrite Error. "));
        nextFile.report();
    }
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].icon, UserMessages::Icon::Information);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Error!"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("OGG vbEncWrite Error. "));

    // Without a receiver report() must not fail, and it still has to note that a complaint was
    // made.
    EncoderNotice withoutWindow(nullptr, QStringLiteral("OGG vbEncWrite Error. "));
    withoutWindow.report();
    EXPECT_TRUE(withoutWindow.reported());
}

} // namespace
