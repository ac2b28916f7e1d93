/*
 * Writes a five-second stereo tone with chapter marks through the MP3, Ogg, Opus, FLAC and WAV
 * writers and reads the files back with ffprobe and ffmpeg, so that no writer is judged by its own
 * code. The parameterised tests share the fixture's path: it creates a writer, feeds it, hands
 * over loudness and chapters, then finishes the file, after which titles and times are compared
 * with what went in. WAV keeps no chapters, so there the comparison runs through the cue sheet
 * beside the file. The tests at the end take the cue sheet functions alone: exact text, repeated
 * saving and sheets in other styles.
 */
#include "writertestsupport.h"

#include "writers/chapters.h"
#include "writers/codectable.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace aurevant;

namespace {

// At this rate a cue sheet frame, 1/75 second, is 640 audio frames, and the tone is 240000 frames
// long. The last start in kChapters, 158437, lies before that end.
constexpr std::uint32_t kRate = 48000;
constexpr double kSeconds = 5.0;

struct ProbedChapter {
    double start = 0;
    double end = 0;
    QString title;
};

std::vector<ProbedChapter> probeChapters(const QString& path)
{
    std::vector<ProbedChapter> chapters;
    const QJsonArray list = probe(path, {QStringLiteral("-show_chapters")}).value(QLatin1String("chapters")).toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject chapter = value.toObject();
        chapters.push_back({chapter.value(QLatin1String("start_time")).toString().toDouble(),
            chapter.value(QLatin1String("end_time")).toString().toDouble(),
            chapter.value(QLatin1String("tags")).toObject().value(QLatin1String("title")).toString()});
    }
    return chapters;
}

// Flattens a list to one line, such as "0 Start | 48000 Zwei", so that a single EXPECT_EQ compares
// count, order, starts and titles and prints both lists when they differ.
QString cueText(const ChapterList& chapters)
{
    QStringList titles;
    for (const Chapter& chapter : chapters)
        titles << QString::number(chapter.startFrame) + QLatin1Char(' ') + chapter.title;
    return titles.join(QLatin1String(" | "));
}

// Three chapters, not on whole milliseconds, with titles beyond ASCII; the last one is longer than
// a one-byte ID3 size, and one holds the quotes a cue sheet cannot.
const ChapterList kChapters{
    {0, QStringLiteral("Ouverture – Allegro")},
    {60001, QStringLiteral("Say \"Привет\" to 夜の音楽")},
    {158437,
        QStringLiteral("Überfahrt ") + QString(60, QChar(0x00E9)) + QStringLiteral(" und ") +
            QString(20, QChar(0x266B))},
};

struct ChapterCase {
    int codec;
    const char* name;
    bool inFile; // the file itself can hold chapters
    // Null skips the tag check in the first test. A case with inFile set needs a name here,
    // because the test of the room looks the tag up without asking.
    const char* gainTag;
    // ID3 chapter titles are cut to what libavformat reads whole, with an ellipsis.
    qsizetype longestTitleBytes = 0;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the bytes of the struct.
void PrintTo(const ChapterCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChapterTest : public testing::TestWithParam<ChapterCase> {
protected:
    // Writes the tone with the chapters; `loudness` adds the loudness tags.
    std::unique_ptr<AudioWriter> write(
        const QString& name, const ChapterList& chapters, bool loudness, bool room = true)
    {
        WriterContext context = contextFor(kRate);
        context.loudnessTags = loudness;
        // Goes into the context before createWriter, because the room is settled when the file is
        // laid out, while the chapters themselves arrive after the audio.
        context.chapters = room;
        std::unique_ptr<AudioWriter> writer = createWriter(GetParam().codec, dir.filePath(name), context);
        feed(*writer, stereoTone(kRate, kSeconds, 440, 660, 0.3), kRate);
        if (loudness)
            writer->setReplayGain({-4.5, 0.3});
        // Left out for an empty list, so that a file can have the room but no chapters, which the
        // size comparison below needs.
        if (!chapters.empty())
            writer->setChapters(chapters);
        // Completes the file, so gain and chapters must have been handed over by now. The writer
        // is returned rather than dropped because the callers still ask it for chaptersStored and
        // fileName.
        writer->finish();
        return writer;
    }

    // Decodes the whole file into ffmpeg's null output. At level "error" a decode without trouble
    // prints nothing, so output counts as a failure too: ffmpeg can complain about damaged frames
    // and still exit with 0.
    void expectPlays(const QString& path) const
    {
        const ToolResult check = runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
                QStringLiteral("null"), QStringLiteral("-")});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        EXPECT_TRUE(check.output.trimmed().isEmpty()) << check.output.toStdString();
    }

