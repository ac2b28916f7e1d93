/*
 * Checks how automatic file names are made, from the expression to the path. expandNameExpression
 * puts date, number and texts in place of the tokens and tidies the separators, safeFileName turns
 * a text into a single visible folder entry, and TakeNamer adds the counter and the numbers
 * already found in the output folder. The tests of the functions pass in a fixed time and locale,
 * so their results do not depend on the machine. Those of TakeNamer hand it the settings through
 * beginTake before asking for names.
 */
#include "naming/autonames.h"

#include "recording/takenamer.h"
#include "settings/config.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// Day, month and second have one digit, so the expected names also show the padding with zeros:
// 08, 08 and 07.
const QDateTime kTuesdayEvening(QDate(2006, 8, 8), QTime(22, 15, 7));
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Tokens are matched from the left, in capitals only, and the letters one token uses are gone for
// the next. In NNUM the minutes take NN, giving 15, and the UM left over is plain text. NUM is
// padded to three digits but never cut, so 1234 stays whole.
TEST(NameExpression, TokensAndTheirOrder)
{
    const struct {
        const char* expression;
        const char* event;
        int number;
        const char* expected;
    } cases[] = {
        {"track-DD-MM-YY_HH-NN-SS", "", 100, "track-08-Aug-2006_22-15-07"},
        {"NUM-DW-EVENT", "Morning show", 100, "100-Tue-Morning show"},
        {"YS-MN", "", 1, "06-08"},
        {"MMN", "", 1, "AugN"}, // MM before MN
        {"YYS", "", 1, "2006S"}, // YY before YS
        {"DDW", "", 1, "08W"}, // DD before DW
        {"MNN", "", 1, "08N"}, // MN before NN
        {"NNUM", "", 1, "15UM"}, // NN before NUM
        {"NUM", "", 7, "007"},
        {"NUM", "", 42, "042"},
        {"NUM", "", 1234, "1234"},
        {"NUM_NUM", "", 5, "005_005"},
        {"num yy mm dd", "", 5, "num yy mm dd"},
        {"EVENT-NUM", "", 100, "100"},
        {"EVENT", "YY NUM SS", 1, "YY NUM SS"}, // the event name is never altered
        {"plain name", "", 1, "plain name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandNameExpression(
                      QString::fromUtf8(c.expression), QString::fromUtf8(c.event), c.number, kTuesdayEvening, kEnglish)
                      .toStdString(),
            c.expected)
            << c.expression;
}

TEST(NameExpression, NamesFollowTheLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(expandNameExpression(QStringLiteral("DW DD MM"), QString(), 1, kTuesdayEvening, german),
        QStringLiteral("Di. 08 Aug")); // no name ends with a separator, the month's dot included
}

