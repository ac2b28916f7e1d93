// The player's own titles end and begin takes: a stand-in player on a private bus plays tracks as
// tones of their own frequencies into a real sound server through a stream with a large buffer,
// telling each as it writes its first samples, as real players do; the recorder, on its thread of
// its own over the real capture, wired as the application wires it, makes one file per track,
// named and tagged after it, cut where each track is heard.
#include "capturetestsupport.h"
#include "soundserver.h"
#include "writertestsupport.h"

#include "capture/pulsesource.h"
#include "players/playerwatcher.h"
#include "recording/recordingcontroller.h"
#include "support/privatebus.h"
#include "writers/codectable.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numbers>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
const QString kPlayerName = QStringLiteral("standin");

struct PlayedTrack {
    const char* title;
    const char* artist;
    const char* album;
    double hz;
    int ms;
};

// The stand-in's step for a track: "trackid|title|artist|album|hz|ms".
QString stepOf(int number, const PlayedTrack& t, const QString& toldBy = QString())
{
    QString step = QStringLiteral("/org/standin/track/%1|%2|%3|%4|%5|%6")
                       .arg(number)
                       .arg(QString::fromUtf8(t.title), QString::fromUtf8(t.artist), QString::fromUtf8(t.album))
                       .arg(t.hz)
                       .arg(t.ms);
    return toldBy.isEmpty() ? step : step + QLatin1Char('|') + toldBy;
}

// Which of the tones sounds in each window of 10 ms of the first channel: its index, or -1 where
// the audio is quiet. The tones are whole hundreds of hertz, so that each fills a window with
// whole periods and the others leave no trace in its measure.
std::vector<int> tonesByWindow(const Decoded& audio, const std::vector<double>& tones)
{
    const std::size_t window = static_cast<std::size_t>(audio.rate) / 100;
    const std::size_t frames = audio.samples.size() / static_cast<std::size_t>(audio.channels);
    std::vector<int> found;
    for (std::size_t begin = 0; begin + window <= frames; begin += window) {
        int loudest = -1;
        double loudestPower = window * 0.01; // an amplitude of about 0.14 and more
        for (std::size_t t = 0; t < tones.size(); ++t) {
            double re = 0;
            double im = 0;
            for (std::size_t i = 0; i < window; ++i) {
                const double sample = audio.samples[(begin + i) * static_cast<std::size_t>(audio.channels)];
                const double angle = 2 * std::numbers::pi * tones[t] * static_cast<double>(i) / audio.rate;
                re += sample * std::cos(angle);
                im += sample * std::sin(angle);
            }
            const double power = (re * re + im * im) / static_cast<double>(window);
            if (power > loudestPower) {
                loudestPower = power;
                loudest = static_cast<int>(t);
            }
        }
        found.push_back(loudest);
    }
    return found;
}

// Milliseconds of another track's tone at the start of a file (from its start, until its own
// tone sounds) or at its end; quiet windows (a stream that ran dry) do not count.
int foreignMs(const std::vector<int>& windows, int own, bool atEnd)
{
    int foreign = 0;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const int tone = windows[atEnd ? windows.size() - 1 - w : w];
        if (tone == own)
            return foreign * 10;
        if (tone >= 0)
            ++foreign;
    }
    return foreign * 10;
}

