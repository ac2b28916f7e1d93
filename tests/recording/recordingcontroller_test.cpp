#include "recording/recordingcontroller.h"

#include "settings/config.h"
#include "support/audiofile.h"
#include "support/fakes.h"
#include "support/ringfeed.h"
#include "writers/codectable.h"
#include "writers/wavwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>
#include <thread>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
constexpr int kFramesPerBlock = kRate / 10;
constexpr int kBlockBytes = kFramesPerBlock * 4;
constexpr std::int16_t kThreshold = 1000;

// Drives a recorder with 100 ms blocks through its ring, on a fake clock that only names the files
// (the rules count the audio); each command is waited for before the test goes on. Loud blocks
// carry a running frame count on the left channel (always above the VOX threshold), so the files
// show exactly which blocks they hold and in what order.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config.outputFolder = dir.path();
        config.programFolder = dir.path() + QLatin1Char('/');
        config.codec = kCodecWav;
        config.autoName = false;
        config.threshold = kThreshold;
        config.preRollMs = 0;
        recorder.setRecordingFormat(makePcmFormat(kRate, 2));
        recorder.setCaptureState(&capture);
        recorder.waitForRecorder();
    }

    void block(bool loud)
    {
        clock.advanceMs(100);
        std::vector<std::int16_t> samples(kFramesPerBlock * 2);
        for (int i = 0; i < kFramesPerBlock; ++i) {
            const int frame = nextFrame++;
            samples[2 * i] = loud ? static_cast<std::int16_t>(kThreshold + frame % 30000) : 0;
            samples[2 * i + 1] = loud ? -2000 : 0;
        }
        feed(samples.data(), kBlockBytes);
    }
    // Sound below the VOX threshold: a soft onset, or the pause between passages. Each frame
    // carries its number on both channels together (softFrameNumber reads it back).
    void softBlock()
    {
        clock.advanceMs(100);
        std::vector<std::int16_t> samples(kFramesPerBlock * 2);
        for (int i = 0; i < kFramesPerBlock; ++i, ++nextFrame) {
            samples[2 * i] = static_cast<std::int16_t>(-1 - nextFrame % kSoftBase);
            samples[2 * i + 1] = static_cast<std::int16_t>(-1 - nextFrame / kSoftBase % kSoftBase);
        }
        feed(samples.data(), kBlockBytes);
    }
    static constexpr int kSoftBase = kThreshold - 1;
    static int softFrameNumber(std::int16_t left, std::int16_t right) { return (-1 - right) * kSoftBase + (-1 - left); }
    // The number of a frame of block() or softBlock(), modulo the loud blocks' 30000.
    static int frameNumber(std::int16_t left, std::int16_t right)
    {
        return left >= kThreshold ? left - kThreshold : softFrameNumber(left, right) % 30000;
    }
    void blocks(int count, bool loud = true)
    {
        for (int i = 0; i < count; ++i)
            block(loud);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    std::int64_t framesIn(const QString& name) const { return decodeAudioFile(path(name)).frames(); }

    void startWithDialogName(const QString& name)
    {
        view.saveAnswers.push_back(path(name));
        recorder.start();
        recorder.waitForRecorder();
    }

    QTemporaryDir dir;
    Config config;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    FakeCaptureState capture;
    RecordingController recorder{config, view, messages, clock};
    RingFeed feed{recorder};
    int nextFrame = 0;
};

TEST_F(RecorderTest, StartRecordStopWritesEveryBlockUpToTheStop)
{
    startWithDialogName(QStringLiteral("rec.wav"));
    EXPECT_EQ(view.dialogFilter, QStringLiteral("WAV files (*.wav)|*.wav"));
    EXPECT_EQ(view.dialogExtension, QStringLiteral("wav"));
    EXPECT_EQ(QFileInfo(recorder.currentFile()).fileName(), QStringLiteral("rec.wav"));
    EXPECT_EQ(recorder.status(), RecorderStatus::Recording);
    EXPECT_TRUE(recorder.facts().takeRuns()) << "Record and Play off, Pause on";
    EXPECT_TRUE(recorder.facts().stoppable());

    blocks(25);
    recorder.stop();
    recorder.waitForRecorder();
    EXPECT_FALSE(recorder.writing()) << "the file closes at the stop";
    block(true); // after the stop: in no file

    EXPECT_FALSE(recorder.writing());
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
    EXPECT_FALSE(recorder.facts().takeRuns()) << "Record on";
    EXPECT_FALSE(recorder.facts().stoppable());
    EXPECT_EQ(recorder.lastFile(), path(QStringLiteral("rec.wav")));

    const DecodedAudio audio = decodeAudioFile(path(QStringLiteral("rec.wav")));
    ASSERT_TRUE(audio.opened);
    EXPECT_EQ(audio.rate, kRate);
    EXPECT_EQ(audio.frames(), 25 * kFramesPerBlock);
    for (std::size_t i = 0; i < audio.samples.size(); i += 2)
        ASSERT_EQ(audio.samples[i], kThreshold + static_cast<int>(i / 2) % 30000) << "frame " << i / 2;
    EXPECT_EQ(recorder.totalBytes(), 25 * kBlockBytes);
    EXPECT_TRUE(messages.shown.empty());

    // A stop with nothing left to stop (a script's second --stop) finishes no file again.
    recorder.stop();
    block(true);
    EXPECT_EQ(view.finished, QStringList{path(QStringLiteral("rec.wav"))});
}

TEST_F(RecorderTest, VoxOpensAFileOnSoundAndClosesItAfterTheSilence)
{
    const struct {
        int silenceSeconds;
        int quietBlocksToEnd;
        int quietBlocksInFile; // the post-roll of 500 ms, at most the silence
    } cases[] = {{2, 21, 5}, {0, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.silenceSeconds);
        for (const QString& name : files())
            QFile::remove(path(name));
        config.vox = true;
        config.silenceSeconds = c.silenceSeconds;
        config.expression = QStringLiteral("vox-NUM");
        recorder.start();
        recorder.waitForRecorder();
        EXPECT_EQ(recorder.status(), RecorderStatus::Listening);

        blocks(10, false);
        EXPECT_TRUE(files().isEmpty());
        blocks(30, true);
        ASSERT_EQ(files().size(), 1);
        EXPECT_EQ(recorder.status(), RecorderStatus::Recording);
        blocks(c.quietBlocksToEnd - 1, false);
        EXPECT_TRUE(recorder.writing());
        block(false);
        EXPECT_FALSE(recorder.writing());
        EXPECT_TRUE(recorder.armed());
        EXPECT_EQ(recorder.status(), RecorderStatus::Listening);
        EXPECT_EQ(framesIn(files().first()), (30 + c.quietBlocksInFile) * kFramesPerBlock);

        blocks(5, true); // the next passage goes into a new file
        EXPECT_EQ(files().size(), 2);
        recorder.stop();
        block(false);
        EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
        config.counter = 0;
    }
}