    // Each test of each codec gets its own fixture and so its own folder, which is why names such
    // as "take0" can repeat. It is removed with the fixture.
    QTemporaryDir dir;
};

TEST_P(ChapterTest, PlayersReadTheChaptersAloneOrBesideTheLoudnessTags)
{
    const ChapterCase c = GetParam();
    for (const bool loudness : {false, true}) {
        SCOPED_TRACE(loudness ? "with loudness tags" : "without loudness tags");
        const std::unique_ptr<AudioWriter> writer = write(QStringLiteral("take%1").arg(loudness), kChapters, loudness);
        const QString path = writer->fileName();
        EXPECT_EQ(writer->chaptersStored(), c.inFile);
        expectPlays(path);
        if (c.gainTag) {
            // Checked in both directions: the tag is there when loudness was asked for and absent
            // when it was not, so chapters alone must not bring it in.
            EXPECT_EQ(probeTags(path).contains(QLatin1String(c.gainTag)), loudness);
        }

        const std::vector<ProbedChapter> probed = probeChapters(path);
        if (!c.inFile) {
            EXPECT_TRUE(probed.empty());
            // The recorder keeps them in the cue sheet beside the file.
            ASSERT_EQ(saveCueSheet(path, kChapters, kRate), 0);
            const ChapterList read = readCueSheet(cueSheetPath(path), kRate);
            ASSERT_EQ(read.size(), kChapters.size());
            for (std::size_t i = 0; i < read.size(); ++i) {
                // The tolerance is half a cue sheet frame, 48000 / 150 = 320. Start 60001 is 93.75
                // frames of 640; rounded to 94 it reads back as 60160, 159 off. Rounding down
                // would give 59520, 481 off, and fail.
                EXPECT_NEAR(static_cast<double>(read[i].startFrame), static_cast<double>(kChapters[i].startFrame),
                    kRate / 150.0);
                EXPECT_EQ(read[i].title, QString(kChapters[i].title).replace(QLatin1Char('"'), QChar(0x201D)));
            }
            continue;
        }
        ASSERT_EQ(probed.size(), kChapters.size()) << path.toStdString();
        for (std::size_t i = 0; i < probed.size(); ++i) {
            SCOPED_TRACE(i);
            const double start = static_cast<double>(kChapters[i].startFrame) / kRate;
            // A format that stores whole milliseconds still passes: 158437 / 48000 is 3.30077 s,
            // and 3.300 or 3.301 are both less than a millisecond away.
            EXPECT_NEAR(probed[i].start, start, 0.001);
            const QString& title = kChapters[i].title;
            // Of the titles only the third is long enough: 95 characters but 196 bytes in UTF-8,
            // against 126 for MP3. With three bytes for the ellipsis, 123 remain, enough for 66
            // characters. Without its last character the result must be a true beginning of the
            // title, so a cut through the middle of a two-byte letter fails, and the minimum of 60
            // catches a cut made far too early.
            if (c.longestTitleBytes && title.toUtf8().size() > c.longestTitleBytes) {
                EXPECT_LE(probed[i].title.toUtf8().size(), c.longestTitleBytes);
                EXPECT_TRUE(probed[i].title.endsWith(QChar(0x2026))) << probed[i].title.toStdString();
                EXPECT_TRUE(title.startsWith(probed[i].title.chopped(1))) << probed[i].title.toStdString();
                EXPECT_GE(probed[i].title.size(), 60);
            } else {
                EXPECT_EQ(probed[i].title, title);
            }
            // A chapter ends where the next one starts. The last has no successor, so its end is
            // compared with the length of the tone instead, with 50 ms of slack.
            if (i + 1 < probed.size()) {
                EXPECT_DOUBLE_EQ(probed[i].end, probed[i + 1].start);
            }
        }
        EXPECT_NEAR(probed.back().end, kSeconds, 0.05);
    }
}

