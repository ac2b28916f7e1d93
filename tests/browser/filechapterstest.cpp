/*
 * Checks that chapters written in several ways read back as one list of starts and titles, and
 * that chapter times parse to milliseconds. A table of cases drives one parameterised test: each
 * case builds a six-second take in its own temporary directory, with the chapters inside the file
 * or in a cue sheet beside it, and compares what is read with kChapters. The same three chapters
 * are spelled out again as ffmpeg metadata, cue sheet text and comment items, so a change to one
 * must be made in all. Plain tests cover files without chapters and malformed times.
 */
#include "browser/filechapters.h"
#include "browser/browsertestsupport.h"
#include "writers/audiowriter.h"
#include "writers/chapters.h"
#include "writers/codectable.h"
#include "writers/writertestsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string_view>

using namespace aurevant;

namespace aurevant {
// Must stand in the namespace of FileChapter, where GoogleTest finds it by argument-dependent
// lookup; a failed comparison then prints 1200 "Zweiter Teil é" rather than raw bytes.
void PrintTo(const FileChapter& chapter, std::ostream* out)
{
    *out << chapter.startMs << " \"" << chapter.title.toStdString() << "\"";
}
} // namespace aurevant

namespace {

// Starts a cue sheet can hold exactly (whole frames of 1/75 s). ffmpeg 5.1 writes the seconds of
// a Vorbis comment chapter rounded to the nearest, so every start here has less than half a second.
const FileChapterList kChapters = {
    {0, QStringLiteral("Intro")}, {1200, QStringLiteral("Zweiter Teil é")}, {4400, QString()}};

// kChapters for ffmpeg: with a time base of 1/1000 the START values are the milliseconds
// themselves, and each END is the next START. The last END, 6000, is the length of the take.
const char* const kFfmetadata = ";FFMETADATA1\n"
                                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1200\ntitle=Intro\n"
                                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1200\nEND=4400\ntitle=Zweiter Teil é\n"
                                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4400\nEND=6000\ntitle=\n";

// kChapters as cue times of minutes, seconds and frames of 1/75 s: 00:01:15 is 1 s + 15/75 s =
// 1200 ms, and 00:04:30 is 4 s + 30/75 s = 4400 ms. The third track has no TITLE line, which must
// read as an empty title.
const char* const kCueSheet = "FILE \"take.wav\" WAVE\r\n"
                              "  TRACK 01 AUDIO\r\n    TITLE \"Intro\"\r\n    INDEX 01 00:00:00\r\n"
                              "  TRACK 02 AUDIO\r\n    TITLE \"Zweiter Teil é\"\r\n    INDEX 01 00:01:15\r\n"
                              "  TRACK 03 AUDIO\r\n    INDEX 01 00:04:30\r\n";

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A failed assertion leaves only this helper, not its caller; the test is marked failed but
    // goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Who puts the chapters where; make() turns each value into a take on disk, and the expected list
// is the same for all of them.
enum class Maker {
    Ffmpeg, // ffmpeg with -map_chapters: ID3v2 CHAP and CTOC, or CHAPTER000... in Opus's comment
    // our writer's file, CHAPTER001... added by metaflac or vorbiscomment (ffmpeg 5.1 writes no
    // chapters into Ogg Vorbis or FLAC)
    CommentTool,
    OurWriter, // the chapters our writer keeps in the file it finishes
    CueSheet, // our writer's file without chapters, the cue sheet beside it
    FfmpegAndOtherCueSheet, // the file's own chapters beside a cue sheet of others
};

// One row of the table: the name becomes part of the test's name, the extension picks the codec
// and the file name, and the maker picks the branch of make().
struct ChapterCase {
    const char* name;
    const char* extension;
    Maker maker;
};

void PrintTo(const ChapterCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadChaptersTest : public testing::TestWithParam<ChapterCase> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // A six-second take of `extension` holding kChapters (or with them beside it) as the case says.
    QString make(const ChapterCase& c)
    {
        const QString source = path(QStringLiteral("source.wav"));
        const QString target = path(QStringLiteral("take.") + QLatin1String(c.extension));
        // Shared by two cases: records a WAV source, then has ffmpeg encode it to the target.
        // Inputs count from 0, so the two "1" arguments take the metadata and the chapters from
        // meta.txt and not from the source.
        const auto ffmpeg = [&] {
            makeRecording(source, kCodecWav, 6.0);
            writeText(path(QStringLiteral("meta.txt")), kFfmetadata);
            const ToolResult result = runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), source,
                    QStringLiteral("-i"), path(QStringLiteral("meta.txt")), QStringLiteral("-map_metadata"),
                    QStringLiteral("1"), QStringLiteral("-map_chapters"), QStringLiteral("1"), target});
            EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        };
        switch (c.maker) {
        case Maker::Ffmpeg:
            ffmpeg();
            break;
        case Maker::CommentTool: {
            // The comment items are added to a finished file, so the take must be complete before
            // the tool runs.
            makeRecording(target, codecForExtension(c.extension), 6.0);
            const QStringList items = {QStringLiteral("CHAPTER001=00:00:00.000"),
                QStringLiteral("CHAPTER001NAME=Intro"), QStringLiteral("CHAPTER002=00:00:01.200"),
                QStringLiteral("CHAPTER002NAME=Zweiter Teil é"), QStringLiteral("CHAPTER003=00:00:04.400"),
                QStringLiteral("CHAPTER003NAME=")};
            // Comparing with a string_view compares the characters; two const char pointers would
            // compare addresses.
            const bool flac = c.extension == std::string_view("flac");
            QStringList arguments;
            // vorbiscomment replaces the existing comments unless it is told to append.
            if (!flac)
                arguments << QStringLiteral("-a");
            // The tools differ in form: metaflac takes --set-tag=NAME=value as one argument,
            // vorbiscomment takes -t and the item as two. Both get the file name last.
            for (const QString& item : items) {
                if (flac)
                    arguments << QStringLiteral("--set-tag=") + item;
                else
                    arguments << QStringLiteral("-t") << item;
            }
            const ToolResult result =
                runTool(flac ? QStringLiteral("metaflac") : QStringLiteral("vorbiscomment"), arguments << target);
            EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
            break;
        }
        case Maker::OurWriter: {
            constexpr std::uint32_t kRate = 44100;
            WriterContext context = contextFor(kRate);
            // Set before the writer is created, since the context is handed over at creation.
            context.chapters = true;
            const std::unique_ptr<AudioWriter> writer = createWriter(codecForExtension(c.extension), target, context);
            feed(*writer, stereoTone(kRate, 6.0, 440.0, 660.0, 0.3), kRate);
            ChapterList chapters;
            // The writer counts starts in sample frames, not milliseconds: 1200 ms × 44100 / 1000
            // = 52920 and 4400 ms gives 194040, both whole, so nothing is lost on the way back.
            for (const FileChapter& chapter : kChapters)
                chapters.push_back({chapter.startMs * kRate / 1000, chapter.title});
            // The chapters go in after the audio and before finish(); whether they were stored is
            // asked once the file is finished.
            writer->setChapters(chapters);
            writer->finish();
            EXPECT_TRUE(writer->chaptersStored());
            break;
        }
        case Maker::CueSheet:
            makeRecording(target, codecForExtension(c.extension), 6.0);
            writeText(path(QStringLiteral("take.cue")), kCueSheet);
            break;
        case Maker::FfmpegAndOtherCueSheet:
            ffmpeg();
            // One chapter called "Stale" at 2 s. If the cue sheet won over the file's own
            // chapters, or were merged with them, the list would differ from kChapters.
            writeText(path(QStringLiteral("take.cue")),
                "FILE \"take.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    TITLE \"Stale\"\r\n    INDEX 01 00:02:00\r\n");
            break;
        }
        return target;
    }
    static int codecForExtension(const char* extension)
    {
        // The first codec whose table entry has this extension wins. An unknown extension records
        // a failure and yields 0, so that the caller still gets a valid index.
        for (int codec = 0; codec < kCodecCount; ++codec) {
            if (codecInfo(codec).extension == QLatin1String(extension))
                return codec;
        }
        ADD_FAILURE() << extension;
        return 0;
    }

    QTemporaryDir dir;
};