// The splitting mode chosen while a take listens or records applies from the next take on; the
// running one goes on by its own rules.
TEST_F(RecorderTest, ASplittingModeChosenDuringATakeAppliesToTheNextOne)
{
    config.vox = true;
    config.silenceSeconds = 1;
    config.expression = QStringLiteral("vox-NUM");
    recorder.start();
    recorder.waitForRecorder();
    blocks(3, false);
    for (const bool splitByTime : {false, true}) {
        config.vox = false;
        config.splitByTime = splitByTime;
        recorder.settingsChanged();
        recorder.waitForRecorder();
        blocks(5, true);
        EXPECT_TRUE(recorder.writing()) << "a passage while listening opens its file";
        blocks(11, false);
        EXPECT_FALSE(recorder.writing());
        EXPECT_TRUE(recorder.armed());
        config.vox = true;
        recorder.settingsChanged();
        recorder.waitForRecorder();
    }
    EXPECT_EQ(files().size(), 2);
    config.vox = false;
    recorder.settingsChanged();
    recorder.waitForRecorder();
    recorder.stop();
    block(false);

    startWithDialogName(QStringLiteral("plain.wav"));
    EXPECT_FALSE(recorder.armed());
    blocks(3, false);
    recorder.stop();
    block(false);
    EXPECT_EQ(framesIn(QStringLiteral("plain.wav")), 3 * kFramesPerBlock) << "the next take records plainly";
}

// With a minimum of 5 s and 2 s of closing silence, a file opened 6 whole seconds before the
// silence limit holds 4 s of sound and goes; one opened 7 s before stays, ending with 500 ms of
// its silence. Its number is reused.
TEST_F(RecorderTest, VoxDeletesTooShortTracksAndReusesTheirNumber)
{
    config.vox = true;
    config.silenceSeconds = 2;
    config.deleteShortTracks = true;
    config.shortestTrackSeconds = 5;
    config.expression = QStringLiteral("track-NUM");
    recorder.start();
    recorder.waitForRecorder();

    blocks(40, true);
    blocks(21, false);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(config.counter, 0);

    blocks(50, true);
    blocks(21, false);
    EXPECT_EQ(files(), QStringList{QStringLiteral("track-100.wav")});
    EXPECT_EQ(framesIn(QStringLiteral("track-100.wav")), 55 * kFramesPerBlock);
}

// Takes cut at track changes follow the too-short rule as passages do: a track too short goes
// and its number is used again; each take holds its track's blocks once.
TEST_F(RecorderTest, TrackChangesSplitVoxPassagesAndShortTracksGo)
{
    config.vox = true;
    config.silenceSeconds = 2;
    config.deleteShortTracks = true;
    config.shortestTrackSeconds = 5;
    config.splitAtTrackChanges = true;
    config.expression = QStringLiteral("NUM TITLE");
    recorder.setTrack({QStringLiteral("A"), QString(), QString()});
    recorder.start();
    recorder.waitForRecorder();

    blocks(60, true);
    recorder.trackChanged({QStringLiteral("B"), QString(), QString()});
    blocks(20, true);
    recorder.trackChanged({QStringLiteral("C"), QString(), QString()});
    blocks(60, true);
    blocks(21, false);
    EXPECT_EQ(files(), (QStringList{QStringLiteral("100 A.wav"), QStringLiteral("101 C.wav")}));
    EXPECT_EQ(framesIn(QStringLiteral("100 A.wav")), 60 * kFramesPerBlock);
    // The passage ends with the 500 ms post-roll of its silence.
    EXPECT_EQ(framesIn(QStringLiteral("101 C.wav")), 65 * kFramesPerBlock);
    const DecodedAudio c = decodeAudioFile(path(QStringLiteral("101 C.wav")));
    EXPECT_EQ(c.samples[0], static_cast<std::int16_t>(kThreshold + 80 * kFramesPerBlock % 30000));
}

// A track change heard a second after the player told it, and a stop asked for meanwhile: the
// stop ends the take where it was asked, and the change, heard after it, begins no file.
TEST_F(RecorderTest, AStopBeforeATrackChangeIsHeardEndsTheTakeThere)
{
    config.splitAtTrackChanges = true;
    startWithDialogName(QStringLiteral("rec.wav"));
    blocks(10);
    recorder.trackChanged({QStringLiteral("B"), QString(), QString()}, recorder.capturedPosition(), 1000);
    blocks(3);
    recorder.stop();
    blocks(15);
    recorder.waitForRecorder();
    EXPECT_EQ(files(), QStringList{QStringLiteral("rec.wav")});
    EXPECT_EQ(framesIn(QStringLiteral("rec.wav")), 13 * kFramesPerBlock);
}

// Recording started before the player played: the silence before its first track makes no file.
TEST_F(RecorderTest, TheFirstTrackNamesTheFileBegunInTheSilenceBeforeIt)
{
    config.autoName = true;
    config.splitAtTrackChanges = true;
    config.expression = QStringLiteral("NUM TITLE");
    recorder.start();
    blocks(7, false);
    recorder.trackChanged({QStringLiteral("A"), QString(), QString()});
    blocks(10, true);
    recorder.trackChanged({QStringLiteral("B"), QString(), QString()});
    blocks(5, true);
    recorder.stop();
    block(true);
    recorder.waitForRecorder();
    EXPECT_EQ(files(), (QStringList{QStringLiteral("100 A.wav"), QStringLiteral("101 B.wav")}));
    EXPECT_EQ(framesIn(QStringLiteral("100 A.wav")), 10 * kFramesPerBlock);
    EXPECT_EQ(framesIn(QStringLiteral("101 B.wav")), 5 * kFramesPerBlock);
}