// A sound server, a private bus, the capture and the recorder on it, and a player-watcher wired to
// them as the application wires them; the stand-in player plays into the server.
class TrackChangeFixture {
protected:
    void startAll(SoundServer::Kind kind, const SourceChoice& choice, Config settings)
    {
        server = std::make_unique<SoundServer>(kind);
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        ASSERT_TRUE(server->addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), kRate, 2))
            << server->error().toStdString();
        ASSERT_TRUE(bus.started());
        config = std::move(settings);
        config.outputFolder = folder.path();
        config.splitAtTrackChanges = true;
        source = std::make_unique<PulseSource>(messages, server->address());
        controller = std::make_unique<RecordingController>(config, view, messages, clock);
        controller->setCaptureState(source.get());
        controller->setRecordingFormat(makePcmFormat(kRate, 2));
        ASSERT_TRUE(source->open(choice, controller->recordingFormat()));
        controller->attachCapture(source->ring(), source->wakeUp());

        watcher = std::make_unique<PlayerWatcher>(bus.connect(QStringLiteral("recorder")));
        source->setRecordedProcessesHandler(
            [this](const QSet<quint32>& processIds) { watcher->setRecordedProcesses(processIds); });
        QObject::connect(watcher.get(), &PlayerWatcher::currentTrackChanged,
            [this](const TrackTags& t) { controller->setTrack(t); });
        QObject::connect(watcher.get(), &PlayerWatcher::trackChanged, [this](const TrackTags& t) {
            const std::uint64_t capturedAt = controller->capturedPosition();
            source->measureHeardDelay(watcher->followedProcessId(), capturedAt, [this, t, capturedAt](int ms) {
                heardLaterMs.push_back(ms);
                controller->trackChanged(t, capturedAt, ms);
            });
        });
    }

    void startPlayer(int bufferMs, const QStringList& steps)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(server->address()));
        player.setProcessEnvironment(environment);
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.start(
            QStringLiteral(STANDIN_PLAYER), QStringList{bus.address(), kPlayerName, QString::number(bufferMs)} + steps);
        ASSERT_TRUE(player.waitForStarted(5000));
    }

    bool waitForTitle(const char* title)
    {
        return pumpUntil([&] { return watcher->currentTrack().title == QString::fromUtf8(title); });
    }

    // Stops and waits for `files` files.
    bool stopWithFiles(int files)
    {
        controller->stop();
        const bool finished = pumpUntil([&] { return view.finished.size() >= files && !controller->writing(); });
        player.kill();
        player.waitForFinished(3000);
        QCoreApplication::processEvents();
        return finished;
    }

    void endAll()
    {
        watcher.reset();
        controller.reset();
        source.reset();
    }

    std::unique_ptr<SoundServer> server;
    PrivateBus bus;
    QTemporaryDir folder;
    Config config;
    FakeRecordingView view;
    RecordedMessages messages;
    SystemClock clock;
    std::unique_ptr<PulseSource> source;
    std::unique_ptr<RecordingController> controller;
    std::unique_ptr<PlayerWatcher> watcher;
    QProcess player;
    std::vector<int> heardLaterMs;
};

// Naming and tags, for every format with tags.

const PlayedTrack kNamedTracks[] = {
    {"Opening: Dawn/Dusk", "Ensemble Nord", "Seasons", 440, 4000},
    {"Interlude", "Ensemble Nord", "Seasons", 660, 2500},
    {"Finale", "Guest Trio", "Seasons", 990, 2500},
};

struct CodecCase {
    int codec;
    const char* name;
    const char* tagTool; // lists NAME=value lines
    std::vector<const char*> tagArguments;
    const char* titleName;
    const char* artistName;
    const char* albumName;
    // Whether the recorder names the player's process (one application recorded) or follows the
    // player that plays.
    bool recordsTheProcess;
};

// GoogleTest finds this by argument lookup and prints the codec's name instead of the raw bytes of
// the case.
void PrintTo(const CodecCase& c, std::ostream* out)
{
    *out << c.name;
}

// Seconds from the start (or back from the end when `fromEnd`) to the first 20 ms window whose
// tone is within 3 % of `hz`; the length of the audio when there is none.
double secondsUntilTone(const Decoded& audio, double hz, bool fromEnd)
{
    // Samples are interleaved stereo, two to a frame.
    const std::size_t frames = audio.samples.size() / 2;
    const std::size_t window = kRate / 50;
    for (std::size_t w = 0; (w + 1) * window <= frames; ++w) {
        // Backwards, the windows are laid from the last frame. With 96000 frames and w = 2, the
        // window begins at 96000 - 3 * 960 = 93120, and a match returns 2 * 960 / 48000 = 0.04 s.
        const std::size_t begin = fromEnd ? frames - (w + 1) * window : w * window;
        if (std::abs(toneFrequency(audio, 0, begin, begin + window) / hz - 1.0) < 0.03)
            return static_cast<double>(w * window) / kRate;
    }
    // For a take of some seconds this is far above the tolerance, so a missing tone fails the test
    // as well.
    return static_cast<double>(frames) / kRate;
}

class TrackChangeTest : public TrackChangeFixture, public testing::TestWithParam<CodecCase> {
protected:
    void TearDown() override { endAll(); }