// A room of a fixed size holds so many chapters: more stay in the cue sheet, and the loudness
// tags still go in.
TEST_P(ChapterTest, ChaptersBeyondTheRoomStayOutAndTheLoudnessTagsGoIn)
{
    const ChapterCase c = GetParam();
    if (!c.inFile)
        GTEST_SKIP() << "this format keeps no chapters";
    // Starts are 700 frames apart, so even chapter 249 begins at 174300, inside the 240000 frames
    // of the tone. The titles alone take 4190 bytes for 100 chapters and 10640 for 250, and each
    // is short enough to escape the MP3 cut.
    const auto many = [](int count) {
        ChapterList chapters;
        for (int i = 0; i < count; ++i)
            chapters.push_back({static_cast<std::int64_t>(i) * 700,
                QStringLiteral("Kapitel %1: Tanz der Stunden im Abendlicht").arg(i)});
        return chapters;
    };
    const std::unique_ptr<AudioWriter> fits = write(QStringLiteral("fits"), many(100), true);
    EXPECT_TRUE(fits->chaptersStored());
    const std::vector<ProbedChapter> probed = probeChapters(fits->fileName());
    ASSERT_EQ(probed.size(), 100u);
    EXPECT_EQ(probed[99].title, QStringLiteral("Kapitel 99: Tanz der Stunden im Abendlicht"));
    EXPECT_NEAR(probed[99].start, 99 * 700.0 / kRate, 0.001);
    EXPECT_TRUE(probeTags(fits->fileName()).contains(QLatin1String(c.gainTag)));

    // Fewer than an ID3 table of contents can list, but more than the room holds.
    const std::unique_ptr<AudioWriter> tooMany = write(QStringLiteral("toomany"), many(250), true);
    // It is all or nothing: when the list does not fit, the file holds no chapters rather than the
    // first few, and chaptersStored tells the caller so.
    EXPECT_FALSE(tooMany->chaptersStored());
    EXPECT_TRUE(probeChapters(tooMany->fileName()).empty());
    EXPECT_TRUE(probeTags(tooMany->fileName()).contains(QLatin1String(c.gainTag)));
    expectPlays(tooMany->fileName());
}

// The larger room is kept only for a file that gets chapters; the others stay as they were.
TEST_P(ChapterTest, OnlyAFileForChaptersKeepsTheLargerRoom)
{
    const ChapterCase c = GetParam();
    if (!c.inFile)
        GTEST_SKIP() << "this format keeps no chapters";
    // Neither file gets chapters and both get loudness tags, so the room is the only difference
    // between them. The sizes are unsigned: if the roomy file were the smaller one, the difference
    // would wrap to a huge number and the upper bound would catch it.
    const std::uint64_t plain = fileSize(write(QStringLiteral("plain"), {}, true, false)->fileName());
    const std::uint64_t roomy = fileSize(write(QStringLiteral("roomy"), {}, true, true)->fileName());
    // libopusenc keeps 512 bytes of its own, the others kTagRoomBytes; Ogg adds a lacing value per 255 bytes.
    const std::uint64_t before = c.codec == kCodecOpus ? 512 : kTagRoomBytes;
    EXPECT_GE(roomy - plain, kChapterRoomBytes - before);
    EXPECT_LE(roomy - plain, kChapterRoomBytes - before + 100);
}

// The last function turns the codec's name into the test's suffix. GoogleTest needs these to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Codecs, ChapterTest,
    testing::Values(ChapterCase{kCodecMp3, "mp3", true, "REPLAYGAIN_TRACK_GAIN", 126},
        ChapterCase{kCodecOgg, "ogg", true, "REPLAYGAIN_TRACK_GAIN"},
        ChapterCase{kCodecOpus, "opus", true, "R128_TRACK_GAIN"},
        ChapterCase{kCodecFlac, "flac", true, "REPLAYGAIN_TRACK_GAIN"}, ChapterCase{kCodecWav, "wav", false, nullptr}),
    [](const testing::TestParamInfo<ChapterCase>& testCase) { return std::string(testCase.param.name); });

TEST(CueSheet, IsAStandardSheetBesideTheAudioFile)
{
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("Abend.2024.mp3"));
    // Only the last suffix gives way to "cue", so the dot inside the name stays; a name without a
    // suffix gains one.
    EXPECT_EQ(cueSheetPath(audio), dir.filePath(QStringLiteral("Abend.2024.cue")));
    EXPECT_EQ(cueSheetPath(dir.filePath(QStringLiteral("take"))), dir.filePath(QStringLiteral("take.cue")));
    // At 44100 Hz a cue sheet frame is 588 audio frames. The second start is 61 seconds and 7
    // frames, hence 01:01:07; the third is 125 minutes, which stays in the minutes field with
    // three digits as there is no field for hours. Quotes and the line break would end a quoted
    // title early, so they become ” and a space. An empty title gets no TITLE line.
    const ChapterList chapters{{0, QStringLiteral("Start")},
        {44100 * 61 + 588 * 7, QStringLiteral("Ein \"Zitat\"\nzwei")}, {44100LL * 60 * 125, {}}};
    ASSERT_EQ(saveCueSheet(audio, chapters, 44100), 0);
    QFile file(cueSheetPath(audio));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
        QStringLiteral("FILE \"Abend.2024.mp3\" MP3\r\n"
                       "  TRACK 01 AUDIO\r\n"
                       "    TITLE \"Start\"\r\n"
                       "    INDEX 01 00:00:00\r\n"
                       "  TRACK 02 AUDIO\r\n"
                       "    TITLE \"Ein ”Zitat” zwei\"\r\n"
                       "    INDEX 01 01:01:07\r\n"
                       "  TRACK 03 AUDIO\r\n"
                       "    INDEX 01 125:00:00\r\n"));
    // The starts are whole cue sheet frames, so they come back exactly; only the replaced
    // characters in the second title differ from what was saved.
    EXPECT_EQ(cueText(readCueSheet(cueSheetPath(audio), 44100)),
        cueText({{0, QStringLiteral("Start")}, {44100 * 61 + 588 * 7, QStringLiteral("Ein ”Zitat” zwei")},
            {44100LL * 60 * 125, {}}}));
    const QString wav = dir.filePath(QStringLiteral("take.wav"));
    ASSERT_EQ(saveCueSheet(wav, chapters, 44100), 0);
    QFile wavSheet(cueSheetPath(wav));
    ASSERT_TRUE(wavSheet.open(QIODevice::ReadOnly));
    EXPECT_TRUE(wavSheet.readLine().startsWith("FILE \"take.wav\" WAVE"));
}