// A tone whose first 300 ms stay below the threshold: the pre-roll keeps its onset, and with no
// pre-roll the file starts at the block that crossed the threshold, as it always did. No silence
// time leaves no post-roll: the file ends at the last loud block.
TEST_F(RecorderTest, VoxPreRollKeepsTheSoftOnsetOfAPassage)
{
    const struct {
        int preRollMs;
        int blocksBeforeTheLoudOnes; // in the file
    } cases[] = {{500, 5}, {200, 2}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preRollMs);
        for (const QString& name : files())
            QFile::remove(path(name));
        config.vox = true;
        config.silenceSeconds = 0;
        config.preRollMs = c.preRollMs;
        config.autoName = true;
        config.expression = QStringLiteral("vox-NUM");
        recorder.start();
        recorder.waitForRecorder();
        blocks(10, false);
        const int onset = nextFrame;
        for (int i = 0; i < 3; ++i)
            softBlock();
        const int firstLoudFrame = nextFrame;
        blocks(20, true);
        blocks(2, false);
        ASSERT_FALSE(recorder.writing());
        recorder.stop();
        block(false);

        ASSERT_EQ(files().size(), 1);
        const DecodedAudio audio = decodeAudioFile(path(files().first()));
        ASSERT_EQ(audio.frames(), (c.blocksBeforeTheLoudOnes + 20) * kFramesPerBlock);
        const int firstFrame = firstLoudFrame - c.blocksBeforeTheLoudOnes * kFramesPerBlock;
        for (int frame = firstFrame; frame < firstLoudFrame; ++frame) {
            const std::int16_t left = audio.samples[2 * static_cast<std::size_t>(frame - firstFrame)];
            const std::int16_t expected = frame < onset ? 0 : static_cast<std::int16_t>(-1 - frame % kSoftBase);
            ASSERT_EQ(left, expected) << "frame " << frame;
        }
        EXPECT_EQ(audio.samples[2 * static_cast<std::size_t>(firstLoudFrame - firstFrame)],
            kThreshold + firstLoudFrame % 30000);
        config.counter = 0;
    }
}

// Passages that follow each other closely, and a passage split by time: every frame is in one
// file only, in order, and the pre-roll holds only what no file holds, the silence left out of
// the last file among it.
TEST_F(RecorderTest, VoxPreRollNeverWritesABlockTwice)
{
    config.vox = true;
    config.silenceSeconds = 0; // the second quiet block closes a passage, with no post-roll
    config.preRollMs = 2000;
    config.autoName = true;
    config.expression = QStringLiteral("vox-NUM");
    config.splitByTime = true;
    config.splitSeconds = 2;
    recorder.start();
    recorder.waitForRecorder();
    std::vector<int> loudPlayed; // the loud frames' numbers
    const int quietBlocks[] = {3, 12, 30, 2};
    int expectedBlocks = 0;
    for (int passage = 0; passage < 4; ++passage) {
        const int loudBlocks = passage == 3 ? 30 : 5; // the last passage is split
        for (int frame = nextFrame; frame < nextFrame + loudBlocks * kFramesPerBlock; ++frame)
            loudPlayed.push_back(frame % 30000);
        blocks(loudBlocks, true);
        for (int i = 0; i < quietBlocks[passage]; ++i)
            softBlock();
        const int preRollBlocks = passage == 0 ? 0 : std::min(quietBlocks[passage - 1], 20);
        expectedBlocks += preRollBlocks + loudBlocks;
    }
    recorder.stop();
    block(false);

    std::vector<int> loudRecorded; // file after file
    std::vector<int> softRecorded;
    std::int64_t frames = 0;
    for (const QString& name : files()) {
        const DecodedAudio audio = decodeAudioFile(path(name));
        frames += audio.frames();
        for (std::size_t i = 0; i < audio.samples.size(); i += 2) {
            if (audio.samples[i] >= kThreshold)
                loudRecorded.push_back(audio.samples[i] - kThreshold);
            else
                softRecorded.push_back(softFrameNumber(audio.samples[i], audio.samples[i + 1]));
        }
    }
    EXPECT_EQ(files().size(), 5) << files().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(frames, std::int64_t{expectedBlocks} * kFramesPerBlock);
    EXPECT_TRUE(loudRecorded == loudPlayed) << loudRecorded.size() << " loud frames recorded, " << loudPlayed.size();
    for (std::size_t i = 1; i < softRecorded.size(); ++i)
        ASSERT_LT(softRecorded[i - 1], softRecorded[i]) << "quiet frame " << i;
}

// 4 s of sound and a pre-roll of 1 s make a passage of 5 s, which the 5 s minimum keeps; its file
// ends with the post-roll of 500 ms.
TEST_F(RecorderTest, VoxPreRollCountsTowardTheShortestTrack)
{
    config.vox = true;
    config.silenceSeconds = 2;
    config.deleteShortTracks = true;
    config.shortestTrackSeconds = 5;
    config.preRollMs = 1000;
    config.expression = QStringLiteral("track-NUM");
    recorder.start();
    recorder.waitForRecorder();
    blocks(10, false);
    blocks(40, true);
    blocks(21, false);
    EXPECT_EQ(files(), QStringList{QStringLiteral("track-100.wav")});
    EXPECT_EQ(framesIn(QStringLiteral("track-100.wav")), 55 * kFramesPerBlock);
}

// 3 s of sound and then a long silence (2 s ends the passage): the file ends with the post-roll of
// that silence, never more than the silence time, in every lossless format; a lossy one may
// round the tail by less than a block.
TEST_F(RecorderTest, VoxPassageEndsWithThePostRollOfItsSilence)
{
    const struct {
        int codec;
        int postRollMs;
        int tailBlocks;
    } cases[] = {{kCodecWav, 500, 5}, {kCodecFlac, 500, 5}, {kCodecOgg, 500, 5}, {kCodecWav, 0, 0},
        {kCodecFlac, 1200, 12}, {kCodecWav, 5000, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "codec " << c.codec << ", post-roll " << c.postRollMs);
        for (const QString& name : files())
            QFile::remove(path(name));
        config.vox = true;
        config.silenceSeconds = 2;
        config.postRollMs = c.postRollMs;
        config.codec = c.codec;
        config.autoName = true;
        config.expression = QStringLiteral("vox-NUM");
        recorder.start();
        recorder.waitForRecorder();
        blocks(5, false);
        blocks(30, true);
        blocks(60, false);
        EXPECT_TRUE(recorder.armed());
        EXPECT_FALSE(recorder.writing());
        ASSERT_EQ(files().size(), 1);
        recorder.stop();
        block(false);

        const DecodedAudio audio = decodeAudioFile(path(files().first()));
        ASSERT_TRUE(audio.opened);
        std::int64_t loud = 0;
        std::int64_t quietAtTheEnd = 0;
        for (std::size_t i = 0; i < audio.samples.size(); i += 2) {
            const bool isLoud = std::abs(audio.samples[i]) >= kThreshold / 2;
            loud += isLoud;
            quietAtTheEnd = isLoud ? 0 : quietAtTheEnd + 1;
        }
        const std::int64_t tailFrames = std::int64_t{c.tailBlocks} * kFramesPerBlock;
        if (c.codec == kCodecOgg) {
            EXPECT_NEAR(static_cast<double>(loud), 30.0 * kFramesPerBlock, kFramesPerBlock);
            EXPECT_NEAR(static_cast<double>(quietAtTheEnd), static_cast<double>(tailFrames), kFramesPerBlock);
        } else {
            EXPECT_EQ(loud, 30 * kFramesPerBlock);
            EXPECT_EQ(quietAtTheEnd, tailFrames);
            EXPECT_EQ(audio.frames(), 30 * kFramesPerBlock + tailFrames);
        }
        config.counter = 0;
    }
}