TEST_P(ReadChaptersTest, GivesTheStartsAndTitlesTheFileHolds)
{
    const QString take = make(GetParam());
    // Stops here when make() produced nothing; otherwise a missing file would show up as a
    // puzzling empty chapter list.
    ASSERT_TRUE(QFile::exists(take));
    EXPECT_EQ(readChapters(take), kChapters);
}

const ChapterCase kCases[] = {
    {"Mp3Chap", "mp3", Maker::Ffmpeg},
    {"OggVorbisComment", "ogg", Maker::CommentTool},
    {"OpusComment", "opus", Maker::Ffmpeg},
    {"FlacComment", "flac", Maker::CommentTool},
    {"Mp3OurWriter", "mp3", Maker::OurWriter},
    {"OggOurWriter", "ogg", Maker::OurWriter},
    {"OpusOurWriter", "opus", Maker::OurWriter},
    {"FlacOurWriter", "flac", Maker::OurWriter},
    {"WavCueSheet", "wav", Maker::CueSheet},
    {"CrashedMp3CueSheet", "mp3", Maker::CueSheet},
    {"CrashedOggCueSheet", "ogg", Maker::CueSheet},
    {"Mp3OwnChaptersBeforeCueSheet", "mp3", Maker::FfmpegAndOtherCueSheet},
};
// GoogleTest wants names that are unique and made of letters, digits and underscores, so a new row
// in kCases must keep to that.
std::string caseName(const testing::TestParamInfo<ChapterCase>& info)
{
    return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Formats, ReadChaptersTest, testing::ValuesIn(kCases), caseName);

