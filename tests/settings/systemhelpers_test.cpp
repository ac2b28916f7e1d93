#include "settings/systemhelpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace aurevant;

namespace {

TEST(SystemHelpers, WithoutExtension)
{
    EXPECT_EQ(withoutExtension(QStringLiteral("rec.2017.mp3")), QStringLiteral("rec.2017"));
    EXPECT_EQ(withoutExtension(QStringLiteral("rec")), QStringLiteral("rec"));
    EXPECT_EQ(withoutExtension(QStringLiteral("/music/v1.0/rec")), QStringLiteral("/music/v1.0/rec"));
}

TEST(SystemHelpers, LevelToDecibels)
{
    const std::pair<int, int> cases[] = {{32768, 0}, {16384, -6}, {1635, -26}, {1, -90}};
    for (const auto& [level, db] : cases)
        EXPECT_EQ(levelToDecibels(level), db) << level;
}

TEST(SystemHelpers, DecibelsToLevel)
{
    const std::pair<double, int> cases[] = {
        {0, 32768}, {-6, 16423}, {-26, 1642}, {-40.4, 313}, {-90, 1}, {-200, 1}, {3, 32768}};
    for (const auto& [db, level] : cases)
        EXPECT_EQ(decibelsToLevel(db), level) << db;
    EXPECT_EQ(decibelsToLevel(std::nan("")), 1);
    // Down to where a step of 1 dB is still a step of the stored level, dB come back as they went.
    for (int db = -73; db <= 0; ++db)
        EXPECT_EQ(levelToDecibels(decibelsToLevel(db)), db);
}

TEST(SystemHelpers, IsNewerVersion)
{
    EXPECT_TRUE(isNewerVersion(QStringLiteral("1.2.0.0"), QStringLiteral("1.1.9.9")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("1.1.9.9"), QStringLiteral("1.1.9.9")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("2"), QStringLiteral("1.0.0.0")));
    EXPECT_THROW(isNewerVersion(QStringLiteral("2.0"), QStringLiteral("1.0.0.0")), std::invalid_argument);
    EXPECT_THROW(isNewerVersion(QStringLiteral("1.x.0.0"), QStringLiteral("1.0.0.0")), std::invalid_argument);
    EXPECT_THROW(isNewerVersion(QStringLiteral("1.-1.0.0"), QStringLiteral("1.0.0.0")), std::invalid_argument);
}

// Part by part: weighing the parts into one number lets a part of 100 or more carry into the
// next, and large parts overflow 32 bits.
TEST(SystemHelpers, IsNewerVersionComparesPartByPart)
{
    struct Case {
        const char* offered;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.3.4", "1.2.3.5", false},
        {"2.0.0.0", "1.9.99.99", true},
        {"1.10.0.0", "1.9.100.0", true},
        {"1.9.100.0", "1.10.0.0", false},
        {"0.0.100.0", "0.1.0.0", false},
        {"3000.0.0.0", "2999.9999.9999.9999", true},
        {"9999.9999.9999.9999", "9999.9999.9999.9998", true},
        {"0.1.0.10", "0.1.0.9", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewerVersion(QLatin1String(c.offered), QLatin1String(c.current)), c.newer)
            << c.offered << " against " << c.current;
}

TEST(SystemHelpers, TimeOfDayText)
{
    EXPECT_EQ(timeOfDayText(QDateTime(QDate(2026, 1, 1), QTime(7, 5, 9))), QStringLiteral("07:05:09"));
    EXPECT_EQ(timeOfDayText(QDateTime(QDate(2026, 1, 1), QTime(23, 59, 59))), QStringLiteral("23:59:59"));
}

TEST(SystemHelpers, AutostartEntryFollowsTheSetting)
{
    QTemporaryDir home;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    EXPECT_FALSE(isAutostartEnabled());
    setAutostartEnabled(true);
    EXPECT_TRUE(isAutostartEnabled());
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/autostart/aurvox.desktop")));
    setAutostartEnabled(false);
    EXPECT_FALSE(isAutostartEnabled());

    // The desktop's startup settings switch an entry off in place.
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false", "X-GNOME-Autostart-enabled = False"}) {
        setAutostartEnabled(true);
        QFile entry(home.path() + QStringLiteral("/autostart/aurvox.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::Append));
        entry.write(QByteArray(off) + '\n');
        entry.close();
        EXPECT_FALSE(isAutostartEnabled()) << off;
    }
    qputenv("XDG_CONFIG_HOME", previous);
}

TEST(SystemHelpers, MissingHelpFileRaises)
{
    try {
        openHelp(QStringLiteral("/nonexistent/aurvox.html"), QString());
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to open help file /nonexistent/aurvox.html");
    }
}

TEST(SystemHelpers, MoveToTrashPutsTheFileInTheTrash)
{
    QTemporaryDir home;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QString file = home.filePath(QStringLiteral("take.wav"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(moveToTrash(file));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(moveToTrash(file));
    qputenv("XDG_DATA_HOME", previous);
}

} // namespace
