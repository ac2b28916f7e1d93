#include "writertestsupport.h"

#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "support/ringfeed.h"
#include "writers/codectable.h"
#include "writers/tagroom.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

using namespace aurevant;

namespace {

constexpr std::uint32_t kRate = 48000;
// A 1 kHz sine at -23 dBFS on both channels measures -23 LUFS: a gain of +5 dB to -18 LUFS.
const double kMinus23Dbfs = std::pow(10.0, -23.0 / 20.0);

struct TagCase {
    int codec;
    const char* name;
    // The gain tag and what it says for the tone: ReplayGain's to -18 LUFS in dB, Opus's R128 gain
    // to -23 LUFS in 1/256 dB. Opus has no peak tag.
    const char* gainTag;
    double toneGain;
    const char* peakTag;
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
        return record(name, stereoTone(kRate, seconds, 1000, 1000, kMinus23Dbfs));
    }

    QString record(const QString& name, const std::vector<std::int16_t>& tone)
    {
        const QString path = dir.filePath(name + QLatin1Char('.') + codecInfo(GetParam().codec).extension);
        view.saveAnswers.push_back(path);
        recorder.start();
        recorder.waitForRecorder();
        const int blockFrames = kRate / 10;
        for (std::size_t frame = 0; frame < tone.size() / 2; frame += blockFrames) {
            clock.advanceMs(100);
            ring(tone.data() + 2 * frame,
                static_cast<int>(std::min<std::size_t>(blockFrames, tone.size() / 2 - frame) * 4));
        }
        capture.running = false; // the stop then finishes the file at once
        recorder.stop();
        recorder.waitForRecorder();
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
    RingFeed ring{recorder};
};

TEST_P(LoudnessTagsTest, FinishedRecordingCarriesItsLoudnessTags)
{
    const QString path = record(QStringLiteral("sine"), 10.0);
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    const ToolResult listing = tags(path);
    ASSERT_EQ(listing.exitCode, 0) << listing.output.toStdString();
    const double gainTolerance = GetParam().peakTag ? 0.1 : 0.1 * 256;
    EXPECT_NEAR(tagValue(listing.output, QLatin1String(GetParam().gainTag)), GetParam().toneGain, gainTolerance)
        << listing.output.toStdString();
    if (GetParam().peakTag) {
        // The tone's peak, or what the lossy formats' decoders make of it, a little higher.
        const double peak = tagValue(listing.output, QLatin1String(GetParam().peakTag));
        EXPECT_GE(peak, kMinus23Dbfs - 0.002) << listing.output.toStdString();
        EXPECT_LE(peak, kMinus23Dbfs * std::pow(10.0, 0.5 / 20)) << listing.output.toStdString();
    } else {
        EXPECT_FALSE(listing.output.contains(QStringLiteral("REPLAYGAIN"), Qt::CaseInsensitive))
            << listing.output.toStdString();
    }
    expectWhole(path);
    EXPECT_TRUE(messages.shown.empty());
}

// A lossy encoder's output can peak higher than its input: decoded, a sweep at -3 dBFS comes out
// about 1 dB louder from MP3 and Vorbis. The tag is what a player may count on when it raises the
// take by its gain, so it must cover the decoded peak.
TEST_P(LoudnessTagsTest, PeakTagCoversThePeakAPlayerDecodes)
{
    if (!GetParam().peakTag)
        GTEST_SKIP() << "this format has no peak tag";
    const double amplitude = std::pow(10.0, -3.0 / 20.0);
    const double seconds = 8.0;
    std::vector<std::int16_t> sweep(static_cast<std::size_t>(seconds * kRate) * 2);
    const double octaves = std::log2(20000.0 / 20.0);
    double phase = 0.0;
    for (std::size_t frame = 0; frame < sweep.size() / 2; ++frame) {
        phase += 2 * M_PI * 20.0 * std::exp2(octaves * static_cast<double>(frame) / (seconds * kRate)) / kRate;
        sweep[2 * frame] = sweep[2 * frame + 1] =
            static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(phase)));
    }
    const QString path = record(QStringLiteral("sweep"), sweep);
    const ToolResult listing = tags(path);
    const double tagged = tagValue(listing.output, QLatin1String(GetParam().peakTag));
    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    float decodedPeak = 0.0f;
    for (const float sample : decoded.samples)
        decodedPeak = std::max(decodedPeak, std::fabs(sample));
    EXPECT_GE(tagged, decodedPeak - 1e-4) << listing.output.toStdString();
    EXPECT_LE(tagged, amplitude * std::pow(10.0, 2.0 / 20)) << listing.output.toStdString();
}