// A pause shorter than the silence time is part of the passage: the file holds the sound, the
// whole pause in its place, more sound and the post-roll, every frame once and in order.
TEST_F(RecorderTest, VoxPauseShorterThanTheSilenceStaysWhole)
{
    config.vox = true;
    config.silenceSeconds = 2;
    config.expression = QStringLiteral("vox-NUM");
    recorder.start();
    recorder.waitForRecorder();
    blocks(5, false);
    const int first = nextFrame;
    blocks(10, true);
    for (int i = 0; i < 19; ++i)
        softBlock();
    blocks(10, true);
    for (int i = 0; i < 40; ++i)
        softBlock();
    EXPECT_FALSE(recorder.writing());

    ASSERT_EQ(files().size(), 1);
    const DecodedAudio audio = decodeAudioFile(path(files().first()));
    ASSERT_EQ(audio.frames(), (10 + 19 + 10 + 5) * kFramesPerBlock);
    for (std::size_t frame = 0; frame < static_cast<std::size_t>(audio.frames()); ++frame)
        ASSERT_EQ(frameNumber(audio.samples[2 * frame], audio.samples[2 * frame + 1]),
            (first + static_cast<int>(frame)) % 30000)
            << "frame " << frame;
}

// Passages with pauses shorter and longer than the silence time, a pre-roll, splits by time, a
// silence read in a burst after a stall (the clock standing still: it counts as the audio it is)
// and a stop in a silence: every loud frame is in one file, in its place, and nothing is lost
// inside a file or written twice.
TEST_F(RecorderTest, VoxWritesEveryLoudFrameInExactlyOneFile)
{
    config.vox = true;
    config.silenceSeconds = 1;
    config.postRollMs = 300;
    config.preRollMs = 500;
    config.splitByTime = true;
    config.splitSeconds = 3;
    config.autoName = true;
    config.expression = QStringLiteral("vox-NUM");
    recorder.start();
    recorder.waitForRecorder();
    std::vector<int> loudPlayed;
    std::vector<int> pausesPlayed; // the quiet frames that end no passage
    const struct {
        int loudBlocks;
        int quietBlocks;
        bool burst; // the quiet blocks are read at once, the clock standing still
    } passages[] = {{12, 4, false}, {8, 15, false}, {22, 8, false}, {12, 55, true}, {24, 10, false}, {5, 15, false},
        {7, 6, false}}; // within the soft blocks' numbers
    for (const auto& p : passages) {
        for (int frame = nextFrame; frame < nextFrame + p.loudBlocks * kFramesPerBlock; ++frame)
            loudPlayed.push_back(frame % 30000);
        blocks(p.loudBlocks, true);
        const bool pause = p.quietBlocks <= 10 && &p != std::end(passages) - 1; // not the stopped one
        for (int frame = nextFrame; pause && frame < nextFrame + p.quietBlocks * kFramesPerBlock; ++frame)
            pausesPlayed.push_back(frame);
        for (int i = 0; i < p.quietBlocks; ++i) {
            softBlock();
            if (p.burst)
                clock.advanceMs(-100);
        }
    }
    EXPECT_TRUE(recorder.writing()) << "the last pause is shorter than the silence time";
    recorder.stop();
    softBlock();
    EXPECT_FALSE(recorder.writing());

    std::vector<int> loudRecorded;
    std::vector<int> softRecorded;
    const QStringList names = files();
    for (const QString& name : names) {
        const DecodedAudio audio = decodeAudioFile(path(name));
        ASSERT_GT(audio.frames(), 0) << name.toStdString();
        int previous = -1;
        for (std::size_t i = 0; i < audio.samples.size(); i += 2) {
            const std::int16_t left = audio.samples[i];
            const std::int16_t right = audio.samples[i + 1];
            if (left >= kThreshold)
                loudRecorded.push_back(left - kThreshold);
            else
                softRecorded.push_back(softFrameNumber(left, right));
            const int number = frameNumber(left, right);
            if (previous >= 0) {
                ASSERT_EQ(number, (previous + 1) % 30000) << name.toStdString() << " frame " << i / 2;
            }
            previous = number;
        }
    }
    // Three passages that end in silence and the one stopped, with two splits by time.
    EXPECT_EQ(names.size(), 6) << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(loudRecorded == loudPlayed) << loudRecorded.size() << " loud frames recorded, " << loudPlayed.size();
    for (std::size_t i = 1; i < softRecorded.size(); ++i)
        ASSERT_LT(softRecorded[i - 1], softRecorded[i]) << "quiet frame " << i;
    for (const int frame : pausesPlayed)
        ASSERT_TRUE(std::binary_search(softRecorded.begin(), softRecorded.end(), frame)) << "pause frame " << frame;
}

// A stop or a pause while the silence is held: the file keeps what was held, up to the post-roll;
// sound after a pause brings all of it back.
TEST_F(RecorderTest, VoxStopOrPauseInTheSilenceKeepsThePostRoll)
{
    const struct {
        const char* what;
        int quietBlocks;
        bool pause;
        int loudAfterPause;
        int quietBlocksInFile;
    } cases[] = {
        {"stop after 200 ms", 2, false, 0, 2},
        {"stop after 800 ms", 8, false, 0, 5},
        {"stop while paused after 300 ms", 3, true, 0, 3},
        {"stop while paused after 1.5 s", 15, true, 0, 5},
        {"sound after a pause", 15, true, 4, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name : files())
            QFile::remove(path(name));
        config.vox = true;
        config.silenceSeconds = 2;
        config.expression = QStringLiteral("vox-NUM");
        recorder.start();
        recorder.waitForRecorder();
        blocks(10, true);
        blocks(c.quietBlocks, false);
        if (c.pause) {
            recorder.togglePause();
            recorder.waitForRecorder();
        } else {
            recorder.stop();
        }
        blocks(c.pause ? 3 : 1, c.pause); // heard during the pause, or after the stop
        int loudInFile = 10;
        if (c.loudAfterPause > 0) {
            recorder.togglePause();
            recorder.waitForRecorder();
            blocks(c.loudAfterPause, true);
            loudInFile += c.loudAfterPause;
        }
        if (c.pause) {
            recorder.stop();
            recorder.waitForRecorder();
            if (c.loudAfterPause > 0)
                block(false); // after the stop
        }
        EXPECT_EQ(recorder.status(), RecorderStatus::Ready);

        ASSERT_EQ(files().size(), 1);
        const DecodedAudio audio = decodeAudioFile(path(files().first()));
        std::int64_t loud = 0;
        for (std::size_t i = 0; i < audio.samples.size(); i += 2)
            loud += audio.samples[i] >= kThreshold;
        EXPECT_EQ(loud, std::int64_t{loudInFile} * kFramesPerBlock);
        EXPECT_EQ(audio.frames(), std::int64_t{loudInFile + c.quietBlocksInFile} * kFramesPerBlock);
        config.counter = 0;
    }
}

