#include "recording/recordingcontroller.h"

#include "settings/config.h"
#include "support/audiofile.h"
#include "support/fakes.h"
#include "support/ringfeed.h"
#include "writers/chapters.h"
#include "writers/codectable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
constexpr int kFramesPerBlock = kRate / 10;

struct Tags {
    QString title;
    QString artist;
};

// The title and artist as TagLib reads them from the file.
Tags readTags(const QString& path)
{
    const TagLib::FileRef file(QFile::encodeName(path).constData());
    if (file.isNull() || !file.tag())
        return {QStringLiteral("(unreadable)"), {}};
    return {QString::fromStdWString(file.tag()->title().toWString()),
        QString::fromStdWString(file.tag()->artist().toWString())};
}

// A take begun with loud audio before the player told its track, through the recorder's thread
// and ring, writing by the naming expression "NUM-TITLE-ARTIST" from 100.
class FirstTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config.outputFolder = dir.path();
        config.programFolder = dir.path() + QLatin1Char('/');
        config.autoName = true;
        config.expression = QStringLiteral("NUM-TITLE-ARTIST");
        config.startNumber = 100;
        recorder.setRecordingFormat(makePcmFormat(kRate, 2));
        recorder.setCaptureState(&capture);
        recorder.waitForRecorder();
    }

    void blocks(int count)
    {
        std::vector<std::int16_t> samples(std::size_t{kFramesPerBlock} * 2);
        for (int i = 0; i < count; ++i) {
            clock.advanceMs(100);
            for (std::size_t s = 0; s < samples.size(); ++s)
                samples[s] = static_cast<std::int16_t>(std::rand() % 16000 - 8000);
            feed(samples.data(), kFramesPerBlock * 4);
        }
    }
    // One second of loud audio, then "A" by "B" for two seconds, then "C" by "D" for one, stopped.
    void recordTwoTracks()
    {
        recorder.setTrack({});
        recorder.start();
        recorder.waitForRecorder();
        blocks(10);
        recorder.trackChanged({QStringLiteral("A"), QStringLiteral("B"), QString()});
        blocks(20);
        recorder.trackChanged({QStringLiteral("C"), QStringLiteral("D"), QString()});
        blocks(10);
        recorder.stop();
        blocks(1);
        recorder.waitForRecorder();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    std::int64_t framesIn(const QString& name) const { return decodeAudioFile(path(name)).frames(); }

    QTemporaryDir dir;
    Config config;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    FakeCaptureState capture;
    RecordingController recorder{config, view, messages, clock};
    RingFeed feed{recorder};
};

struct CodecCase {
    int codec;
    const char* extension;
};

void PrintTo(const CodecCase& c, std::ostream* out)
{
    *out << c.extension;
}

class FirstTrackCodecTest : public FirstTrackTest, public testing::WithParamInterface<CodecCase> { };

TEST_P(FirstTrackCodecTest, TheFirstTrackNamesAndTagsAFileBegunWithAudioBeforeIt)
{
    config.codec = GetParam().codec;
    const QString ext = QLatin1String(GetParam().extension);
    recordTwoTracks();

    const QString name = QStringLiteral("100-A-B.") + ext;
    EXPECT_EQ(files(), QStringList{name});
    // The window, the bus and the browser hear of the file by its new name.
    EXPECT_EQ(view.finished, QStringList{path(name)});
    EXPECT_EQ(recorder.facts().currentFile, path(name));
    EXPECT_EQ(recorder.lastFile(), path(name));
    const Tags tags = readTags(path(name));
    EXPECT_EQ(tags.title, QStringLiteral("A"));
    EXPECT_EQ(tags.artist, QStringLiteral("B"));
    // All four seconds, give or take an encoder's frame.
    EXPECT_NEAR(static_cast<double>(framesIn(name)), 40.0 * kFramesPerBlock, 2048.0);
}