TEST(ReadChapters, AFileWithoutChaptersOrCueSheetHasNone)
{
    QTemporaryDir dir;
    for (const int codec : {kCodecWav, kCodecMp3, kCodecFlac}) {
        const QString take = dir.filePath(QStringLiteral("plain.") + codecInfo(codec).extension);
        makeRecording(take, codec, 0.5);
        EXPECT_TRUE(readChapters(take).empty()) << take.toStdString();
    }
    // A file that does not exist gives an empty list too, not an error.
    EXPECT_TRUE(readChapters(dir.filePath(QStringLiteral("missing.mp3"))).empty());
}

TEST(ParseChapterTime, ReadsHoursMinutesSecondsAndAnyFraction)
{
    // 01:02:03.456 is 3723 s and 456 ms, so 3723456. Hours have no upper limit, while 60 minutes
    // or 60 seconds are refused. Digits after the third of the fraction are cut, not rounded:
    // 5.1239 gives 5123. Spaces around the time are allowed; anything malformed, such as a point
    // without digits or a comma for the point, gives -1.
    const struct {
        const char* text;
        std::int64_t ms;
    } cases[] = {
        {"00:00:00.000", 0},
        {"01:02:03.456", 3723456},
        {"100:00:00.000", 360000000},
        {"00:00:05.5", 5500},
        {"00:00:05.1239", 5123},
        {"00:00:05", 5000},
        {" 00:00:07.000 ", 7000},
        {"", -1},
        {"00:05.000", -1},
        {"00:60:00.000", -1},
        {"00:00:60.000", -1},
        {"00:00:05.", -1},
        {"00:00:05.1.2", -1},
        {"-1:00:00.000", -1},
        {"00:0a:00.000", -1},
        {"00:00:05,500", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseChapterTime(QString::fromUtf8(c.text)), c.ms) << c.text;
}

} // namespace