TEST_F(RecorderTest, TimeSplitNamesPartsAfterTheDialogNameAndStartsAgainWithoutSuffix)
{
    config.splitByTime = true;
    config.splitSeconds = 1;
    startWithDialogName(QStringLiteral("rec.wav"));
    blocks(45);
    recorder.stop();
    block(true);

    EXPECT_EQ(files(), (QStringList{"rec.wav", "rec_part1.wav", "rec_part2.wav"}));
    EXPECT_EQ(framesIn(QStringLiteral("rec.wav")), 19 * kFramesPerBlock);
    EXPECT_EQ(framesIn(QStringLiteral("rec_part1.wav")), 20 * kFramesPerBlock);
    EXPECT_EQ(view.dialogsShown, 1);

    block(false); // nothing written: the part count starts again
    startWithDialogName(QStringLiteral("next.wav"));
    EXPECT_EQ(view.dialogsShown, 2);
    blocks(3);
    EXPECT_TRUE(files().contains(QStringLiteral("next.wav")));
}

TEST_F(RecorderTest, SplitOfAScheduledRecordingNeverReusesTheEventsFileName)
{
    config.splitByTime = true;
    config.splitSeconds = 1;
    recorder.setScheduled(true);
    recorder.setBaseName(QStringLiteral("show"));
    recorder.start();
    recorder.waitForRecorder();
    blocks(25);
    recorder.stop();
    block(true);
    EXPECT_EQ(files(), (QStringList{"show.wav", "show_part1.wav"}));
    EXPECT_EQ(framesIn(QStringLiteral("show.wav")), 19 * kFramesPerBlock);
}

TEST_F(RecorderTest, TimeSplitCountsRecordingTimeOnlyNotPauses)
{
    config.splitByTime = true;
    config.splitSeconds = 60;
    startWithDialogName(QStringLiteral("talk.wav"));
    blocks(300);
    recorder.togglePause();
    recorder.waitForRecorder();
    EXPECT_EQ(recorder.status(), RecorderStatus::Paused);
    blocks(200);
    recorder.togglePause();
    recorder.waitForRecorder();
    EXPECT_EQ(recorder.status(), RecorderStatus::Recording);
    blocks(309);
    EXPECT_EQ(files().size(), 1);
    block(true); // 61 whole seconds of recording: this block opens the second part
    EXPECT_EQ(files().size(), 2);
    recorder.stop();
    block(true);
    EXPECT_EQ(framesIn(QStringLiteral("talk.wav")), 609 * kFramesPerBlock);
    EXPECT_EQ(framesIn(QStringLiteral("talk_part1.wav")), kFramesPerBlock);
}

TEST_F(RecorderTest, AutoStopMeasuresFromTheFirstPartOfASplitRecording)
{
    config.splitByTime = true;
    config.splitSeconds = 1;
    config.autoStop = true;
    config.autoStopSeconds = 3;
    startWithDialogName(QStringLiteral("show.wav"));
    blocks(39);
    EXPECT_TRUE(recorder.writing());
    block(true);
    EXPECT_FALSE(recorder.writing());
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);

    std::int64_t frames = 0;
    for (const QString& name : files())
        frames += framesIn(name);
    EXPECT_EQ(frames, 40 * kFramesPerBlock);
}

TEST_F(RecorderTest, AutoStopWhileListeningMeasuresFromTheStartOfListening)
{
    config.vox = true;
    config.autoStop = true;
    config.autoStopSeconds = 3;
    blocks(100, false); // time passes before listening starts
    recorder.start();
    recorder.waitForRecorder();
    blocks(39, false);
    EXPECT_TRUE(recorder.armed());
    block(false);
    EXPECT_FALSE(recorder.armed());
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
}

TEST_F(RecorderTest, StopWhilePausedClosesAtOnceWithNothingFromThePause)
{
    startWithDialogName(QStringLiteral("p.wav"));
    blocks(5);
    recorder.togglePause();
    recorder.waitForRecorder();
    blocks(3);
    recorder.stop();
    recorder.waitForRecorder();
    EXPECT_FALSE(recorder.paused());
    EXPECT_FALSE(recorder.writing());
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
    block(true);
    EXPECT_EQ(framesIn(QStringLiteral("p.wav")), 5 * kFramesPerBlock);
}

TEST_F(RecorderTest, StopWithoutCaptureClosesTheFileAtOnce)
{
    startWithDialogName(QStringLiteral("lost.wav"));
    blocks(3);
    capture.running = false;
    recorder.stop();
    recorder.waitForRecorder();
    EXPECT_FALSE(recorder.writing());
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
    EXPECT_EQ(framesIn(QStringLiteral("lost.wav")), 3 * kFramesPerBlock);
}

TEST_F(RecorderTest, StartIsRefusedWhileTheSourceIsNotActive)
{
    capture.active = false;
    recorder.start();
    EXPECT_TRUE(messages.shown.empty()) << "the message waits until the command has been handled";
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, UserMessages::Icon::Warning);
    EXPECT_EQ(messages.shown[0].text,
        QStringLiteral("Current recording source is not available.\r\n"
                       "Please choose another output in the desktop's sound settings: "
                       "Aurevant records what the default output plays."));
    EXPECT_EQ(view.dialogsShown, 0);
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
    EXPECT_EQ(view.changes, 0);
}

