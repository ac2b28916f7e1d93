// The window's playback commands with a real recorder and a real player on a private PulseAudio.
#include "controls/digittimedisplay.h"
#include "controls/skinnedslider.h"
#include "controls/spectrumdisplay.h"
#include "mainwindow/commandactions.h"
#include "mainwindow/visualrefresh.h"
#include "playback/playbackcontroller.h"
#include "playback/playbackview.h"
#include "playbacktestbed.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "support/testbed.h"
#include "writers/codectable.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <deque>
#include <vector>

using namespace aurevant;

namespace {

constexpr int kRate = 44100;

// Stands in for the window: it answers the file dialog from a queue and counts what the controller
// asks of it. With the queue empty the dialog returns an empty name, which is how a test plays a
// cancelled one.
class FakePlaybackView final : public PlaybackView {
public:
    QString askOpenFileName(const QString& filter, const QString&) override
    {
        lastFilter = filter;
        ++dialogsShown;
        if (openAnswers.empty())
            return QString();
        const QString answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    void resetPlaybackDisplay(bool clearSpectrum) override
    {
        ++resets;
        // Stays true once any reset has asked for a cleared spectrum, so a later reset without it
        // does not hide that.
        spectrumCleared = spectrumCleared || clearSpectrum;
    }

    std::deque<QString> openAnswers;
    QString lastFilter;
    int dialogsShown = 0;
    int resets = 0;
    bool spectrumCleared = false;
};

// Joins a recorder and a player through one Config, as the command states depend on both. The
// members' order matters: the player's host callbacks use the recorder, so it is declared first
// and destroyed after the player, and the test bed outlives them both.
class PlaybackTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!bed.error().isEmpty())
            SKIP_OR_FAIL_WITHOUT_TEST_BED(bed.error().toStdString());
        config.outputFolder = bed.path(QString());
        config.codec = kCodecWav;
        config.autoName = true;
        config.recordLevel = 70;
        config.playbackVolume = 100;
        recorder.setRecordingFormat(makePcmFormat(kRate, 2));
        playback.setServer(bed.server());
    }

    // Writes a 16-bit stereo WAV of the given length, so 0.4 seconds become 17640 frames. It
    // checks with EXPECT, since an ASSERT cannot be used in a function that returns a value.
    QString music(const QString& name, double seconds)
    {
        const QString path = bed.path(name);
        const int frames = static_cast<int>(kRate * seconds);
        EXPECT_TRUE(writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, makeMusic(frames, 2, kRate)));
        return path;
    }
    bool inPlayMode() const { return playback.playing(); }
    // What the window would show and offer now.
    RecorderStatus status() const { return shownStatus(recorder.facts(), playback.facts()); }
    bool enabled(Command command) const { return commandEnabled(command, recorder.facts(), playback.facts()); }
    // Waits for the stream's end without serving events, so that its notice is still on its way.
    void waitForEndWithoutServingIt()
    {
        // At most 1000 sleeps of 10 ms, about ten seconds. Running out of time is not reported
        // here. Pumping events instead would deliver the notice and defeat the tests that need it
        // late.
        for (int i = 0; i < 1000 && playback.stream() && playback.stream()->isActive(); ++i)
            QThread::msleep(10);
    }

    PlaybackTestBed bed;
    Config config;
    FakeClock clock;
    FakeRecordingView view;
    FakePlaybackView display;
    RecordedMessages messages;
    RecordingController recorder{config, view, messages, clock};
    // The player reaches the recorder only through these three callbacks: to read and set the last
    // file, and to learn which file is being recorded so that it can refuse to play it.
    PlaybackController playback{config,
        PlaybackHost{[this] { return recorder.lastFile(); },
            [this](const QString& path) { recorder.setLastFile(path); }, [this] { return recorder.currentFile(); }},
        display, messages};
};