// Split at track changes, the audio before the first track is a file of its own that stays
// untitled; the track's file is named and tagged from its start.
TEST_P(FirstTrackCodecTest, SplitAtTheTrackTheFileBeforeItStaysUntitled)
{
    config.codec = GetParam().codec;
    config.splitAtTrackChanges = true;
    const QString ext = QLatin1String(GetParam().extension);
    recordTwoTracks();

    const QString untitled = QStringLiteral("100.") + ext;
    const QString first = QStringLiteral("101-A-B.") + ext;
    const QString second = QStringLiteral("102-C-D.") + ext;
    EXPECT_EQ(files(), (QStringList{untitled, first, second}));
    const Tags none = readTags(path(untitled));
    EXPECT_TRUE(none.title.isEmpty()) << none.title.toStdString();
    EXPECT_TRUE(none.artist.isEmpty()) << none.artist.toStdString();
    EXPECT_EQ(readTags(path(first)).title, QStringLiteral("A"));
    EXPECT_EQ(readTags(path(second)).artist, QStringLiteral("D"));
    EXPECT_NEAR(static_cast<double>(framesIn(untitled)), 10.0 * kFramesPerBlock, 2048.0);
    EXPECT_NEAR(static_cast<double>(framesIn(first)), 20.0 * kFramesPerBlock, 2048.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FirstTrackCodecTest,
    testing::Values(CodecCase{kCodecMp3, "mp3"}, CodecCase{kCodecOgg, "ogg"}, CodecCase{kCodecFlac, "flac"},
        CodecCase{kCodecOpus, "opus"}),
    [](const testing::TestParamInfo<CodecCase>& testCase) { return std::string(testCase.param.extension); });

// With chapters the track changes stay in one file, which the first track names; its cue sheet
// goes along with it.
TEST_F(FirstTrackTest, WithChaptersTheCueSheetMovesWithTheFile)
{
    config.codec = kCodecWav;
    config.chapters = true;
    config.splitAtTrackChanges = true;
    recordTwoTracks();

    EXPECT_EQ(files(), (QStringList{QStringLiteral("100-A-B.cue"), QStringLiteral("100-A-B.wav")}));
    EXPECT_EQ(view.finished, QStringList{path(QStringLiteral("100-A-B.wav"))});
    EXPECT_EQ(readCueSheet(path(QStringLiteral("100-A-B.cue")), kRate),
        (ChapterList{{0, QStringLiteral("Start")}, {10 * kFramesPerBlock, QStringLiteral("B - A")},
            {30 * kFramesPerBlock, QStringLiteral("D - C")}}));
    EXPECT_EQ(framesIn(QStringLiteral("100-A-B.wav")), 40 * kFramesPerBlock);
}

// A name another file has gets the next free one; a cue sheet that cannot follow keeps the file
// under its old name beside it: nothing is lost or replaced.
TEST_F(FirstTrackTest, ATakenNameIsNeverReplaced)
{
    config.codec = kCodecWav;
    config.expression = QStringLiteral("TITLE");
    const auto putFile = [this](const QString& name) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone else's");
    };
    putFile(QStringLiteral("A.wav"));
    recordTwoTracks();
    const QStringList afterFirst = files();
    EXPECT_TRUE(afterFirst.contains(QStringLiteral("A (2).wav"))) << afterFirst.join(u' ').toStdString();
    EXPECT_EQ(afterFirst.size(), 2) << afterFirst.join(u' ').toStdString();
    EXPECT_EQ(framesIn(QStringLiteral("A (2).wav")), 40 * kFramesPerBlock);

    for (const QString& name : afterFirst)
        QFile::remove(path(name));
    config.chapters = true;
    config.splitAtTrackChanges = true;
    putFile(QStringLiteral("A.cue"));
    recordTwoTracks();
    const QStringList afterSecond = files();
    ASSERT_EQ(afterSecond.size(), 3) << afterSecond.join(u' ').toStdString();
    const QString wav = afterSecond.filter(QStringLiteral(".wav")).value(0);
    EXPECT_NE(wav, QStringLiteral("A.wav"));
    EXPECT_TRUE(afterSecond.contains(QFileInfo(cueSheetPath(wav)).fileName()));
    EXPECT_EQ(view.finished.last(), path(wav));
    EXPECT_EQ(framesIn(wav), 40 * kFramesPerBlock);
    QFile other(path(QStringLiteral("A.cue")));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("someone else's"));
}

// An expression without TITLE and ARTIST keeps the name; the file is tagged all the same.
TEST_F(FirstTrackTest, AnExpressionWithoutTheTrackKeepsTheNameAndTakesTheTags)
{
    config.codec = kCodecFlac;
    config.expression = QStringLiteral("take NUM");
    recordTwoTracks();
    EXPECT_EQ(files(), QStringList{QStringLiteral("take 100.flac")});
    const Tags tags = readTags(path(QStringLiteral("take 100.flac")));
    EXPECT_EQ(tags.title, QStringLiteral("A"));
    EXPECT_EQ(tags.artist, QStringLiteral("B"));
}

} // namespace