TEST_P(LoudnessTagsTest, NoTagsWhenSwitchedOffOrNothingWasHeard)
{
    config.writeLoudnessTags = false;
    const QString off = record(QStringLiteral("off"), 3.0);
    EXPECT_FALSE(tags(off).output.contains(QLatin1String(GetParam().gainTag))) << tags(off).output.toStdString();
    expectWhole(off);

    // A recording too short to measure keeps its room for tags empty and plays all the same.
    config.writeLoudnessTags = true;
    const QString tooShort = record(QStringLiteral("short"), 0.2);
    EXPECT_FALSE(tags(tooShort).output.contains(QLatin1String(GetParam().gainTag)))
        << tags(tooShort).output.toStdString();
    const ToolResult check =
        runTool(QLatin1String(GetParam().checkTool), arguments(GetParam().checkArguments, tooShort));
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
}

// R128_TRACK_GAIN is a whole number of 1/256 dB to -23 LUFS, where ReplayGain's gain is to -18.
TEST(OpusGainTag, IsTheGainToMinus23LufsIn256thsOfADecibel)
{
    const struct {
        double replayGainDb;
        const char* r128;
    } cases[] = {{5.0, "0"}, {1.0, "-1024"}, {-4.0, "-2304"}, {10.5, "1408"}, {5.001, "0"}, {200.0, "32767"},
        {-200.0, "-32768"}};
    for (const auto& c : cases) {
        const std::vector<TagField> fields = opusGainFields({c.replayGainDb, 0.9});
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].first, QByteArray("R128_TRACK_GAIN"));
        EXPECT_EQ(fields[0].second, QByteArray(c.r128)) << c.replayGainDb;
    }
}

// The signals a lossy encoder lets overshoot most, each peaking near full scale.
struct PeakSignal {
    const char* name;
    std::vector<std::int16_t> (*make)(std::uint32_t rate);
};

void PrintTo(const PeakSignal& signal, std::ostream* out)
{
    *out << signal.name;
}