    // The file's path goes last, after the tool's own options.
    QString listing(const QString& path) const
    {
        QStringList arguments;
        for (const char* argument : GetParam().tagArguments)
            arguments << QLatin1String(argument);
        return runTool(QLatin1String(GetParam().tagTool), arguments << path).output;
    }
};

TEST_P(TrackChangeTest, EachTrackBecomesATakeNamedAndTaggedAfterIt)
{
    Config settings;
    settings.codec = GetParam().codec;
    settings.autoName = true;
    settings.expression = QStringLiteral("NUM ARTIST - TITLE");
    ASSERT_NO_FATAL_FAILURE(startAll(SoundServer::Kind::PulseAudio, SourceChoice(), settings));
    QStringList steps;
    for (int i = 0; i < 3; ++i)
        steps << stepOf(i + 1, kNamedTracks[i]);
    ASSERT_NO_FATAL_FAILURE(startPlayer(200, steps));
    // As the capture of one application tells its processes (see AudioSource).
    if (GetParam().recordsTheProcess)
        watcher->setRecordedProcesses({static_cast<quint32>(player.processId())});

    // The first take starts during the first track and takes its titles.
    ASSERT_TRUE(waitForTitle(kNamedTracks[0].title));
    pumpFor(1000);
    controller->start();
    ASSERT_TRUE(waitForTitle(kNamedTracks[2].title));
    pumpFor(1500);
    ASSERT_TRUE(stopWithFiles(3));
    EXPECT_TRUE(messages.shown.empty());

    ASSERT_EQ(view.finished.size(), 3) << view.finished.join(QLatin1Char(' ')).toStdString();
    for (int i = 0; i < 3; ++i) {
        const PlayedTrack& track = kNamedTracks[i];
        const QString path = view.finished.at(i);
        const QString title = QString::fromUtf8(track.title);
        SCOPED_TRACE(path.toStdString());
        // "/" cannot be in a file name.
        EXPECT_EQ(QFileInfo(path).completeBaseName(),
            QStringLiteral("%1 %2 - %3")
                .arg(100 + i)
                .arg(QString::fromUtf8(track.artist), title)
                .replace(QLatin1Char('/'), QLatin1Char('_')));
        const QString tags = listing(path);
        EXPECT_TRUE(tags.contains(QLatin1String(GetParam().titleName) + QLatin1Char('=') + title))
            << tags.toStdString();
        EXPECT_TRUE(
            tags.contains(QLatin1String(GetParam().artistName) + QLatin1Char('=') + QString::fromUtf8(track.artist)))
            << tags.toStdString();
        EXPECT_TRUE(
            tags.contains(QLatin1String(GetParam().albumName) + QLatin1Char('=') + QString::fromUtf8(track.album)))
            << tags.toStdString();

        // Encoders keep some audio of their own around a cut; the WAV cases below measure the cut.
        const Decoded audio = decodeWithSndfile(path);
        ASSERT_TRUE(audio.ok) << audio.error.toStdString();
        if (i > 0) {
            EXPECT_LT(secondsUntilTone(audio, track.hz, false), 0.1) << "the take begins early";
        }
        if (i < 2) {
            EXPECT_LT(secondsUntilTone(audio, track.hz, true), 0.1) << "the take ends late";
        }
    }
}

// Two cases name the player's process and two follow whichever player plays, so both ways are
// covered without doubling the runs. MP3 is checked by its ID3 frame names. The last argument
// names each test after its codec.
INSTANTIATE_TEST_SUITE_P(Codecs, TrackChangeTest,
    testing::Values(CodecCase{kCodecFlac, "flac", "metaflac", {"--export-tags-to=-"}, "TITLE", "ARTIST", "ALBUM", true},
        CodecCase{kCodecMp3, "mp3", "mid3v2", {"--list"}, "TIT2", "TPE1", "TALB", false},
        CodecCase{kCodecOgg, "ogg", "vorbiscomment", {"--list"}, "TITLE", "ARTIST", "ALBUM", true},
        CodecCase{kCodecOpus, "opus", "opusinfo", {}, "TITLE", "ARTIST", "ALBUM", false}),
    [](const testing::TestParamInfo<CodecCase>& testCase) { return std::string(testCase.param.name); });

// Where the cut falls, on both servers, for what is recorded and a player's buffer.