TEST(CueSheet, ReplacesTheOldSheetWholeAndLeavesNothingElse)
{
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("take.flac"));
    ChapterList chapters{{0, QStringLiteral("Eins")}};
    // Saves 119 times over the same name, each sheet longer than the one before, and passes 99 so
    // that track numbers with three digits are read back too.
    for (int i = 2; i <= 120; ++i) {
        chapters.push_back({static_cast<std::int64_t>(i) * 48000, QStringLiteral("Kapitel %1").arg(i)});
        ASSERT_EQ(saveCueSheet(audio, chapters, 48000), 0);
    }
    EXPECT_EQ(cueText(readCueSheet(cueSheetPath(audio), 48000)), cueText(chapters));
    // Hidden files are listed as well, so a temporary file left by one of the saves would show up
    // here. The audio file itself does not exist: saving a sheet does not need it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("take.cue")});

    // A folder that is gone: the reason, and no sheet.
    const QString gone = dir.filePath(QStringLiteral("gone/take.flac"));
    EXPECT_EQ(saveCueSheet(gone, chapters, 48000), ENOENT);
    EXPECT_TRUE(readCueSheet(cueSheetPath(gone), 48000).empty());
}

// Sheets from other programs: other commands, INDEX 00 before 01, a second file whose tracks
// are not this file's, lower-case words, a byte order mark, Windows line ends, Latin-1.
TEST(CueSheet, ReadsOrdinarySheets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("album.cue"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The album's TITLE stands before the first TRACK and must not become a chapter title. The en
    // dash is valid UTF-8, in contrast to the second sheet below.
    file.write("\xEF\xBB\xBFREM GENRE Jazz\r\n"
               "PERFORMER \"Die Band\"\r\n"
               "TITLE \"Das Album\"\r\n"
               "FILE \"album.flac\" WAVE\r\n"
               "  TRACK 01 AUDIO\r\n"
               "    TITLE \"Erste\"\r\n"
               "    PERFORMER \"Die Band\"\r\n"
               "    INDEX 01 00:00:00\r\n"
               "  track 02 audio\r\n"
               "    title \"Zweite – mit Pause\"\r\n"
               "    FLAGS DCP\r\n"
               "    INDEX 00 03:58:10\r\n"
               "    INDEX 01 04:00:74\r\n"
               "  TRACK 03 AUDIO\r\n"
               "    TITLE NoQuotes\r\n"
               "    INDEX 01 10:00:00\r\n"
               "FILE \"bonus.flac\" WAVE\r\n"
               "  TRACK 04 AUDIO\r\n"
               "    TITLE \"Bonus\"\r\n"
               "    INDEX 01 00:00:00\r\n");
    file.close();
    // Track 2 starts at its INDEX 01, 04:00:74: 240 seconds of 75 frames plus 74 are 18074 frames,
    // times 588. Its INDEX 00 at 03:58:10 is passed over, and track 4 belongs to the second FILE
    // and is dropped.
    EXPECT_EQ(cueText(readCueSheet(path, 44100)),
        cueText({{0, QStringLiteral("Erste")}, {(240 * 75 + 74) * 588LL, QStringLiteral("Zweite – mit Pause")},
            {600 * 44100LL, QStringLiteral("NoQuotes")}}));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The byte E9 followed by a quote is not valid UTF-8, so the text has to be taken as Latin-1
    // to give é. The only chapter starts at one second, not at 0, and is kept there.
    file.write("FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Caf\xE9\"\n    INDEX 01 00:01:00\n");
    file.close();
    EXPECT_EQ(cueText(readCueSheet(path, 48000)), cueText({{48000, QStringLiteral("Café")}}));

    EXPECT_TRUE(readCueSheet(dir.filePath(QStringLiteral("none.cue")), 48000).empty());
}

} // namespace