TEST_F(PlaybackTest, PlayPlaysTheLastFileAtOnceOrAsksForOne)
{
    const QString path = music(QStringLiteral("picked.wav"), 3);
    // This file is never created, so the last file is set but missing, and playCommand has to ask.
    recorder.setLastFile(bed.path(QStringLiteral("gone.wav")));
    display.openAnswers.push_back(path);
    config.playbackVolume = 40;
    playback.playCommand();
    EXPECT_EQ(display.dialogsShown, 1);
    EXPECT_EQ(display.lastFilter, QStringLiteral("Audio Files|*.mp3;*.ogg;*.wav;*.flac;*.opus"));
    EXPECT_EQ(recorder.lastFile(), path);
    ASSERT_TRUE(inPlayMode());
    EXPECT_EQ(status(), RecorderStatus::Playing);
    EXPECT_FALSE(enabled(Command::Record));
    EXPECT_TRUE(enabled(Command::Pause));
    EXPECT_TRUE(enabled(Command::Stop));
    EXPECT_EQ(QFileInfo(playback.facts().file).fileName(), QStringLiteral("picked.wav"));
    EXPECT_EQ(playback.facts().file, path);
    const PlaybackStream::Id first = playback.stream()->id();

    // Issued while the first stream still plays: the command starts the file again with a new
    // stream, hence the different id below.
    playback.playCommand();
    EXPECT_EQ(display.dialogsShown, 1) << "an existing last file plays without asking";
    EXPECT_NE(playback.stream()->id(), first);

    // The level slider is the volume while playing; after Stop it is the recording level again.
    playback.setVolume(25);
    EXPECT_EQ(config.playbackVolume, 25);
    playback.stop();
    EXPECT_FALSE(inPlayMode());
    EXPECT_EQ(config.recordLevel, 70);
    EXPECT_EQ(playback.stream(), nullptr);
    EXPECT_TRUE(display.spectrumCleared);
    playback.setVolume(90);
    EXPECT_EQ(config.playbackVolume, 25) << "in record mode the slider is the recording level";

    display.openAnswers.clear();
    recorder.setLastFile(QString());
    playback.playCommand();
    EXPECT_FALSE(inPlayMode()) << "a cancelled dialog plays nothing";
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PlaybackTest, TheEndReturnsTheWindowToReady)
{
    ASSERT_TRUE(playback.playFile(music(QStringLiteral("short.wav"), 0.4)));
    // The end arrives as a notice through the event loop, so the mode changes only while events
    // are served.
    ASSERT_TRUE(pumpUntil([&] { return !inPlayMode(); }, 10000));
    EXPECT_EQ(status(), RecorderStatus::Ready);
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
    EXPECT_TRUE(enabled(Command::Record));
    EXPECT_FALSE(enabled(Command::Pause));
    EXPECT_FALSE(enabled(Command::Stop));
    EXPECT_GE(display.resets, 1) << "the position slider goes back to 0";
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PlaybackTest, SeekingToHalfLandsAtHalfTheLength)
{
    playback.seekToPercent(50); // nothing to seek in record mode
    ASSERT_TRUE(playback.playFile(music(QStringLiteral("long.wav"), 4)));
    // Pausing first keeps the position still, so that the landing place can be compared exactly.
    playback.togglePause();
    ASSERT_TRUE(playback.paused());
    playback.seekToPercent(50);
    const std::int64_t length = playback.stream()->length();
    // Dividing by 4 and multiplying again rounds down to a whole frame of two 16-bit samples. Four
    // seconds are 705600 bytes, so half is 352800, already a whole frame.
    EXPECT_EQ(playback.stream()->position(), length / 2 / 4 * 4);
    pumpFor(300);
    EXPECT_EQ(playback.stream()->position(), length / 2 / 4 * 4) << "paused, it stays where it landed";
}