// Inserted texts are not searched for tokens again: a title that reads "YY NUM SS EVENT ARTIST"
// comes out as it is. In ARTISTITLE the first six letters are taken as ARTIST, and the ITLE that
// remains matches nothing.
TEST(NameExpression, TrackTitleAndArtistAreNeverAltered)
{
    const struct {
        const char* expression;
        const char* title;
        const char* artist;
        const char* expected;
    } cases[] = {
        {"ARTIST - TITLE", "Miss You", "The Rolling Stones", "The Rolling Stones - Miss You"},
        {"NUM TITLE", "YY NUM SS EVENT ARTIST", "x", "007 YY NUM SS EVENT ARTIST"},
        {"TITLE-ARTIST", "", "", ""}, // unknown: empty, and so is what stood between them
        {"ARTISTITLE", "t", "a", "aITLE"}, // from the left
        {"title artist", "t", "a", "title artist"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandNameExpression(QString::fromUtf8(c.expression),
                      NameTexts{QStringLiteral("E"), QString::fromUtf8(c.title), QString::fromUtf8(c.artist)}, 7,
                      kTuesdayEvening, kEnglish)
                      .toStdString(),
            c.expected)
            << c.expression;
}

// Nothing playing, no event: the empty texts take their brackets and separators with them, and
// no name starts or ends with a space or a separator.
TEST(NameExpression, EmptyTextsLeaveNoStraySeparators)
{
    // With a title but no artist, "ARTIST - TITLE" loses the dash along with the artist and leaves
    // "Miss You". In "NUM [EVENT] TITLE" the brackets go with the empty event and one space
    // remains, giving "007 Song". "_HH.NN." is trimmed at both ends, while the dot between two
    // filled tokens stays: "22.15".
    const struct {
        const char* expression;
        const char* title;
        const char* artist;
        const char* event;
        const char* expected;
    } cases[] = {
        {"ARTIST - TITLE (DD.MN.YS) NUM", "", "", "", "(08.08.06) 007"},
        {"ARTIST - TITLE (DD.MN.YS) NUM", "Miss You", "", "", "Miss You (08.08.06) 007"},
        {"ARTIST - TITLE (DD.MN.YS) NUM", "", "Stones", "", "Stones (08.08.06) 007"},
        {"ARTIST - TITLE (DD.MN.YS) NUM", "Miss You", "Stones", "", "Stones - Miss You (08.08.06) 007"},
        {"NUM - TITLE - ARTIST", "", "", "", "007"}, {"NUM - TITLE - ARTIST", "", "Stones", "", "007 - Stones"},
        {"TITLE - ARTIST - NUM", "", "", "", "007"}, {"ARTIST_TITLE_NUM", "", "", "", "007"},
        {"NUM_ARTIST_TITLE", "Song", "", "", "007_Song"}, {"TITLE (ARTIST)", "Song", "", "", "Song"},
        {"NUM [EVENT] TITLE", "Song", "", "", "007 Song"}, {"(EVENT) NUM", "", "", "", "007"},
        {"(EVENT) NUM", "", "", "Show", "(Show) 007"}, {"TITLE.ARTIST.NUM", "", "Stones", "", "Stones.007"},
        {"TITLE.NUM", "", "", "", "007"}, {" NUM - ", "", "", "", "007"}, {"_HH.NN.", "", "", "", "22.15"},
        {"TITLE", "", "", "", ""},
        {"DD.MN.YS", "", "", "", "08.08.06"}, // separators between tokens that are there stay
    };
    // NameTexts takes the event first, then title and artist, whereas the table lists the event
    // last.
    for (const auto& c : cases)
        EXPECT_EQ(expandNameExpression(QString::fromUtf8(c.expression),
                      NameTexts{QString::fromUtf8(c.event), QString::fromUtf8(c.title), QString::fromUtf8(c.artist)}, 7,
                      kTuesdayEvening, kEnglish)
                      .toStdString(),
            c.expected)
            << c.expression << " / " << c.title << " / " << c.artist << " / " << c.event;
}

// Slashes turn into underscores, and then dots, spaces and separators are stripped from the ends:
// "../a/b" passes through ".._a_b" and ends as "a_b". Dots in the middle stay, as in "a_.._b".
TEST(SafeFileName, SlashesCannotLeaveTheFolderAndNoNameIsHidden)
{
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"a/../b", "a_.._b"},
        {"../a/b", "a_b"},
        {".hidden", "hidden"},
        {"Rock & Roll: live", "Rock & Roll: live"},
        {"trailing - ", "trailing"},
        {"Mr. T.", "Mr. T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeFileName(QString::fromUtf8(c.name)).toStdString(), c.expected) << c.name;
}

// The namer is built from the clock, so the clock is declared before it. The clock stands still
// unless a test sets it, which keeps the date part of the names constant.
class NextAutomaticNameTest : public ::testing::Test {
protected:
    Config config;
    FakeClock clock{kTuesdayEvening};
    TakeNamer namer{clock};
};

TEST_F(NextAutomaticNameTest, CounterAdvancesOnlyForExpressionsWithNum)
{
    config.expression = QStringLiteral("NUM-x-NUM");
    namer.beginTake(config, {});
    EXPECT_EQ(namer.nextAutomaticName(), QStringLiteral("100-x-100"));
    EXPECT_EQ(namer.nextAutomaticName(), QStringLiteral("101-x-101"));
    // The number is the start number 100 plus the counter. Two names were given, so the counter is
    // 2, even though NUM stands twice in the expression.
    EXPECT_EQ(namer.counter(), 2);

    config.expression = QStringLiteral("HH-NN-SS num");
    // New settings in the middle of a take replace the expression but keep the counter, as the
    // check at the end confirms.
    namer.applySettings(config);
    const QString first = namer.nextAutomaticName();
    EXPECT_EQ(first, namer.nextAutomaticName()) << "same second, no NUM: same name";
    EXPECT_EQ(namer.counter(), 2);
}

// The counter starts again with the program; the names the folder holds for the expression, made
// on other days or with other texts, carry it on past their highest number.
TEST_F(NextAutomaticNameTest, NumberGoesOnAfterTheFolderHighest)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The files stay empty because only their names count. ASSERT_TRUE needs a function without a
    // return value and leaves just this lambda when it fails.
    const auto touch = [&](const char* name) {
        QFile file(QDir(folder.path()).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    config.expression = QStringLiteral("ARTIST - TITLE (DD.MN.YS) NUM");
    config.outputFolder = folder.path();
    config.autoName = true;
    const QString prefix = folder.path() + QLatin1Char('/');

    namer.beginTake(config, {});
    EXPECT_EQ(namer.nextPath(prefix, 0, QStringLiteral("mp3")), prefix + QStringLiteral("(08.08.06) 100.mp3"))
        << "an empty folder starts at the start number";

    touch("(03.01.27) 100.mp3");
    touch("Stones - Miss You (04.01.27) 104.ogg");
    touch("Song (04.01.27) 102.mp3");
    touch("Song (04.01.27) 106_part2.mp3");
    touch("Song (04.01.27) 107 (2).mp3"); // a copy unusedFileName made
    touch("notes 900.txt"); // not a name of the expression
    touch("(04.01.27) 9999"); // nor is one without an extension, differently dated
    // With the counter back at 0, the 108 below can come from the folder alone. The highest
    // matching number is the 107 of the copy; the .ogg file and the _part2 file count as well, but
    // 900 and 9999 do not.
    config.counter = 0;
    namer.beginTake(config, {});
    EXPECT_EQ(namer.nextPath(prefix, 0, QStringLiteral("mp3")), prefix + QStringLiteral("(08.08.06) 108.mp3"));
    EXPECT_EQ(namer.counter(), 9);
    // No file numbered 108 was written, so this step to 109 comes from the counter and not from
    // the folder.
    EXPECT_EQ(namer.nextPath(prefix, 0, QStringLiteral("mp3")), prefix + QStringLiteral("(08.08.06) 109.mp3"));

    // Another expression counts its own names only.
    config.expression = QStringLiteral("take_NUM");
    config.counter = 0;
    namer.beginTake(config, {});
    EXPECT_EQ(namer.nextPath(prefix, 0, QStringLiteral("wav")), prefix + QStringLiteral("take_100.wav"));
    // The file appears after the take has begun and still moves the next number from 101 to 251,
    // so the folder is looked at again for a new path.
    touch("take_250.wav");
    EXPECT_EQ(namer.nextPath(prefix, 0, QStringLiteral("wav")), prefix + QStringLiteral("take_251.wav"));
}

TEST_F(NextAutomaticNameTest, TrackTitleAndArtistBecomeSafeNames)
{
    // The whole name is made safe, not each text alone: ".hidden/" keeps its dot after "AC_DC - ",
    // where it hides nothing, but loses its final slash. With no artist, "../../etc/passwd" stands
    // at the start and is stripped down to "etc_passwd".
    config.expression = QStringLiteral("ARTIST - TITLE");
    namer.beginTake(config, {});
    const struct {
        const char* title;
        const char* artist;
        const char* expected;
    } cases[] = {
        {"Back in Black", "AC/DC", "AC_DC - Back in Black"}, {"../../etc/passwd", "", "etc_passwd"},
        {"Live: \"Why?\" <1/2>", "A|B", "A|B - Live: \"Why?\" <1_2>"}, {".hidden/", "AC/DC", "AC_DC - .hidden"},
        {"", "", "2006-Aug-08-22-15-07"}, // nothing is left: the default expression names it
    };
    for (const auto& c : cases) {
        // The track changes within one take, without another beginTake, and the very next name has
        // to use it.
        namer.setTrack({QString::fromUtf8(c.title), QString::fromUtf8(c.artist), QStringLiteral("Album")});
        EXPECT_EQ(namer.nextAutomaticName().toStdString(), c.expected) << c.title;
    }
}

} // namespace
