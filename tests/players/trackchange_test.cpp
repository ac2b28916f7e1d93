// The player's own titles end and begin takes: a stand-in player on a private bus plays three
// tracks as tones of their own frequencies into a real PulseAudio; the recorder, on its thread of
// its own over the real capture, makes one file per track, named and tagged after it.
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

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
// How near its change a take must begin and end.
constexpr double kToleranceSeconds = 0.3;

struct PlayedTrack {
    const char* title;
    const char* artist;
    const char* album;
    double hz;
    int ms;
};
const PlayedTrack kTracks[] = {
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

void PrintTo(const CodecCase& c, std::ostream* out)
{
    *out << c.name;
}

// Seconds from `from` (forwards, or backwards from the end when `fromEnd`) to the first 20 ms
// window whose tone is within 3 % of `hz`; the length of the audio when there is none.
double secondsUntilTone(const Decoded& audio, double hz, bool fromEnd)
{
    const std::size_t frames = audio.samples.size() / 2;
    const std::size_t window = kRate / 50;
    for (std::size_t w = 0; (w + 1) * window <= frames; ++w) {
        const std::size_t begin = fromEnd ? frames - (w + 1) * window : w * window;
        if (std::abs(toneFrequency(audio, 0, begin, begin + window) / hz - 1.0) < 0.03)
            return static_cast<double>(w * window) / kRate;
    }
    return static_cast<double>(frames) / kRate;
}

class TrackChangeTest : public testing::TestWithParam<CodecCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), kRate, 2))
            << server.error().toStdString();
        ASSERT_TRUE(bus.started());
    }

    QStringList trackArguments() const
    {
        QStringList arguments{bus.address()};
        int number = 1;
        for (const PlayedTrack& t : kTracks)
            arguments << QStringLiteral("/org/standin/track/%1|%2|%3|%4|%5|%6")
                             .arg(number++)
                             .arg(QString::fromUtf8(t.title), QString::fromUtf8(t.artist), QString::fromUtf8(t.album))
                             .arg(t.hz)
                             .arg(t.ms);
        return arguments;
    }

    QString listing(const QString& path) const
    {
        QStringList arguments;
        for (const char* argument : GetParam().tagArguments)
            arguments << QLatin1String(argument);
        return runTool(QLatin1String(GetParam().tagTool), arguments << path).output;
    }

    SoundServer server{SoundServer::Kind::PulseAudio};
    PrivateBus bus;
};

TEST_P(TrackChangeTest, EachTrackBecomesATakeNamedAndTaggedAfterIt)
{
    QTemporaryDir folder;
    Config config;
    config.codec = GetParam().codec;
    config.autoName = true;
    config.expression = QStringLiteral("NUM ARTIST - TITLE");
    config.outputFolder = folder.path();
    config.splitAtTrackChanges = true;
    FakeRecordingView view;
    RecordedMessages messages;
    SystemClock clock;
    PulseSource source(messages, server.address());
    RecordingController controller(config, view, messages, clock);
    controller.setCaptureState(&source);
    controller.setRecordingFormat(makePcmFormat(kRate, 2));
    ASSERT_TRUE(source.open(SourceChoice(), controller.recordingFormat()));
    controller.attachCapture(source.ring(), source.wakeUp());

    PlayerWatcher watcher(bus.connect(QStringLiteral("recorder")));
    QObject::connect(
        &watcher, &PlayerWatcher::currentTrackChanged, [&](const TrackTags& t) { controller.setTrack(t); });
    QObject::connect(&watcher, &PlayerWatcher::trackChanged, [&](const TrackTags& t) { controller.trackChanged(t); });

    QProcess player;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(server.address()));
    player.setProcessEnvironment(environment);
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(QStringLiteral(STANDIN_PLAYER), trackArguments());
    ASSERT_TRUE(player.waitForStarted(5000));
    // As the capture of one application tells its processes (see AudioSource).
    if (GetParam().recordsTheProcess)
        watcher.setRecordedProcesses({static_cast<quint32>(player.processId())});

    // The first take starts during the first track and takes its titles.
    ASSERT_TRUE(pumpUntil([&] { return watcher.currentTrack().title == QString::fromUtf8(kTracks[0].title); }));
    pumpFor(1000);
    controller.start();
    ASSERT_TRUE(pumpUntil([&] { return watcher.currentTrack().title == QString::fromUtf8(kTracks[2].title); }));
    pumpFor(1500);
    controller.stop();
    ASSERT_TRUE(pumpUntil([&] { return view.finished.size() >= 3; }));
    player.kill();
    player.waitForFinished(3000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.shown.empty());

    ASSERT_EQ(view.finished.size(), 3) << view.finished.join(QLatin1Char(' ')).toStdString();
    for (int i = 0; i < 3; ++i) {
        const PlayedTrack& track = kTracks[i];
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

        const Decoded audio = decodeWithSndfile(path);
        ASSERT_TRUE(audio.ok) << audio.error.toStdString();
        if (i > 0) {
            EXPECT_LT(secondsUntilTone(audio, track.hz, false), kToleranceSeconds) << "the take begins early";
        }
        if (i < 2) {
            EXPECT_LT(secondsUntilTone(audio, track.hz, true), kToleranceSeconds) << "the take ends late";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, TrackChangeTest,
    testing::Values(CodecCase{kCodecFlac, "flac", "metaflac", {"--export-tags-to=-"}, "TITLE", "ARTIST", "ALBUM", true},
        CodecCase{kCodecMp3, "mp3", "mid3v2", {"--list"}, "TIT2", "TPE1", "TALB", false},
        CodecCase{kCodecOgg, "ogg", "vorbiscomment", {"--list"}, "TITLE", "ARTIST", "ALBUM", true},
        CodecCase{kCodecOpus, "opus", "opusinfo", {}, "TITLE", "ARTIST", "ALBUM", false}),
    [](const testing::TestParamInfo<CodecCase>& testCase) { return std::string(testCase.param.name); });

} // namespace