// A chapter's start: what is heard comes from there on, never from the file's beginning.
TEST_F(PlaybackTest, PlayingFromAStartInMillisecondsHearsTheFileFromThere)
{
    const QString path = bed.path(QStringLiteral("chapters.wav"));
    const std::vector<std::int16_t> samples = makeMusic(kRate * 4, 2, kRate);
    ASSERT_TRUE(writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, samples));
    // 2500 ms at 44100 Hz is frame 110250, which is byte 441000 of the stream.
    constexpr std::int64_t kStartFrame = std::int64_t{kRate} * 2500 / 1000;
    constexpr std::int64_t kFrameBytes = 4;
    ASSERT_TRUE(playback.playFile(path, 2500));
    EXPECT_TRUE(inPlayMode());
    EXPECT_EQ(playback.facts().file, path);
    const std::int64_t begun = playback.stream()->position();
    EXPECT_GE(begun, kStartFrame * kFrameBytes);
    // Playing has already begun when the position is read, so up to a fifth of a second, 8820
    // frames, is allowed past the start.
    EXPECT_LT(begun, (kStartFrame + kRate / 5) * kFrameBytes);
    // Waits until more than 8820 further frames were heard, far more than the 512 compared below,
    // so the window should hold only samples from after the start.
    ASSERT_TRUE(pumpUntil([&] { return playback.stream()->position() > begun + kRate / 5 * kFrameBytes; }));

    constexpr int kWindowFrames = 512;
    std::int16_t latest[kWindowFrames * 2];
    ASSERT_EQ(playback.stream()->latestData(latest, sizeof latest), static_cast<int>(sizeof latest));
    std::int64_t heardAt = -1;
    // Searches from frame 0 rather than from the start asked for, so that samples from the file's
    // beginning would be found and fail the check. If nothing matches, heardAt stays -1 and fails
    // it as well.
    for (std::int64_t at = 0; heardAt < 0 && (at + kWindowFrames) * 2 <= static_cast<std::int64_t>(samples.size());
         ++at) {
        if (std::equal(latest, latest + kWindowFrames * 2, samples.begin() + at * 2))
            heardAt = at;
    }
    EXPECT_GE(heardAt, kStartFrame) << "heard from frame " << heardAt;
}

// A notice of a stream that is no longer the window's is ignored, whatever came since.
TEST_F(PlaybackTest, ALateEndNoticeIsIgnored)
{
    const QString path = music(QStringLiteral("short.wav"), 0.3);
    ASSERT_TRUE(playback.playFile(path));
    waitForEndWithoutServingIt();
    // The first stream's end notice is still queued here. The pump that follows delivers it while
    // the second stream, 0.3 seconds long, should still be playing.
    ASSERT_TRUE(playback.playFile(path)); // played again
    pumpFor(100);
    EXPECT_TRUE(inPlayMode());
    EXPECT_TRUE(messages.shown.empty());

    waitForEndWithoutServingIt();
    // The second stream has ended as well, with its notice unserved. Serving it during the
    // recording must not change the recorder's state or offer Record again.
    playback.stop();
    recorder.start(); // a recording starts before the old notice is served
    recorder.waitForRecorder();
    ASSERT_TRUE(recorder.writing());
    pumpFor(100);
    EXPECT_TRUE(recorder.writing());
    EXPECT_EQ(status(), RecorderStatus::Recording);
    EXPECT_FALSE(enabled(Command::Record)) << "a second Start would open a writer over this one";
    recorder.finishRecording();
    recorder.waitForRecorder();
}

TEST_F(PlaybackTest, AFileThatCannotBeDecodedIsNamedAndLeavesRecordMode)
{
    struct BadFile {
        const char* name;
        QByteArray content;
    };
    const QString goodPath = bed.path(QStringLiteral("good.flac"));
    ASSERT_TRUE(writeAudio(goodPath, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, 2, makeMusic(kRate / 10, 2, kRate)));
    QFile good(goodPath);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const BadFile cases[] = {
        {"empty.mp3", QByteArray()},
        {"notes.wav", QByteArray("these are not samples\n").repeated(40)},
        {"cut.flac", good.read(60)},
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        // A good file plays first in each round, so the failed one has to end a running playback
        // and not merely fail to start.
        ASSERT_TRUE(playback.playFile(music(QStringLiteral("fine.wav"), 2)));
        const QString path = bed.path(QLatin1String(bad.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bad.content);
        file.close();
        // Emptied in each round, so that the count of one below belongs to this file alone.
        messages.shown.clear();
        EXPECT_FALSE(playback.playFile(path));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.contains(path)) << messages.shown[0].text.toStdString();
        EXPECT_FALSE(inPlayMode());
        EXPECT_EQ(status(), RecorderStatus::Ready);
        EXPECT_TRUE(enabled(Command::Record));
        EXPECT_EQ(playback.stream(), nullptr);
    }
}

