/*
 * Checks reading, saving and removing of audio tags on real encoded files in temporary
 * directories. The parameterized tests run once per codec: a short tone is encoded, its tag is
 * changed with saveChangedTag or removeTags, and the result is read back with readTag and often
 * with tagsByTool, so that a mistake shared by the program's reader and writer still shows.
 * saveChangedTag takes the tag as shown and the tag as edited, and only the difference between the
 * two is expected to reach the file. Other tests prepare a file directly with TagLib, or call the
 * text and number helpers without a file.
 */
#include "browser/audiotag.h"
#include "browser/browsertestsupport.h"
#include "writers/codectable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// The ñ in the title makes the round trip fail if the encoding is lost on the way. Track and year
// are plain positive numbers, since anything else is saved as none.
AudioTag eightFields()
{
    AudioTag tag;
    tag.title = QStringLiteral("Night Drive ñ");
    tag.artist = QStringLiteral("The Loopbacks");
    tag.album = QStringLiteral("What You Hear");
    tag.track = QStringLiteral("7");
    tag.year = QStringLiteral("2026");
    tag.genre = QStringLiteral("Ambient");
    tag.comment = QStringLiteral("Recorded from the radio");
    tag.copyright = QStringLiteral("(c) 2026 Velmora");
    return tag;
}

// Each test runs on a real file of one of the five formats, written by the program's writer.
class AudioTagTest : public testing::TestWithParam<int> {
protected:
    // GoogleTest skips the test body after a fatal failure here, so the tests can rely on path
    // naming an existing file.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("take.") + codecInfo(GetParam()).extension);
        makeRecording(path, GetParam(), 2.0);
        ASSERT_TRUE(QFile::exists(path));
    }

    // Removes the folder with the recording when the fixture ends. Each test has its own fixture
    // and so starts from an untouched file.
    QTemporaryDir dir;
    QString path;
};

// GoogleTest allows only letters, digits and underscores in these names and wants each to be
// unique. The extension comes without its dot, which SetUp adds itself.
std::string codecName(const testing::TestParamInfo<int>& info)
{
    return codecInfo(info.param).extension.toStdString();
}

TEST_P(AudioTagTest, EightFieldsRoundTripAndAnotherReaderSeesThem)
{
    const AudioTag before = readTag(path);
    EXPECT_EQ(before.length, 2);
    // With an empty tag as the shown state, all eight fields differ and each one is written.
    ASSERT_TRUE(saveChangedTag(path, AudioTag(), eightFields()));

    const AudioTag after = readTag(path);
    for (int field = 0; field < AudioTag::kEditedFields; ++field)
        EXPECT_EQ(after.field(field), eightFields().field(field)) << "field " << field;
    EXPECT_EQ(after.length, before.length);

    // For WAV this is the RIFF reader of the test support, for the other formats an external
    // program.
    const QMap<QString, QString> tool = tagsByTool(path);
    // The list of keys in the message tells a missing title from one stored under another name.
    EXPECT_EQ(tool.value(QStringLiteral("TITLE")), eightFields().title) << tool.keys().join(',').toStdString();
    EXPECT_EQ(tool.value(QStringLiteral("ARTIST")), eightFields().artist);
    EXPECT_EQ(tool.value(QStringLiteral("COPYRIGHT")), eightFields().copyright);
}

// A number the file does not have reads as nothing, never as "0".
TEST_P(AudioTagTest, MalformedOrNegativeTrackIsSavedAsNone)
{
    // Comparing with QString() accepts a null and an empty string alike.
    const AudioTag fresh = readTag(path);
    EXPECT_EQ(fresh.track, QString());
    EXPECT_EQ(fresh.year, QString());
    for (const char* typed : {"abc", "-3", "0"}) {
        // Read again in each round, because the shown tag must match the file as the round before
        // left it.
        AudioTag shown = readTag(path);
        AudioTag edited = shown;
        edited.track = QString::fromLatin1(typed);
        edited.year = QString::fromLatin1(typed);
        // In the first round the title changes too. In the later rounds it is "t" already, so
        // track and year are the only differences.
        edited.title = QStringLiteral("t");
        ASSERT_TRUE(saveChangedTag(path, shown, edited));
        EXPECT_EQ(readTag(path).track, QString()) << typed;
        EXPECT_EQ(readTag(path).year, QString()) << typed;
    }
}

