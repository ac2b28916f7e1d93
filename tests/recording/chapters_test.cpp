/*
 * Feeds a recorder blocks of 100 ms and checks where chapters fall by reading back the cue sheet
 * and the length of the WAV file. Expected positions are sums of the blocks fed: ten make one
 * second, 48000 frames. Each test sets its rules in the shared config before it starts a take, and
 * waits for the recorder before it looks at files or facts.
 */
#include "recording/recordingcontroller.h"

#include "settings/config.h"
#include "support/audiofile.h"
#include "support/fakes.h"
#include "support/ringfeed.h"
#include "writers/chapters.h"
#include "writers/codectable.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace aurevant;

namespace aurevant {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Chapter; failed comparisons of chapter lists then print frames and titles.
void PrintTo(const Chapter& chapter, std::ostream* out)
{
    *out << chapter.startFrame << " \"" << chapter.title.toStdString() << "\"";
}
} // namespace aurevant

namespace {

constexpr int kRate = 48000;
constexpr int kFramesPerBlock = kRate / 10;
constexpr std::int16_t kThreshold = 1000;
constexpr std::int64_t kSecond = kRate;

// A recorder fed 100 ms blocks through its ring, loud ones above the VOX threshold, writing WAV
// files, whose chapters stay in the cue sheet beside them.
class ChapterTest : public ::testing::Test {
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
        config.chapters = true;
        recorder.setRecordingFormat(makePcmFormat(kRate, 2));
        recorder.setCaptureState(&capture);
        recorder.waitForRecorder();
    }

    // The clock moves before each block is fed, so the block arrives at the end of the 100 ms it
    // covers. A block is 9600 samples, 19200 bytes; silent ones are all zero and stay below the
    // threshold.
    void blocks(int count, bool loud = true)
    {
        std::vector<std::int16_t> samples(std::size_t{kFramesPerBlock} * 2, loud ? 8000 : 0);
        for (int i = 0; i < count; ++i) {
            clock.advanceMs(100);
            feed(samples.data(), kFramesPerBlock * 4);
        }
    }
    void start(const QString& name)
    {
        // With automatic names off the name comes from the view, so the answer must be queued
        // before the start.
        view.saveAnswers.push_back(dir.filePath(name));
        recorder.start();
        recorder.waitForRecorder();
    }
    // Stops, and hands over a block after the stop, which no file may hold.
    void stop()
    {
        recorder.stop();
        blocks(1);
        recorder.waitForRecorder();
    }
    ChapterList chaptersOf(const QString& name) const { return readCueSheet(cueSheetPath(dir.filePath(name)), kRate); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    std::int64_t framesIn(const QString& name) const { return decodeAudioFile(dir.filePath(name)).frames(); }

    QTemporaryDir dir;
    Config config;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    FakeCaptureState capture;
    // Built from the members above and given a pointer to the capture state, so it is declared
    // after them and destroyed before them; the feed, which needs the recorder, comes last.
    RecordingController recorder{config, view, messages, clock};
    RingFeed feed{recorder};
};

TEST_F(ChapterTest, MarksAndTrackChangesBecomeChaptersOfOneFileKeptBesideItAsTheyCome)
{
    config.splitAtTrackChanges = true;
    recorder.setTrack({QStringLiteral("Opening"), QStringLiteral("Band"), QString()});
    start(QStringLiteral("show.wav"));
    blocks(10);
    recorder.mark(QStringLiteral("Guest"));
    blocks(10);
    recorder.waitForRecorder();
    // Kept beside the file as soon as it is set: a crash from here on loses none.
    EXPECT_EQ(chaptersOf(QStringLiteral("show.wav")),
        (ChapterList{{0, QStringLiteral("Band - Opening")}, {kSecond, QStringLiteral("Guest")}}));
    EXPECT_EQ(recorder.facts().chapterCount, 2);

    // Splitting is on, yet with chapters on as well the change adds a chapter at frame 96000
    // instead of opening a file. Without an artist the chapter's title is the track's title alone.
    recorder.trackChanged({QStringLiteral("Second"), QString(), QString()});
    blocks(10);
    // A mark without a name is numbered among the marks, not the chapters: it is the fourth
    // chapter but the second mark, hence "Mark 2".
    recorder.mark(QString());
    blocks(10);
    stop();

    EXPECT_EQ(files(), (QStringList{QStringLiteral("show.cue"), QStringLiteral("show.wav")}));
    EXPECT_EQ(framesIn(QStringLiteral("show.wav")), 40 * kFramesPerBlock);
    EXPECT_EQ(chaptersOf(QStringLiteral("show.wav")),
        (ChapterList{{0, QStringLiteral("Band - Opening")}, {kSecond, QStringLiteral("Guest")},
            {2 * kSecond, QStringLiteral("Second")}, {3 * kSecond, QStringLiteral("Mark 2")}}));
}

TEST_F(ChapterTest, WithoutChaptersAMarkStartsTheNextFileWithTheNextFrame)
{
    config.chapters = false;
    start(QStringLiteral("talk.wav"));
    blocks(10);
    recorder.mark(QStringLiteral("ignored"));
    blocks(5);
    stop();
    EXPECT_EQ(files(), (QStringList{QStringLiteral("talk.wav"), QStringLiteral("talk_part1.wav")}));
    // The mark came after ten blocks, so the first file ends at frame 48000 and the other five
    // blocks, 24000 frames, go to the next one.
    EXPECT_EQ(framesIn(QStringLiteral("talk.wav")), 10 * kFramesPerBlock);
    EXPECT_EQ(framesIn(QStringLiteral("talk_part1.wav")), 5 * kFramesPerBlock);
}

// Each passage a chapter: the silence between them leaves the file, but for the post-roll.
TEST_F(ChapterTest, VoxPassagesBecomeChaptersOfOneFile)
{
    config.vox = true;
    config.silenceSeconds = 2;
    config.postRollMs = 1000;
    config.chapterPassages = true;
    recorder.start();
    recorder.waitForRecorder();
    blocks(10);
    blocks(30, false);
    blocks(10);
    // 2.1 seconds, just over the silence limit of 2, so the second passage is over before the mark
    // arrives.
    blocks(21, false);
    recorder.mark(QStringLiteral("nothing to mark between passages"));
    recorder.waitForRecorder();
    EXPECT_FALSE(recorder.facts().writing);
    recorder.stop();
    blocks(1, false);
    recorder.waitForRecorder();

    const QStringList written = files();
    ASSERT_EQ(written.size(), 2) << written.join(QLatin1Char(' ')).toStdString();
    const QString wav = written.filter(QStringLiteral(".wav")).value(0);
    EXPECT_TRUE(written.contains(QFileInfo(cueSheetPath(wav)).fileName()));
    // Each passage keeps its 10 loud blocks and 10 of post-roll: 20 + 20 = 40, out of 71 fed
    // before the mark. The second passage therefore starts at block 20, two seconds into the file.
    EXPECT_EQ(framesIn(wav), 40 * kFramesPerBlock);
    EXPECT_EQ(
        chaptersOf(wav), (ChapterList{{0, QStringLiteral("Passage 1")}, {2 * kSecond, QStringLiteral("Passage 2")}}));
}

} // namespace