TEST_F(PlaybackTest, TheFileBeingRecordedIsNotPlayed)
{
    recorder.start();
    recorder.waitForRecorder();
    ASSERT_TRUE(recorder.writing());
    EXPECT_FALSE(playback.playFile(recorder.currentFile()));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("is being recorded")));
    EXPECT_FALSE(inPlayMode());
    EXPECT_TRUE(recorder.writing());
    EXPECT_EQ(playback.stream(), nullptr);
    recorder.finishRecording();
    recorder.waitForRecorder();
}

TEST_F(PlaybackTest, ALostServerEndsPlaybackWithOneMessage)
{
    // Ten seconds of music, so that the kill below comes well before the file's own end.
    ASSERT_TRUE(playback.playFile(music(QStringLiteral("long.wav"), 10)));
    pumpFor(400);
    bed.soundServer().kill();
    ASSERT_TRUE(pumpUntil([&] { return !inPlayMode(); }, 10000));
    // Gives a second message time to turn up before exactly one is demanded.
    pumpFor(300);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Audio Device Error"));
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("long.wav")));
    EXPECT_EQ(status(), RecorderStatus::Ready);
    EXPECT_EQ(playback.stream(), nullptr);
}

TEST_F(PlaybackTest, TheRefreshFollowsThePlayedFileUnlessPaused)
{
    const QString path = bed.path(QStringLiteral("mono.wav"));
    ASSERT_TRUE(writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, makeMusic(22050 * 4, 1, 22050)));
    DigitTimeDisplay time;
    SkinnedSlider position;
    // With a maximum of 100 the slider's position reads as a percentage of the file.
    position.setMaximum(100);
    SpectrumDisplay spectrum;
    spectrum.show();
    VisualRefresh::Targets targets;
    targets.time = &time;
    targets.position = &position;
    targets.spectrum = &spectrum;
    QString fileSize;
    targets.showFileSize = [&](const QString& text) { fileSize = text; };
    // The targets point at the locals above, and the size callback writes to one. They are
    // declared before refresh and so outlive it.
    VisualRefresh refresh(config, std::move(targets));
    refresh.setRecorder(&recorder);
    refresh.setPlayback(&playback);

    ASSERT_TRUE(playback.playFile(path));
    // One mono 16-bit frame is 2 bytes, so this waits for 70560 bytes, or 1.6 of 4 seconds. That
    // shows as 00:01 and as about 40 on the slider, within the 25 to 45 allowed below.
    ASSERT_TRUE(pumpUntil([&] { return playback.stream()->position() >= std::int64_t{22050} * 2 * 16 / 10; }));
    refresh.tick();
    const SpectrumPicture::Input& input = spectrum.picture().lastInput();
    EXPECT_EQ(input.length, 2048);
    EXPECT_EQ(input.rate, 22050);
    EXPECT_EQ(input.channels, 1);
    EXPECT_EQ(time.text(), QStringLiteral("00:01 / 00:04"));
    // The played file's size, not the last recording's.
    EXPECT_EQ(fileSize, fileSizeText(QFileInfo(path).size()));
    // The size is divided as an integer, so 176444 bytes would show as 176 kB.
    EXPECT_EQ(fileSize, QStringLiteral("File Size: %1 kB").arg(QFileInfo(path).size() / 1000));
    EXPECT_GE(position.position(), 25);
    EXPECT_LE(position.position(), 45);

    playback.togglePause();
    ASSERT_TRUE(playback.paused());
    // The baseline is taken after the position has settled and one more tick has run; otherwise
    // the last movement before the pause could pass for a change during it.
    settledPosition(*playback.stream());
    refresh.tick();
    const int frames = spectrum.picture().framesDrawn();
    const int shown = position.position();
    pumpFor(500);
    refresh.tick();
    EXPECT_EQ(spectrum.picture().framesDrawn(), frames) << "nothing is fed while paused";
    EXPECT_EQ(position.position(), shown);
}

} // namespace