// The first track is long enough for the take to start while it is heard, before the player
// tells the next.
const PlayedTrack kCutTracks[] = {
    {"First", "Stand-in", "Cuts", 400, 3000},
    {"Second", "Stand-in", "Cuts", 1000, 1500},
    {"Third", "Stand-in", "Cuts", 2200, 1500},
};
constexpr int kCutToleranceMs = 50;

struct CutCase {
    SoundServer::Kind server;
    bool recordsTheApplication; // else the output
    int playerBufferMs;
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << SoundServer::name(c.server) << (c.recordsTheApplication ? " application " : " output ") << c.playerBufferMs
         << " ms";
}

class TrackCutTest : public TrackChangeFixture, public testing::TestWithParam<CutCase> {
protected:
    void TearDown() override { endAll(); }
};

TEST_P(TrackCutTest, EachFileHoldsItsOwnTrackFromWhereItIsHeard)
{
    SourceChoice choice;
    if (GetParam().recordsTheApplication) {
        choice.kind = SourceChoice::Kind::Application;
        choice.application = kPlayerName;
    }
    Config settings;
    settings.codec = kCodecWav;
    settings.autoName = true;
    settings.expression = QStringLiteral("NUM TITLE");
    ASSERT_NO_FATAL_FAILURE(startAll(GetParam().server, choice, settings));
    QStringList steps;
    for (int i = 0; i < 3; ++i)
        steps << stepOf(i + 1, kCutTracks[i]);
    ASSERT_NO_FATAL_FAILURE(startPlayer(GetParam().playerBufferMs, steps));

    ASSERT_TRUE(waitForTitle(kCutTracks[0].title));
    pumpFor(std::min(GetParam().playerBufferMs, 1000) + 300);
    controller->start();
    ASSERT_TRUE(waitForTitle(kCutTracks[2].title));
    // The third track is heard to its end.
    pumpFor(GetParam().playerBufferMs + kCutTracks[2].ms - 300);
    ASSERT_TRUE(stopWithFiles(3));
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(view.finished.size(), 3) << view.finished.join(QLatin1Char(' ')).toStdString();

    std::vector<double> tones;
    for (const PlayedTrack& t : kCutTracks)
        tones.push_back(t.hz);
    std::vector<std::vector<int>> windows;
    for (const QString& path : view.finished) {
        const Decoded audio = decodeWithSndfile(path);
        ASSERT_TRUE(audio.ok) << audio.error.toStdString();
        windows.push_back(tonesByWindow(audio, tones));
    }
    for (int cut = 0; cut < 2; ++cut) {
        SCOPED_TRACE(view.finished.at(cut + 1).toStdString());
        // Positive: the next track's start is in the file before; negative: the file begins with
        // the end of the track before.
        const int lateMs = foreignMs(windows[cut], cut, true);
        const int earlyMs = foreignMs(windows[cut + 1], cut + 1, false);
        std::cout << "cut " << cut + 1 << ": " << (lateMs > 0 ? lateMs : -earlyMs) << " ms, told "
                  << (cut < static_cast<int>(heardLaterMs.size()) ? heardLaterMs[cut] : -1) << " ms later\n";
        EXPECT_LE(lateMs, kCutToleranceMs) << "the cut comes after the next track is heard";
        EXPECT_LE(earlyMs, kCutToleranceMs) << "the cut comes before the next track is heard";
    }
}

INSTANTIATE_TEST_SUITE_P(ServersAndBuffers, TrackCutTest,
    testing::Values(CutCase{SoundServer::Kind::PulseAudio, false, 20},
        CutCase{SoundServer::Kind::PulseAudio, false, 1000}, CutCase{SoundServer::Kind::PulseAudio, true, 20},
        CutCase{SoundServer::Kind::PulseAudio, true, 1000}, CutCase{SoundServer::Kind::PipeWire, false, 20},
        CutCase{SoundServer::Kind::PipeWire, false, 1000}, CutCase{SoundServer::Kind::PipeWire, true, 20},
        CutCase{SoundServer::Kind::PipeWire, true, 1000}),
    [](const testing::TestParamInfo<CutCase>& testCase) {
        return std::string(SoundServer::name(testCase.param.server)) +
            (testCase.param.recordsTheApplication ? "Application" : "Output") +
            std::to_string(testCase.param.playerBufferMs) + "ms";
    });