// The dialog suggests what the naming expression would call the file now, past the highest number
// the folder's names carry, and asking takes no number from the counter.
TEST_F(RecorderTest, SaveDialogSuggestsTheExpressionsNameInTheOutputFolder)
{
    config.startNumber = 100;
    config.counter = 7;
    struct Case {
        int codec;
        const char* expression;
        QStringList existing;
        const char* suggested;
    };
    const Case cases[] = {
        {kCodecWav, "rec-NUM", {}, "rec-107.wav"},
        {kCodecWav, "rec-NUM", {"rec-107.wav"}, "rec-108.wav"},
        {kCodecWav, "rec-NUM", {"rec-131.mp3"}, "rec-132.wav"},
        {kCodecOgg, "YY-MM-DD_HH-NN", {"rec-107.wav"}, "2026-Mar-02_10-00.ogg"},
        {kCodecWav, "a/b", {}, "a_b.wav"},
    };
    for (const Case& c : cases) {
        for (const QString& name : c.existing) {
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        config.codec = c.codec;
        config.expression = QLatin1String(c.expression);
        recorder.start(); // cancelled
        recorder.waitForRecorder();
        EXPECT_EQ(view.dialogSuggestedName, QLatin1String(c.suggested)) << c.expression;
        EXPECT_EQ(view.dialogFolder, dir.path());
        EXPECT_EQ(config.counter, 7);
    }
}

TEST_F(RecorderTest, CancelledSaveDialogRestoresTheButtons)
{
    recorder.start();
    recorder.waitForRecorder();
    EXPECT_EQ(view.dialogsShown, 1);
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
    EXPECT_EQ(view.changes, 0);
    EXPECT_FALSE(recorder.facts().takeRuns()) << "Pause off, Play on";
    blocks(3);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(RecorderTest, ExistingFileIsOverwrittenOnlyAfterYes)
{
    QFile existing(path(QStringLiteral("old.wav")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    view.saveAnswers = {path(QStringLiteral("old.wav")), path(QStringLiteral("old.wav"))};
    messages.answers = {false, true};
    recorder.start();
    recorder.waitForRecorder();
    EXPECT_EQ(view.dialogsShown, 2);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("This file already exists. Overwrite?"));
    EXPECT_TRUE(recorder.writing());
}

// The Ogg Vorbis, FLAC and Opus writers put their own extension on a name: the question is about
// the file they write, and everything names that file.
TEST_F(RecorderTest, TheOverwriteQuestionAndTheNamesShownAreThoseOfTheFileWritten)
{
    config.codec = kCodecOgg;
    QFile earlier(path(QStringLiteral("interview.ogg")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier interview");
    earlier.close();
    view.saveAnswers = {path(QStringLiteral("interview.wav"))};
    messages.answers = {false};
    recorder.start();
    recorder.waitForRecorder();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("This file already exists. Overwrite?"));
    EXPECT_FALSE(recorder.writing());
    EXPECT_EQ(QFileInfo(earlier).size(), 20) << "the file was replaced without Yes";

    ASSERT_TRUE(earlier.remove());
    startWithDialogName(QStringLiteral("interview.wav"));
    EXPECT_EQ(recorder.currentFile(), path(QStringLiteral("interview.ogg")));
    EXPECT_EQ(QFileInfo(recorder.currentFile()).fileName(), QStringLiteral("interview.ogg"));
    blocks(2);
    recorder.stop();
    block(true);
    EXPECT_EQ(view.finished, QStringList{path(QStringLiteral("interview.ogg"))});
    EXPECT_EQ(recorder.lastFile(), path(QStringLiteral("interview.ogg")));
}

TEST_F(RecorderTest, WriterThatCannotBeCreatedLeavesTheRecorderReady)
{
    recorder.setWriterFactory([](int, const QString&, const WriterContext&) -> std::unique_ptr<AudioWriter> {
        throw WriterError(QStringLiteral("Can not open file: Permission denied"));
    });
    startWithDialogName(QStringLiteral("x.wav"));
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Can not create audio file."));
    EXPECT_TRUE(messages.shown[0].text.startsWith(
        QStringLiteral("Please open Settings window and check the Output Folder \"%1\".\r\n").arg(dir.path())));
    EXPECT_TRUE(messages.shown[0].text.endsWith(QStringLiteral("Permission denied")));
    EXPECT_FALSE(recorder.writing());
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
    EXPECT_FALSE(recorder.facts().takeRuns()) << "Record on";
    EXPECT_FALSE(recorder.facts().stoppable());
    blocks(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.shown.size(), 1u);
}

// A full disk is simulated with the file size limit: the real writer fails with a real error.
TEST_F(RecorderTest, FailingWriteShowsOneMessageAndLeavesAPlayableFile)
{
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 44 + 3 * kBlockBytes + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    startWithDialogName(QStringLiteral("full.wav"));
    blocks(10);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QCoreApplication::processEvents();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Can not write audio file."));
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("File too large")))
        << messages.shown[0].text.toStdString();
    EXPECT_FALSE(recorder.writing());
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
    EXPECT_EQ(framesIn(QStringLiteral("full.wav")), 3 * kFramesPerBlock);
}

// The capture never hands over more than the largest block; were it to, nothing may be cut.
TEST_F(RecorderTest, BlockLargerThanTheLargestIsWrittenWhole)
{
    startWithDialogName(QStringLiteral("big.wav"));
    constexpr int kFrames = 2 * kMaxPcmBlockBytes / 4 + 1;
    std::vector<std::int16_t> samples(std::size_t{kFrames} * 2);
    for (int i = 0; i < kFrames; ++i) {
        samples[2 * i] = static_cast<std::int16_t>(kThreshold + i % 30000);
        samples[2 * i + 1] = -2000;
    }
    feed(samples.data(), kFrames * 4);
    recorder.stop();
    block(false);

    const DecodedAudio audio = decodeAudioFile(path(QStringLiteral("big.wav")));
    ASSERT_EQ(audio.frames(), kFrames);
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(audio.samples[2 * static_cast<std::size_t>(i)], samples[2 * static_cast<std::size_t>(i)])
            << "frame " << i;
}

TEST_F(RecorderTest, FullWavFileContinuesInTheNextPartWithoutLosingASample)
{
    recorder.setWriterFactory([](int, const QString& file, const WriterContext& context) {
        return std::make_unique<WavWriter>(file, context, 2 * kBlockBytes + 1000);
    });
    startWithDialogName(QStringLiteral("long.wav"));
    blocks(7);
    recorder.stop();
    block(true);

    const QStringList parts{"long.wav", "long_part1.wav", "long_part2.wav", "long_part3.wav"};
    EXPECT_EQ(files(), parts);
    std::vector<std::int16_t> left;
    for (const QString& name : parts) {
        const DecodedAudio audio = decodeAudioFile(path(name));
        for (std::size_t i = 0; i < audio.samples.size(); i += 2)
            left.push_back(audio.samples[i]);
    }
    ASSERT_EQ(left.size(), std::size_t{7 * kFramesPerBlock});
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], kThreshold + static_cast<int>(i) % 30000) << "frame " << i;

    block(false);
    startWithDialogName(QStringLiteral("again.wav"));
    blocks(1);
    EXPECT_TRUE(files().contains(QStringLiteral("again.wav")));
}

TEST_F(RecorderTest, GeneratedNamesStayInTheOutputFolder)
{
    config.autoName = true;
    config.expression = QStringLiteral("../a/b-NUM");
    recorder.start();
    recorder.waitForRecorder();
    blocks(2);
    recorder.stop();
    block(true);

    recorder.setScheduled(true);
    recorder.setBaseName(QStringLiteral("../../evil"));
    recorder.start();
    recorder.waitForRecorder();
    blocks(2);
    recorder.stop();
    block(true);

    // Nor are they hidden: the dots and separators a name would start with go.
    EXPECT_EQ(files(), (QStringList{"a_b-100.wav", "evil.wav"}));
}

