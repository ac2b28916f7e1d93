#include "writertestsupport.h"

#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "writers/codectable.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace aurevant;

namespace {

constexpr std::uint32_t kRate = 48000;
// A 1 kHz sine at -23 dBFS on both channels measures -23 LUFS: a gain of +5 dB to -18 LUFS.
const double kMinus23Dbfs = std::pow(10.0, -23.0 / 20.0);

struct TagCase {
    int codec;
    const char* name;
    const char* tagTool; // prints the file's tags as NAME=value lines
    std::vector<const char*> tagArguments;
    const char* checkTool; // reads the whole file and fails on damage
    std::vector<const char*> checkArguments;
};

void PrintTo(const TagCase& c, std::ostream* out)
{
    *out << c.name;
}

QStringList arguments(const std::vector<const char*>& fixed, const QString& path)
{
    QStringList result;
    for (const char* argument : fixed)
        result << QLatin1String(argument);
    return result << path;
}

// The number in `NAME=<number>` of a tool's listing, NaN when it has none.
double tagValue(const QString& listing, const QString& name)
{
    const QRegularExpressionMatch match =
        QRegularExpression(name + QStringLiteral("=([-+]?[0-9.]+)"), QRegularExpression::CaseInsensitiveOption)
            .match(listing);
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

// Records the sine through the recorder, as the program does, in the case's format.
class LoudnessTagsTest : public testing::TestWithParam<TagCase> {
protected:
    void SetUp() override
    {
        config.outputFolder = dir.path();
        config.programFolder = dir.path() + QLatin1Char('/');
        config.codec = GetParam().codec;
        config.autoName = false;
        recorder.setRecordingFormat(makePcmFormat(kRate, 2));
        recorder.setCaptureState(&capture);
    }

    QString record(const QString& name, double seconds)
    {
        const QString path = dir.filePath(name + QLatin1Char('.') + codecInfo(GetParam().codec).extension);
        view.saveAnswers.push_back(path);
        recorder.start();
        const std::vector<std::int16_t> tone = stereoTone(kRate, seconds, 1000, 1000, kMinus23Dbfs);
        const int blockFrames = kRate / 10;
        for (std::size_t frame = 0; frame < tone.size() / 2; frame += blockFrames) {
            clock.advanceMs(100);
            recorder.processBlock(tone.data() + 2 * frame,
                static_cast<int>(std::min<std::size_t>(blockFrames, tone.size() / 2 - frame) * 4));
        }
        capture.running = false; // the stop then finishes the file at once
        recorder.stop();
        return recorder.lastFile();
    }

    ToolResult tags(const QString& path) const
    {
        return runTool(QLatin1String(GetParam().tagTool), arguments(GetParam().tagArguments, path));
    }

    void expectWhole(const QString& path) const
    {
        const ToolResult check =
            runTool(QLatin1String(GetParam().checkTool), arguments(GetParam().checkArguments, path));
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        EXPECT_FALSE(check.output.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << check.output.toStdString();
        const Decoded decoded = decodeWithSndfile(path);
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        // The tone is all there (MP3 loses a little of one this quiet).
        const double rms = toneRms(decoded, 0, kRate, decoded.samples.size() / 2 - kRate);
        EXPECT_NEAR(rms / (kMinus23Dbfs / std::sqrt(2.0)), 1.0, 0.1);
    }

    QTemporaryDir dir;
    Config config;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    FakeCaptureState capture;
    RecordingController recorder{config, view, messages, clock};
};

TEST_P(LoudnessTagsTest, FinishedRecordingCarriesItsReplayGainTags)
{
    const QString path = record(QStringLiteral("sine"), 10.0);
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    const ToolResult listing = tags(path);
    ASSERT_EQ(listing.exitCode, 0) << listing.output.toStdString();
    EXPECT_NEAR(tagValue(listing.output, QStringLiteral("REPLAYGAIN_TRACK_GAIN")), 5.0, 0.1)
        << listing.output.toStdString();
    EXPECT_NEAR(tagValue(listing.output, QStringLiteral("REPLAYGAIN_TRACK_PEAK")), kMinus23Dbfs, 0.002)
        << listing.output.toStdString();
    expectWhole(path);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_P(LoudnessTagsTest, NoTagsWhenSwitchedOffOrNothingWasHeard)
{
    config.writeLoudnessTags = false;
    const QString off = record(QStringLiteral("off"), 3.0);
    EXPECT_FALSE(tags(off).output.contains(QStringLiteral("REPLAYGAIN"))) << tags(off).output.toStdString();
    expectWhole(off);

    // A recording too short to measure keeps its room for tags empty and plays all the same.
    config.writeLoudnessTags = true;
    const QString tooShort = record(QStringLiteral("short"), 0.2);
    EXPECT_FALSE(tags(tooShort).output.contains(QStringLiteral("REPLAYGAIN"))) << tags(tooShort).output.toStdString();
    const ToolResult check =
        runTool(QLatin1String(GetParam().checkTool), arguments(GetParam().checkArguments, tooShort));
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Codecs, LoudnessTagsTest,
    testing::Values(TagCase{kCodecMp3, "mp3", "mid3v2", {"--list"}, "mpg123", {"--test"}},
        TagCase{kCodecOgg, "ogg", "vorbiscomment", {"--list"}, "ogginfo", {}},
        TagCase{kCodecFlac, "flac", "metaflac", {"--export-tags-to=-"}, "flac", {"--test", "--silent"}},
        TagCase{kCodecOpus, "opus", "opusinfo", {}, "opusinfo", {}}),
    [](const testing::TestParamInfo<TagCase>& testCase) { return std::string(testCase.param.name); });

} // namespace