std::vector<std::int16_t> stereoOf(const std::vector<double>& mono)
{
    std::vector<std::int16_t> samples(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<std::int16_t>(std::lround(std::clamp(mono[i], -1.0, 32767.0 / 32768) * 32768));
    return samples;
}

const PeakSignal kPeakSignals[] = {
    {"sweep",
        [](std::uint32_t rate) {
            // 20 Hz to 20 kHz in 4 s at -1 dBFS.
            std::vector<double> mono(4 * rate);
            const double octaves = std::log2(20000.0 / 20.0);
            double phase = 0;
            for (std::size_t i = 0; i < mono.size(); ++i) {
                phase += 2 * M_PI * 20.0 *
                    std::exp2(octaves * static_cast<double>(i) / static_cast<double>(mono.size())) / rate;
                mono[i] = 0.89 * std::sin(phase);
            }
            return stereoOf(mono);
        }},
    {"quarter_rate_sine",
        [](std::uint32_t rate) {
            // At a quarter of the rate, 45 degrees off: every sample 3 dB below the peak.
            std::vector<double> mono(2 * rate);
            for (std::size_t i = 0; i < mono.size(); ++i)
                mono[i] = 0.95 * std::sin(M_PI / 2 * static_cast<double>(i) + M_PI / 4);
            return stereoOf(mono);
        }},
    {"sine_11025_5_hz",
        [](std::uint32_t rate) {
            std::vector<double> mono(2 * rate);
            for (std::size_t i = 0; i < mono.size(); ++i)
                mono[i] = 0.95 * std::sin(2 * M_PI * 11025.5 * static_cast<double>(i) / rate + 0.3);
            return stereoOf(mono);
        }},
    {"clipped_bass",
        [](std::uint32_t rate) {
            // A 110 Hz sine three times too loud, cut at -1 dBFS: nearly square.
            std::vector<double> mono(2 * rate);
            for (std::size_t i = 0; i < mono.size(); ++i)
                mono[i] = std::clamp(3.0 * std::sin(2 * M_PI * 110.0 * static_cast<double>(i) / rate), -0.89, 0.89);
            return stereoOf(mono);
        }},
    {"white_noise",
        [](std::uint32_t rate) {
            std::vector<double> mono(2 * rate);
            std::mt19937 random(1234);
            std::uniform_real_distribution<double> level(-0.9, 0.9);
            for (double& sample : mono)
                sample = level(random);
            return stereoOf(mono);
        }},
};

// A player raising a file by its gain relies on the peak tag: it must cover the true peak of the
// decoded audio, between the samples too, as ffmpeg measures it (its ebur128 filter, and four times
// oversampled with soxr), without being far above it. Loud noise and high tones are where a lossy
// decoder overshoots most and where a peak read four times over falls short.
class DecodedTruePeakTest : public testing::TestWithParam<std::tuple<int, PeakSignal>> { };

TEST_P(DecodedTruePeakTest, PeakTagCoversTheTruePeakAPlayerDecodes)
{
    constexpr std::uint32_t kPeakRate = 44100;
    const auto [codec, signal] = GetParam();
    QTemporaryDir dir;
    WriterContext context = contextFor(kPeakRate);
    context.loudnessTags = true;
    std::unique_ptr<AudioWriter> writer = createWriter(codec, dir.filePath(QLatin1String(signal.name)), context);
    feed(*writer, signal.make(kPeakRate), kPeakRate);
    // No measured input: the tag is what the writer decoded.
    writer->setReplayGain({0.0, 0.0});
    writer->finish();

    const double tagged = 20 *
        std::log10(probeTags(writer->fileName()).value(QStringLiteral("REPLAYGAIN_TRACK_PEAK")).toString().toDouble());
    const TruePeaks measured = ffmpegTruePeaks(writer->fileName());
    SCOPED_TRACE(testing::Message() << "tag " << tagged << " dB, ebur128 " << measured.ebur128Db << " dB, soxr "
                                    << measured.soxrDb << " dB");
    EXPECT_GE(tagged, measured.ebur128Db - 0.1);
    EXPECT_GE(tagged, measured.soxrDb - 0.1);
    EXPECT_LE(tagged, std::max(measured.ebur128Db, measured.soxrDb) + 0.5);
}

INSTANTIATE_TEST_SUITE_P(Signals, DecodedTruePeakTest,
    testing::Combine(testing::Values(kCodecMp3, kCodecOgg), testing::ValuesIn(kPeakSignals)),
    [](const testing::TestParamInfo<std::tuple<int, PeakSignal>>& testCase) {
        return codecInfo(std::get<0>(testCase.param)).extension.toStdString() + "_" + std::get<1>(testCase.param).name;
    });

INSTANTIATE_TEST_SUITE_P(Codecs, LoudnessTagsTest,
    testing::Values(TagCase{kCodecMp3, "mp3", "REPLAYGAIN_TRACK_GAIN", 5.0, "REPLAYGAIN_TRACK_PEAK", "mid3v2",
                        {"--list"}, "mpg123", {"--test"}},
        TagCase{kCodecOgg, "ogg", "REPLAYGAIN_TRACK_GAIN", 5.0, "REPLAYGAIN_TRACK_PEAK", "vorbiscomment", {"--list"},
            "ogginfo", {}},
        TagCase{kCodecFlac, "flac", "REPLAYGAIN_TRACK_GAIN", 5.0, "REPLAYGAIN_TRACK_PEAK", "metaflac",
            {"--export-tags-to=-"}, "flac", {"--test", "--silent"}},
        TagCase{kCodecOpus, "opus", "R128_TRACK_GAIN", 0.0, nullptr, "opusinfo", {}, "opusinfo", {}}),
    [](const testing::TestParamInfo<TagCase>& testCase) { return std::string(testCase.param.name); });

} // namespace