// A home folder of the test's own with a Music folder and no XDG user folders file, so that the
// music folder is <home>/Music; the environment comes back at the end of the scope.
class MusicFolderAtHome {
public:
    MusicFolderAtHome() : m_savedHome(qgetenv("HOME")), m_savedConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        QDir().mkpath(music());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    }
    ~MusicFolderAtHome()
    {
        qputenv("HOME", m_savedHome);
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
    }
    QString music() const { return m_home.filePath(QStringLiteral("Music")); }

private:
    QTemporaryDir m_home;
    QByteArray m_savedHome;
    QByteArray m_savedConfig;
};

TEST_F(RecorderTest, MissingOutputFolderRecordsIntoTheMusicFolderKeepsTheSettingAndSaysSoOnce)
{
    const MusicFolderAtHome home;
    const QString music = home.music();

    const QString chosen = dir.filePath(QStringLiteral("gone"));
    config.outputFolder = chosen;
    config.autoName = true;
    config.expression = QStringLiteral("fallback-NUM");
    for (int take = 0; take < 2; ++take) {
        recorder.start();
        recorder.waitForRecorder();
        blocks(2);
        recorder.stop();
        block(true);
    }

    EXPECT_EQ(QDir(music).entryList(QDir::Files), (QStringList{"fallback-100.wav", "fallback-101.wav"}));
    EXPECT_EQ(config.outputFolder, chosen);
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(chosen));
    EXPECT_TRUE(messages.shown[0].text.contains(music));
}

TEST_F(RecorderTest, GeneratedNamesNeverReplaceAnExistingFile)
{
    const auto existing = [&](const QString& name) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    };
    const auto record = [&] {
        recorder.start();
        recorder.waitForRecorder();
        blocks(2);
        recorder.stop();
        block(true);
    };
    existing(QStringLiteral("same.wav"));
    existing(QStringLiteral("n-100.wav"));
    existing(QStringLiteral("n-101.wav"));
    existing(QStringLiteral("show.wav"));
    existing(QStringLiteral("rec_part1.wav"));

    config.autoName = true;
    config.expression = QStringLiteral("same");
    record();
    record();
    config.expression = QStringLiteral("n-NUM");
    record();
    config.autoName = false;
    recorder.setScheduled(true);
    recorder.setBaseName(QStringLiteral("show"));
    record();
    recorder.setScheduled(false);
    config.splitByTime = true;
    config.splitSeconds = 1;
    startWithDialogName(QStringLiteral("rec.wav"));
    blocks(25);
    recorder.stop();
    block(true);

    for (const char* name : {"same.wav", "n-100.wav", "n-101.wav", "show.wav", "rec_part1.wav"}) {
        QFile file(path(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("keep")) << name;
    }
    for (const char* name : {"same (2).wav", "same (3).wav", "n-102.wav", "show (2).wav", "rec_part1 (2).wav"})
        EXPECT_GT(framesIn(QLatin1String(name)), 0) << name;
}

TEST_F(RecorderTest, AFileThatAppearsJustBeforeCreationIsNotReplaced)
{
    // Another program takes the name between the choice and the creation.
    recorder.setWriterFactory([this](int codec, const QString& file, const WriterContext& context) {
        if (file == path(QStringLiteral("race.wav"))) {
            QFile other(file);
            other.open(QIODevice::WriteOnly);
            other.write("other");
        }
        return createWriter(codec, file, context);
    });
    config.autoName = true;
    config.expression = QStringLiteral("race");
    recorder.start();
    recorder.waitForRecorder();
    blocks(2);
    recorder.stop();
    block(true);
    QFile other(path(QStringLiteral("race.wav")));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("other"));
    EXPECT_EQ(framesIn(QStringLiteral("race (2).wav")), 2 * kFramesPerBlock);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RecorderTest, PauseAtStartPausesOnlyTheUsersStartNotTheNextPart)
{
    config.pauseAtStart = true;
    config.splitByTime = true;
    config.splitSeconds = 1;
    startWithDialogName(QStringLiteral("rec.wav"));
    EXPECT_TRUE(recorder.paused());
    recorder.togglePause();
    recorder.waitForRecorder();
    blocks(25);
    EXPECT_FALSE(recorder.paused());
    recorder.stop();
    block(true);
    EXPECT_EQ(framesIn(QStringLiteral("rec.wav")), 19 * kFramesPerBlock);
    EXPECT_EQ(framesIn(QStringLiteral("rec_part1.wav")), 6 * kFramesPerBlock);
}

TEST_F(RecorderTest, AutoStopWhileListeningIgnoresThePassages)
{
    config.vox = true;
    config.silenceSeconds = 1;
    config.autoStop = true;
    config.autoStopSeconds = 5;
    config.autoName = true;
    config.expression = QStringLiteral("vox-NUM");
    recorder.start();
    recorder.waitForRecorder();
    // A one-second passage every 3.5 s for 21 s.
    int stoppedAt = 0;
    for (int i = 1; i <= 210 && stoppedAt == 0; ++i) {
        block((i - 1) % 35 < 10);
        if (!recorder.armed())
            stoppedAt = i;
    }
    EXPECT_EQ(stoppedAt, 60); // the first block more than 5 whole seconds after the start
}

// A stop where the next part would begin: the file ends there, and no part is opened.
TEST_F(RecorderTest, AStopAtASplitEndsTheFileThereAndOpensNoPart)
{
    config.splitByTime = true;
    config.splitSeconds = 1;
    startWithDialogName(QStringLiteral("rec.wav"));
    blocks(19);
    recorder.stop(); // the next block is the one that reaches the split
    recorder.waitForRecorder();
    EXPECT_FALSE(recorder.writing());
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
    blocks(6);
    EXPECT_EQ(files(), QStringList{"rec.wav"});
    EXPECT_EQ(framesIn(QStringLiteral("rec.wav")), 19 * kFramesPerBlock);
}

TEST_F(RecorderTest, VoxSplitWritesEveryBlockOnceAcrossTheParts)
{
    config.vox = true;
    config.splitByTime = true;
    config.splitSeconds = 1;
    config.autoName = true;
    config.expression = QStringLiteral("vox-NUM");
    recorder.start();
    recorder.waitForRecorder();
    blocks(51);
    recorder.stop();
    block(true);

    std::vector<std::int16_t> left;
    for (const QString& name : files()) {
        const DecodedAudio audio = decodeAudioFile(path(name));
        for (std::size_t i = 0; i < audio.samples.size(); i += 2)
            left.push_back(audio.samples[i]);
    }
    ASSERT_EQ(left.size(), std::size_t{51} * kFramesPerBlock) << files().join(QLatin1Char(' ')).toStdString();
    for (std::size_t frame = 0; frame < left.size(); ++frame)
        ASSERT_EQ(left[frame], kThreshold + static_cast<int>(frame) % 30000) << "frame " << frame;
}