TEST_P(AudioTagTest, RemovingTheTagKeepsTheAudio)
{
    ASSERT_TRUE(saveChangedTag(path, AudioTag(), eightFields()));
    // Measured while the tag is still there, so the comparison below sets the tagged file against
    // the stripped one.
    const int length = readTag(path).length;
    ASSERT_TRUE(removeTags(path));
    const AudioTag after = readTag(path);
    EXPECT_TRUE(after.title.isEmpty());
    EXPECT_TRUE(after.artist.isEmpty());
    EXPECT_TRUE(after.copyright.isEmpty());
    EXPECT_EQ(after.length, length);
    // A second kind of tag left in the file could escape readTag, but the other reader would list
    // its title.
    EXPECT_FALSE(tagsByTool(path).contains(QStringLiteral("TITLE")));
}

TEST_P(AudioTagTest, RemovingFromAFileThatIsGoneFails)
{
    QFile::remove(path);
    EXPECT_FALSE(removeTags(path));
    EXPECT_FALSE(saveChangedTag(path, AudioTag(), eightFields()));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioTagTest, testing::Values(kCodecMp3, kCodecOgg, kCodecWav, kCodecFlac, kCodecOpus), codecName);

// Long comments, "7/12" and full dates in Vorbis comments are kept when the user changes only the title.
class UntouchedFieldsTest : public testing::TestWithParam<int> { };

TEST_P(UntouchedFieldsTest, OnlyChangedFieldsAreWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.") + codecInfo(GetParam()).extension);
    makeRecording(path, GetParam(), 1.0);
    // Longer than the 250 characters kept in the box below, so writing the box back would visibly
    // cut the comment.
    const QString longComment = QString(400, QLatin1Char('c'));
    {
        // The inner scope closes TagLib's file before readTag and saveChangedTag open the same
        // path.
        TagLib::FileRef ref(QFile::encodeName(path).constData());
        TagLib::PropertyMap properties;
        // tagNumber gives 0 for "7/12", and a year alone would drop month and day from the date.
        // Both values survive only if unchanged fields are not rewritten.
        properties.replace("TRACKNUMBER", TagLib::StringList("7/12"));
        properties.replace("DATE", TagLib::StringList("2026-03-02"));
        properties.replace("COMMENT", TagLib::StringList(TagLib::String(longComment.toStdString())));
        // This changes the tag in memory only; save() writes it to the file.
        ref.file()->setProperties(properties);
        ASSERT_TRUE(ref.save());
    }
    AudioTag shown = readTag(path);
    shown.comment = shown.comment.left(250); // as the tag page's box holds it
    // Taken from the shortened copy, so both comments are equal and count as unchanged although
    // the file holds 400 characters.
    AudioTag edited = shown;
    edited.title = QStringLiteral("Only the title");
    ASSERT_TRUE(saveChangedTag(path, shown, edited));

    const QMap<QString, QString> tool = tagsByTool(path);
    EXPECT_EQ(tool.value(QStringLiteral("TITLE")), edited.title);
    EXPECT_EQ(tool.value(QStringLiteral("TRACKNUMBER")), QStringLiteral("7/12"));
    EXPECT_EQ(tool.value(QStringLiteral("DATE")), QStringLiteral("2026-03-02"));
    EXPECT_EQ(tool.value(QStringLiteral("COMMENT")), longComment);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, UntouchedFieldsTest, testing::Values(kCodecMp3, kCodecOgg, kCodecFlac, kCodecOpus), codecName);

TEST(AudioTagTypes, AnMp3KeepsItsKindsOfTag)
{
    QTemporaryDir dir;
    const QString onlyV1 = dir.filePath(QStringLiteral("v1.mp3"));
    const QString v23 = dir.filePath(QStringLiteral("v23.mp3"));
    makeRecording(onlyV1, kCodecMp3, 1.0);
    makeRecording(v23, kCodecMp3, 1.0);
    {
        TagLib::MPEG::File file(QFile::encodeName(onlyV1).constData());
        // The argument true creates the tag when the file has none, so the pointer can be used at
        // once.
        file.ID3v1Tag(true)->setTitle("old");
        // StripOthers leaves ID3v1 as the only tag, whatever the recording had before.
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripOthers));
    }
    {
        TagLib::MPEG::File file(QFile::encodeName(v23).constData());
        file.ID3v2Tag(true)->setTitle("old");
        // The version is given because TagLib writes ID3v2.4 by default, and the test needs a 2.3
        // tag to see that saving does not raise it.
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3));
    }
    for (const QString& path : {onlyV1, v23}) {
        AudioTag shown = readTag(path);
        AudioTag edited = shown;
        edited.title = QStringLiteral("new");
        ASSERT_TRUE(saveChangedTag(path, shown, edited));
        EXPECT_EQ(readTag(path).title, QStringLiteral("new"));
    }
    TagLib::MPEG::File first(QFile::encodeName(onlyV1).constData());
    EXPECT_TRUE(first.hasID3v1Tag());
    EXPECT_FALSE(first.hasID3v2Tag());
    TagLib::MPEG::File second(QFile::encodeName(v23).constData());
    // Fatal on purpose: the version check below goes through ID3v2Tag(), which may be null when
    // the file has no such tag.
    ASSERT_TRUE(second.hasID3v2Tag());
    EXPECT_FALSE(second.hasID3v1Tag());
    EXPECT_EQ(second.ID3v2Tag()->header()->majorVersion(), 3u);
}

