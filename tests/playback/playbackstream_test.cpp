// The playback stream against a private PulseAudio with a null sink: what it plays is read back
// from the sink's monitor.
#include "playback/playbackstream.h"
#include "playbacktestbed.h"
#include "support/audiofile.h"
#include "support/testbed.h"

#include <QThread>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

using namespace aurevant;

namespace {

constexpr int kRate = 44100;
// Two channels of 16-bit samples; it does not hold for the mono file in the last test.
constexpr int kFrameBytes = 4;

// One file format on one kind of sound server; cases that leave the server out run on PulseAudio.
struct FormatCase {
    const char* name;
    int format;
    SoundServer::Kind kind = SoundServer::Kind::PulseAudio;
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << SoundServer::name(c.kind) << c.name;
}

// Test names must be unique within the suite. As wav and mp3 occur once for each server, the
// server's name goes in front.
std::string formatName(const testing::TestParamInfo<FormatCase>& info)
{
    return std::string(SoundServer::name(info.param.kind)) + info.param.name;
}

// Counts what the stream reports, as the window does.
struct Notices {
    // The callbacks made below capture this object, so it has to outlive the stream; the tests
    // declare it before the stream for that reason.
    QObject receiver;
    int ended = 0;
    QStringList failures;
    PlaybackStream::Notices make()
    {
        PlaybackStream::Notices notices;
        notices.receiver = &receiver;
        notices.ended = [this](PlaybackStream::Id) { ++ended; };
        notices.failed = [this](PlaybackStream::Id, const QString& reason) { failures << reason; };
        return notices;
    }
};

class PlayedFormat : public testing::TestWithParam<FormatCase> { };

TEST_P(PlayedFormat, ComesOutOfTheMonitorSampleTrue)
{
    PlaybackTestBed bed(kRate, 2, GetParam().kind);
    if (!bed.error().isEmpty())
        SKIP_OR_FAIL_WITHOUT_TEST_BED(bed.error().toStdString());
    const QString path = bed.path(QStringLiteral("music.") + QLatin1String(GetParam().name));
    ASSERT_TRUE(writeAudio(path, GetParam().format, kRate, 2, makeMusic(kRate * 3 / 2, 2, kRate)));
    const DecodedAudio expected = decodeAudioFile(path);
    ASSERT_TRUE(expected.opened);
    ASSERT_TRUE(bed.startMonitor());

    Notices notices;
    PlaybackStream stream(1, path, 1.0f, notices.make(), bed.server());
    EXPECT_EQ(stream.length(), expected.frames() * kFrameBytes);
    EXPECT_EQ(stream.sampleRate(), kRate);
    EXPECT_EQ(stream.channels(), 2);
    stream.play();
    ASSERT_TRUE(pumpUntil([&] { return notices.ended > 0; }, 15000));
    EXPECT_FALSE(stream.isActive());
    // The monitor passes on what the sink played a little later.
    ASSERT_TRUE(bed.waitForMonitorFrames(kRate * 6 / 10));
    const std::vector<std::int16_t> heard = bed.stopMonitor();

    const std::int64_t offset = alignment(heard, expected.samples, 2);
    ASSERT_NE(offset, INT64_MIN) << "the file's middle is not in what the monitor heard";
    // A new stream starts at once by rewinding what the sink had mixed ahead; the monitor has
    // passed those few milliseconds on already, so its first ones may differ there.
    constexpr std::int64_t kMonitorRewindFrames = kRate / 20;
    ASSERT_GE(offset, 0);
    ASSERT_LE(offset + expected.frames(), static_cast<std::int64_t>(heard.size() / 2)) << "the end is missing";
    std::int64_t mismatches = 0;
    std::int64_t firstMismatch = -1;
    std::int64_t lastMismatch = -1;
    for (std::int64_t i = kMonitorRewindFrames * 2; i < static_cast<std::int64_t>(expected.samples.size()); ++i) {
        if (std::abs(heard[static_cast<std::size_t>(offset * 2 + i)] - expected.samples[static_cast<std::size_t>(i)]) >
            1) {
            ++mismatches;
            if (firstMismatch < 0)
                firstMismatch = i / 2;
            lastMismatch = i / 2;
        }
    }
    // Under load PipeWire 0.3's pulse server now and then gets one quantum (512 frames) of what
    // its sink plays or its monitor passes on wrong, in place, without a shift (seen once in a CI
    // run under the sanitizers); a player's fault would shift or cut what follows.
    constexpr std::int64_t kPipeWireQuantumFrames = 512;
    if (GetParam().kind == SoundServer::Kind::PipeWire && mismatches > 0 &&
        lastMismatch - firstMismatch < kPipeWireQuantumFrames)
        mismatches = 0;
    EXPECT_EQ(mismatches, 0) << "first at frame " << firstMismatch << ", last at " << lastMismatch << " of "
                             << expected.frames() << ", offset " << offset;
    EXPECT_EQ(notices.ended, 1);
    EXPECT_TRUE(notices.failures.isEmpty()) << notices.failures.join(QLatin1Char('\n')).toStdString();
}

// PipeWire runs one lossless and one lossy format; PulseAudio runs all four.
INSTANTIATE_TEST_SUITE_P(Formats, PlayedFormat,
    testing::Values(FormatCase{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        FormatCase{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, FormatCase{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        FormatCase{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        FormatCase{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SoundServer::Kind::PipeWire},
        FormatCase{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SoundServer::Kind::PipeWire}),
    formatName);

// Where `window` (the latest samples heard) sits in `music`, searched around `nearFrame`.
std::int64_t frameOf(
    const std::vector<std::int16_t>& music, const std::int16_t* window, int frames, std::int64_t nearFrame)
{
    // Both buffers are interleaved stereo, so frames are half the samples.
    const std::int64_t total = static_cast<std::int64_t>(music.size()) / 2;
    // Looks up to a second to either side, clipped to the music. The match is exact, which works
    // for 16-bit WAV at full volume; the noise in the music keeps the tones' repetition from
    // matching elsewhere. Returns -1 if nothing fits.
    for (std::int64_t at = std::max<std::int64_t>(0, nearFrame - kRate);
         at + frames <= std::min(total, nearFrame + kRate); ++at)
        if (std::equal(window, window + frames * 2, music.begin() + at * 2))
            return at;
    return -1;
}

// Root mean square of each tenth of a second of stereo samples.
std::vector<double> tenthLevels(const std::vector<std::int16_t>& samples)
{
    // 4410 frames of two samples, 8820 values. A remainder shorter than that at the end is left
    // out.
    const std::size_t window = kRate / 10 * 2;
    std::vector<double> levels;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        // Summed as double, because squares of 16-bit samples would soon overflow an int.
        double sum = 0;
        for (std::size_t i = start; i < start + window; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        levels.push_back(std::sqrt(sum / static_cast<double>(window)));
    }
    return levels;
}

// The volume scales what the sink plays: a steady tone played at half volume, then a quarter.
TEST(PlaybackStreamOnSink, TheVolumeScalesWhatIsHeard)
{
    PlaybackTestBed bed;
    if (!bed.error().isEmpty())
        SKIP_OR_FAIL_WITHOUT_TEST_BED(bed.error().toStdString());
    const QString path = bed.path(QStringLiteral("tone.wav"));
    std::vector<std::int16_t> tone(static_cast<std::size_t>(kRate) * 3 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 1000 * static_cast<double>(i / 2) / kRate));
    ASSERT_TRUE(writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, tone));
    const double full = 16000 / std::sqrt(2.0);
    ASSERT_TRUE(bed.startMonitor());

    Notices notices;
    PlaybackStream stream(1, path, 0.5f, notices.make(), bed.server());
    stream.play();
    ASSERT_TRUE(pumpUntil([&] { return stream.position() >= std::int64_t{kRate} * kFrameBytes * 3 / 2; }));
    stream.setVolume(0.25f);
    ASSERT_TRUE(pumpUntil([&] { return notices.ended > 0; }, 15000));
    ASSERT_TRUE(bed.waitForMonitorFrames(kRate * 6 / 10));
    const std::vector<double> levels = tenthLevels(bed.stopMonitor());

    // The loudest tenths are at half volume; the last whole tenths of the tone at a quarter.
    ASSERT_FALSE(levels.empty());
    EXPECT_NEAR(*std::max_element(levels.begin(), levels.end()) / full, 0.5, 0.01);
    std::vector<double> sounding;
    std::copy_if(levels.begin(), levels.end(), std::back_inserter(sounding), [&](double l) { return l > full / 8; });
    ASSERT_GE(sounding.size(), 25u) << "about three seconds of tone";
    EXPECT_NEAR(sounding[sounding.size() - 2] / full, 0.25, 0.01);
}

// The server converts a file of another rate: it sounds for as long as the file lasts, not as long
// as its samples would at the server's rate. Once it has ended, the latest samples heard are the
// file's last ones, as many as the decoded ring holds (two seconds), across the ring's wrap.
TEST(PlaybackStreamOnSink, AFileOfAnotherRatePlaysForItsLengthAndEndsOnItsLastSamples)
{
    PlaybackTestBed bed;
    if (!bed.error().isEmpty())
        SKIP_OR_FAIL_WITHOUT_TEST_BED(bed.error().toStdString());
    constexpr int kFileRate = 8000;
    // Not a whole number of rings, so that the last ones wrap.
    constexpr int kFrames = kFileRate * 43 / 10;
    constexpr int kRingFrames = kFileRate * 2;
    const QString path = bed.path(QStringLiteral("phone.wav"));
    const std::vector<std::int16_t> music = makeMusic(kFrames, 2, kFileRate);
    ASSERT_TRUE(writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kFileRate, 2, music));
    ASSERT_TRUE(bed.startMonitor());

    Notices notices;
    PlaybackStream stream(1, path, 1.0f, notices.make(), bed.server());
    EXPECT_EQ(stream.sampleRate(), kFileRate);
    stream.play();
    ASSERT_TRUE(pumpUntil([&] { return notices.ended > 0; }, 15000));
    ASSERT_TRUE(bed.waitForMonitorFrames(kRate * 6 / 10));
    const std::vector<std::int16_t> heard = bed.stopMonitor();

    // Hundredths of a second that sound at the monitor; the start may lose the few milliseconds
    // the sink had mixed ahead (see above).
    constexpr std::size_t kWindow = kRate / 100 * 2;
    int sounding = 0;
    for (std::size_t start = 0; start + kWindow <= heard.size(); start += kWindow) {
        double sum = 0;
        for (std::size_t i = start; i < start + kWindow; ++i)
            sum += static_cast<double>(heard[i]) * heard[i];
        if (std::sqrt(sum / kWindow) > 1000)
            ++sounding;
    }
    const int lengthHundredths = kFrames * 100 / kFileRate;
    EXPECT_GE(sounding, lengthHundredths - 8);
    EXPECT_LE(sounding, lengthHundredths + 3);

    EXPECT_EQ(stream.position(), stream.length());
    std::vector<std::int16_t> latest(static_cast<std::size_t>(kRingFrames) * 2 * 2);
    const int bytes = stream.latestData(latest.data(), static_cast<int>(latest.size() * sizeof(std::int16_t)));
    ASSERT_EQ(bytes, kRingFrames * kFrameBytes);
    EXPECT_TRUE(std::equal(music.end() - kRingFrames * 2, music.end(), latest.begin()));
    EXPECT_TRUE(notices.failures.isEmpty()) << notices.failures.join(QLatin1Char('\n')).toStdString();
}

TEST(PlaybackStreamOnSink, PauseKeepsThePlaceAndASeekLandsWhereAsked)
{
    PlaybackTestBed bed;
    if (!bed.error().isEmpty())
        SKIP_OR_FAIL_WITHOUT_TEST_BED(bed.error().toStdString());
    const QString path = bed.path(QStringLiteral("long.wav"));
    const std::vector<std::int16_t> music = makeMusic(kRate * 6, 2, kRate);
    ASSERT_TRUE(writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, music));
    Notices notices;
    PlaybackStream stream(1, path, 1.0f, notices.make(), bed.server());
    std::int16_t latest[PlaybackStream::kDataBytes / 2];
    EXPECT_EQ(stream.latestData(latest, PlaybackStream::kDataBytes), -1) << "nothing heard yet";

    stream.play();
    ASSERT_TRUE(pumpUntil([&] { return stream.position() > std::int64_t{kRate} * kFrameBytes / 5; }));
    stream.pause();
    const std::int64_t paused = settledPosition(stream);
    EXPECT_GT(paused, 0);
    EXPECT_LT(paused, std::int64_t{kRate} * kFrameBytes);
    pumpFor(400);
    EXPECT_EQ(stream.position(), paused);
    EXPECT_TRUE(stream.isActive());

    // What was heard last ends where playing stopped.
    ASSERT_EQ(stream.latestData(latest, PlaybackStream::kDataBytes), PlaybackStream::kDataBytes);
    EXPECT_EQ(frameOf(music, latest, 512, paused / kFrameBytes), paused / kFrameBytes - 512);

    stream.play();
    EXPECT_TRUE(pumpUntil([&] { return stream.position() > paused; })) << "it did not resume";

    const std::int64_t half = stream.length() / 2;
    stream.setPosition(half);
    EXPECT_EQ(stream.position(), half);
    ASSERT_TRUE(pumpUntil([&] { return stream.position() > half + std::int64_t{kRate} * kFrameBytes / 10; }));
    const std::int64_t after = stream.position();
    EXPECT_GE(after, half);
    EXPECT_LT(after, half + std::int64_t{kRate} * kFrameBytes * 3 / 4);
    ASSERT_EQ(stream.latestData(latest, PlaybackStream::kDataBytes), PlaybackStream::kDataBytes);
    const std::int64_t latestStart = frameOf(music, latest, 512, after / kFrameBytes);
    EXPECT_GE(latestStart, half / kFrameBytes) << "only samples from after the seek are heard";

    stream.stop();
    EXPECT_FALSE(stream.isActive());
    pumpFor(300);
    EXPECT_EQ(notices.ended, 0);
    EXPECT_TRUE(notices.failures.isEmpty());
}

TEST(PlaybackStreamOnSink, AServerThatGoesAwayEndsThePlaybackWithOneNotice)
{
    PlaybackTestBed bed;
    if (!bed.error().isEmpty())
        SKIP_OR_FAIL_WITHOUT_TEST_BED(bed.error().toStdString());
    const QString path = bed.path(QStringLiteral("long.wav"));
    // Ten seconds of music, so that the file cannot reach its own end while the test waits for the
    // failure.
    ASSERT_TRUE(writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, makeMusic(kRate * 10, 2, kRate)));
    Notices notices;
    PlaybackStream stream(1, path, 1.0f, notices.make(), bed.server());
    stream.play();
    pumpFor(500);
    bed.soundServer().kill();
    ASSERT_TRUE(pumpUntil([&] { return !notices.failures.isEmpty(); }, 10000));
    pumpFor(300);
    EXPECT_EQ(notices.failures.size(), 1);
    EXPECT_EQ(notices.ended, 0);
    EXPECT_FALSE(stream.isActive());
}

TEST(PlaybackStreamWithoutServer, SaysSoInsteadOfPlaying)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.wav"));
    ASSERT_TRUE(writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, makeMusic(kRate / 10, 1, kRate)));
    Notices notices;
    // The address names a socket that does not exist in a fresh directory. Creating the stream
    // still works, as the channel count comes from the file; the failure arrives as a notice after
    // play.
    PlaybackStream stream(1, path, 1.0f, notices.make(), "unix:" + dir.path().toStdString() + "/no-server");
    EXPECT_EQ(stream.channels(), 1);
    stream.play();
    ASSERT_TRUE(pumpUntil([&] { return !notices.failures.isEmpty(); }, 10000));
    EXPECT_FALSE(stream.isActive());
}

} // namespace