// The output folder is removed while a file is written: within a few seconds the take moves into
// the music folder, whole, and the recording goes on there.
TEST_F(RecorderTest, RemovedOutputFolderKeepsTheTakeInTheMusicFolder)
{
    const MusicFolderAtHome home;
    const QString music = home.music();

    for (const int codec : {kCodecWav, kCodecFlac}) {
        SCOPED_TRACE(codec);
        const QString folder = dir.filePath(QStringLiteral("show"));
        QDir().mkpath(folder);
        config.outputFolder = folder;
        config.codec = codec;
        config.autoName = true;
        config.expression = QStringLiteral("take");
        nextFrame = 0;
        messages.shown.clear();
        recorder.start();
        recorder.waitForRecorder();
        blocks(20);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        blocks(50);
        recorder.stop();
        block(true);
        QCoreApplication::processEvents();

        const QString kept = QDir(music).filePath(QStringLiteral("take.") + codecInfo(codec).extension);
        const DecodedAudio audio = decodeAudioFile(kept);
        ASSERT_TRUE(audio.opened);
        ASSERT_EQ(audio.frames(), 70 * kFramesPerBlock);
        for (std::size_t i = 0; i < audio.samples.size(); i += 2)
            ASSERT_EQ(audio.samples[i], kThreshold + static_cast<int>(i / 2) % 30000) << "frame " << i / 2;
        EXPECT_EQ(recorder.lastFile(), kept);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.contains(kept)) << messages.shown[0].text.toStdString();
    }
}

// A folder the program may not write to: the take goes on in the music folder, whole. (Made by
// the writer's refusal: the tests may run as root, whom no permission stops.)
TEST_F(RecorderTest, AnUnwritableOutputFolderGivesWayToTheMusicFolder)
{
    const MusicFolderAtHome home;
    const QString folder = dir.filePath(QStringLiteral("readonly"));
    QDir().mkpath(folder);
    config.outputFolder = folder;
    config.autoName = true;
    config.expression = QStringLiteral("take");
    recorder.setWriterFactory([folder](int codec, const QString& file, const WriterContext& context) {
        if (file.startsWith(folder))
            throw WriterError(QStringLiteral("Permission denied"), EACCES);
        return createWriter(codec, file, context);
    });
    recorder.start();
    recorder.waitForRecorder();
    blocks(20);
    recorder.stop();
    block(true);
    recorder.waitForRecorder();
    QCoreApplication::processEvents();

    const QString kept = QDir(home.music()).filePath(QStringLiteral("take.wav"));
    EXPECT_EQ(decodeAudioFile(kept).frames(), 20 * kFramesPerBlock);
    EXPECT_TRUE(QDir(folder).isEmpty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(folder)) << messages.shown[0].text.toStdString();
}

// A full disk, where the header does not fit or the first audio does not: the take stops with its
// reason and leaves no file behind.
TEST_F(RecorderTest, AFullDiskLeavesNoEmptyFile)
{
    for (const rlim_t room : {rlim_t{0}, rlim_t{44 + 100}}) {
        SCOPED_TRACE(room);
        messages.shown.clear();
        rlimit previous{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = room;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        startWithDialogName(QStringLiteral("full.wav"));
        blocks(3);
        recorder.waitForRecorder();
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        QCoreApplication::processEvents();

        EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
        EXPECT_EQ(files(), QStringList());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("File too large")))
            << messages.shown[0].text.toStdString();
    }
}

// The wall clock is stepped back an hour (NTP, a manual change) during a recording: the split,
// the auto-stop and the VOX silence count the time that really passed.
TEST_F(RecorderTest, DurationsIgnoreAWallClockSteppedBack)
{
    config.splitByTime = true;
    config.splitSeconds = 60;
    config.autoStop = true;
    config.autoStopSeconds = 120;
    startWithDialogName(QStringLiteral("rec.wav"));
    blocks(10);
    clock.set(clock.now().addSecs(-3600));
    blocks(10);
    EXPECT_TRUE(recorder.writing());
    EXPECT_EQ(files(), QStringList{"rec.wav"});
    recorder.stop();
    block(true);

    config.splitByTime = false;
    config.autoStop = false;
    config.vox = true;
    config.silenceSeconds = 2;
    config.autoName = true;
    config.expression = QStringLiteral("vox-NUM");
    recorder.start();
    recorder.waitForRecorder();
    blocks(5); // a passage opens
    block(false); // silence starts
    clock.set(clock.now().addSecs(-3600));
    blocks(5, false);
    EXPECT_TRUE(recorder.writing()) << "half a second of silence ended the passage";
}

TEST_F(RecorderTest, ZeroSampleRateFallsBackTo44100)
{
    recorder.setRecordingFormat(makePcmFormat(0, 2));
    EXPECT_EQ(recorder.recordingFormat().samplesPerSec, 44100u);
    EXPECT_EQ(recorder.recordingFormat().avgBytesPerSec, 44100u * 4);
}

} // namespace

// What came in is kept whether or not a take runs; saving the last seconds while a take is written
// leaves the take whole and writes exactly those seconds, named by the naming expression.
TEST_F(RecorderTest, SavingTheLastSecondsWhileRecordingLeavesTheTakeWhole)
{
    config.expression = QStringLiteral("replay");
    recorder.setReplayMinutes(1);
    recorder.waitForRecorder();
    blocks(30);
    startWithDialogName(QStringLiteral("take.wav"));
    blocks(20);
    std::optional<ReplaySaved> saved;
    recorder.saveReplay(4, [&](const ReplaySaved& result) { saved = result; });
    recorder.waitForRecorder();
    blocks(10);
    for (int waited = 0; !saved && waited < 20000; waited += 10) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    recorder.stop();
    block(true);

    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->saved) << saved->error.toStdString();
    EXPECT_EQ(saved->path, path(QStringLiteral("replay.wav")));
    // The encoder hands over whole FLAC frames: the newest of them end the saved seconds.
    const int encodedFrames =
        50 * kFramesPerBlock / ReplayBuffer::kFramesPerFlacFrame * ReplayBuffer::kFramesPerFlacFrame;
    const struct {
        QString name;
        std::int64_t frames;
        int firstFrame;
    } expected[] = {{QStringLiteral("replay.wav"), 4 * kRate, encodedFrames - 4 * kRate},
        {QStringLiteral("take.wav"), 30 * kFramesPerBlock, 30 * kFramesPerBlock}};
    for (const auto& file : expected) {
        SCOPED_TRACE(file.name.toStdString());
        const DecodedAudio audio = decodeAudioFile(path(file.name));
        ASSERT_EQ(audio.frames(), file.frames);
        for (std::size_t i = 0; i < audio.samples.size(); i += 2)
            ASSERT_EQ(audio.samples[i], kThreshold + (file.firstFrame + static_cast<int>(i / 2)) % 30000)
                << "frame " << i / 2;
    }
    EXPECT_TRUE(messages.shown.empty());
}