TEST(AudioTagTypes, AWavWithAnInfoChunkKeepsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("info.wav"));
    makeRecording(path, kCodecWav, 1.0);
    {
        TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
        file.InfoTag()->setTitle("old");
        // Leaves the INFO chunk alone in the file. Saving through the program must then update it
        // without adding an ID3v2 tag.
        ASSERT_TRUE(file.save(TagLib::RIFF::WAV::File::Info, TagLib::File::StripOthers));
    }
    AudioTag shown = readTag(path);
    EXPECT_EQ(shown.title, QStringLiteral("old"));
    AudioTag edited = shown;
    edited.title = QStringLiteral("new");
    ASSERT_TRUE(saveChangedTag(path, shown, edited));
    EXPECT_EQ(tagsByTool(path).value(QStringLiteral("TITLE")), QStringLiteral("new"));
    TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
    EXPECT_TRUE(file.hasInfoTag());
    EXPECT_FALSE(file.hasID3v2Tag());
}

TEST(AudioTagRead, CopyrightBpmAndKeyComeFromTheNamedItems)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.flac"));
    makeRecording(path, kCodecFlac, 1.0);
    {
        TagLib::FileRef ref(QFile::encodeName(path).constData());
        TagLib::PropertyMap properties;
        // TagLib's basic tag interface has no field for these three, so they are set as named
        // properties.
        properties.replace("COPYRIGHT", TagLib::StringList("mine"));
        properties.replace("BPM", TagLib::StringList("120"));
        properties.replace("INITIALKEY", TagLib::StringList("Am"));
        ref.file()->setProperties(properties);
        ASSERT_TRUE(ref.save());
    }
    const AudioTag tag = readTag(path);
    EXPECT_EQ(tag.copyright, QStringLiteral("mine"));
    EXPECT_EQ(tag.bpm, QStringLiteral("120"));
    EXPECT_EQ(tag.key, QStringLiteral("Am"));
}

TEST(AudioTagRead, AFileThatIsNotAudioReadsEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fake.mp3"));
    // A run of the letter x holds no MPEG frame sync, so neither tag nor playing time can be found
    // despite the extension.
    makeFile(path, 5000);
    const AudioTag tag = readTag(path);
    EXPECT_TRUE(tag.title.isEmpty());
    EXPECT_EQ(tag.length, 0);
}

TEST(SafeTagText, ControlCharactersBecomeSpacesAndLongTextsAreCut)
{
    // The literal is split because a hex escape takes in all hex digits that follow, and the
    // letter c would become part of \x01.
    EXPECT_EQ(safeTagText(QStringLiteral("a\nb\x01"
                                         "c\td"),
                  100),
        QStringLiteral("a b c d"));
    // U+202E is the right-to-left override, which would show the rest of the text reversed. It
    // becomes a space like the control characters.
    EXPECT_EQ(safeTagText(QStringLiteral("evil") + QChar(0x202e) + QStringLiteral("3pm.exe"), 100),
        QStringLiteral("evil 3pm.exe"));
    EXPECT_EQ(safeTagText(QString(300, QLatin1Char('x')), 255).size(), 255);
    // Half a surrogate pair is not kept.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    // The clef takes two UTF-16 units, so the text has four and a limit of 3 falls inside the
    // pair. The result is cut back to two.
    EXPECT_EQ(safeTagText(QStringLiteral("ab") + clef, 3), QStringLiteral("ab"));
}

TEST(TagNumber, OnlyPositiveWholeNumbersCount)
{
    // Spaces around a number are accepted. The result 0 stands for no number, so "0" reads the
    // same as "abc" or an empty text.
    const std::pair<const char*, unsigned> cases[] = {
        {"7", 7}, {" 12 ", 12}, {"abc", 0}, {"-3", 0}, {"", 0}, {"0", 0}, {"7/12", 0}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(tagNumber(QString::fromLatin1(text)), expected) << text;
}

} // namespace