// What plays, as the watcher tells it.

class PlayerStateTest : public TrackChangeFixture, public testing::Test {
protected:
    void TearDown() override { endAll(); }
};

// A paused player's title is no name for what is recorded while it is paused.
TEST_F(PlayerStateTest, APausedPlayerNamesAndTagsNoTake)
{
    Config settings;
    settings.codec = kCodecFlac;
    settings.autoName = true;
    settings.expression = QStringLiteral("NUM ARTIST - TITLE");
    ASSERT_NO_FATAL_FAILURE(startAll(SoundServer::Kind::PulseAudio, SourceChoice(), settings));
    const PlayedTrack track{"Left Paused", "Stand-in", "Pauses", 400, 500};
    ASSERT_NO_FATAL_FAILURE(startPlayer(200, {stepOf(1, track), QStringLiteral("pause|60000")}));
    ASSERT_TRUE(waitForTitle(track.title));
    ASSERT_TRUE(pumpUntil([&] { return watcher->currentTrack().isEmpty(); }));

    controller->start();
    pumpFor(1000);
    ASSERT_TRUE(stopWithFiles(1));
    ASSERT_EQ(view.finished.size(), 1);
    const QString path = view.finished.front();
    EXPECT_FALSE(QFileInfo(path).fileName().contains(QLatin1String(track.title))) << path.toStdString();
    const QString tags = runTool(QStringLiteral("metaflac"), {QStringLiteral("--export-tags-to=-"), path}).output;
    EXPECT_FALSE(tags.contains(QLatin1String(track.title))) << tags.toStdString();
    EXPECT_FALSE(tags.contains(QLatin1String(track.artist))) << tags.toStdString();
}

// The same track played again from its start is a track of its own, however the player tells it.
class TrackPlayedAgainTest : public TrackChangeFixture, public testing::TestWithParam<const char*> {
protected:
    void TearDown() override { endAll(); }
};

TEST_P(TrackPlayedAgainTest, BeginsAFileOfItsOwn)
{
    Config settings;
    settings.codec = kCodecWav;
    settings.autoName = true;
    settings.expression = QStringLiteral("NUM TITLE");
    ASSERT_NO_FATAL_FAILURE(startAll(SoundServer::Kind::PulseAudio, SourceChoice(), settings));
    const PlayedTrack once{"Again", "Stand-in", "Repeats", 400, 3000};
    const PlayedTrack again{"Again", "Stand-in", "Repeats", 400, 1500};
    const PlayedTrack next{"Next", "Stand-in", "Repeats", 1000, 1500};
    ASSERT_NO_FATAL_FAILURE(
        startPlayer(500, {stepOf(1, once), stepOf(1, again, QLatin1String(GetParam())), stepOf(2, next)}));
    ASSERT_TRUE(waitForTitle(once.title));
    pumpFor(800);
    controller->start();
    ASSERT_TRUE(waitForTitle(next.title));
    pumpFor(1500);
    ASSERT_TRUE(stopWithFiles(3));

    ASSERT_EQ(view.finished.size(), 3) << view.finished.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QFileInfo(view.finished.at(0)).completeBaseName(), QStringLiteral("100 Again"));
    EXPECT_EQ(QFileInfo(view.finished.at(1)).completeBaseName(), QStringLiteral("101 Again"));
    EXPECT_EQ(QFileInfo(view.finished.at(2)).completeBaseName(), QStringLiteral("102 Next"));
    // Cut where it begins again and where the next begins, each within the tolerance.
    const Decoded played = decodeWithSndfile(view.finished.at(1));
    ASSERT_TRUE(played.ok) << played.error.toStdString();
    const double ms = 1000.0 * static_cast<double>(played.samples.size() / 2) / played.rate;
    EXPECT_NEAR(ms, again.ms, 2 * kCutToleranceMs);
}

// "metadata": the same Metadata again, at a Position near its start; "seeked": Seeked to its start.
INSTANTIATE_TEST_SUITE_P(ToldBy, TrackPlayedAgainTest, testing::Values("metadata", "seeked"),
    [](const testing::TestParamInfo<const char*>& testCase) { return std::string(testCase.param); });

} // namespace
