/*
 * Checks how automatic file names are built: tokens in an expression are replaced by date, time,
 * number, event and track texts, and slashes are kept out of the result. The first tests call the
 * expansion directly with a fixed moment and locale. The fixture at the end goes through
 * TakeNamer, which also keeps the counter and the current track between names.
 */
#include "naming/autonames.h"

#include "recording/takenamer.h"
#include "settings/config.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// Day and month are both 8, so DD and MN each give 08; the hour, minute and second all differ.
const QDateTime kTuesdayEvening(QDate(2006, 8, 8), QTime(22, 15, 7));
// Fixed, so that day and month names do not depend on the machine's locale.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// The expression is read from left to right and a matched token is used up: NNUM gives the
// minutes, 15, and leaves UM. Tokens are case-sensitive, and NUM is padded to three digits but
// never cut.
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
        {"EVENT-NUM", "", 100, "-100"},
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

// The locale's own short forms are used, including their full stops.
TEST(NameExpression, NamesFollowTheLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(expandNameExpression(QStringLiteral("DW DD MM"), QString(), 1, kTuesdayEvening, german),
        QStringLiteral("Di. 08 Aug."));
}

// Inserted texts are not searched again, so a title containing NUM or EVENT stays as it is. In
// ARTISTITLE the first token takes the shared T, leaving ITLE.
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
        {"TITLE-ARTIST", "", "", "-"}, // unknown: empty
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

// Only the slash is replaced; dots, colons and ampersands stay.
TEST(SafeFileName, SlashesCannotLeaveTheFolder)
{
    EXPECT_EQ(safeFileName(QStringLiteral("../a/b")), QStringLiteral(".._a_b"));
    EXPECT_EQ(safeFileName(QStringLiteral("Rock & Roll: live")), QStringLiteral("Rock & Roll: live"));
}

class NextAutomaticNameTest : public ::testing::Test {
protected:
    Config config;
    FakeClock clock{kTuesdayEvening};
    TakeNamer namer{clock};
};

// The number starts at 100 and moves once per name, however often NUM occurs in it, while
// counter() tells how many steps were taken.
TEST_F(NextAutomaticNameTest, CounterAdvancesOnlyForExpressionsWithNum)
{
    config.expression = QStringLiteral("NUM-x-NUM");
    namer.beginTake(config, {});
    EXPECT_EQ(namer.nextAutomaticName(), QStringLiteral("100-x-100"));
    EXPECT_EQ(namer.nextAutomaticName(), QStringLiteral("101-x-101"));
    EXPECT_EQ(namer.counter(), 2);

    config.expression = QStringLiteral("HH-NN-SS num");
    // Changes the expression within the same take; the counter keeps its value.
    namer.applySettings(config);
    const QString first = namer.nextAutomaticName();
    EXPECT_EQ(first, namer.nextAutomaticName()) << "same second, no NUM: same name";
    EXPECT_EQ(namer.counter(), 2);
}

TEST_F(NextAutomaticNameTest, TrackTitleAndArtistBecomeSafeNames)
{
    config.expression = QStringLiteral("ARTIST - TITLE");
    namer.beginTake(config, {});
    const struct {
        const char* title;
        const char* artist;
        const char* expected;
    } cases[] = {
        {"Back in Black", "AC/DC", "AC_DC - Back in Black"},
        {"../../etc/passwd", "", " - .._.._etc_passwd"},
        {"Live: \"Why?\" <1/2>", "A|B", "A|B - Live: \"Why?\" <1_2>"},
        {"", "", " - "},
    };
    for (const auto& c : cases) {
        // Replaces the track without a new take, and the next name uses it at once. Slashes inside
        // a title or artist become underscores, as in AC_DC.
        namer.setTrack({QString::fromUtf8(c.title), QString::fromUtf8(c.artist), QStringLiteral("Album")});
        EXPECT_EQ(namer.nextAutomaticName().toStdString(), c.expected) << c.title;
    }
}

} // namespace
