#include "settings/systemhelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace aurevant;

namespace {

TEST(SystemHelpers, WithoutExtension)
{
    // Only the last dot of the file name counts, and a dot in a folder name such as v1.0 is no
    // extension.
    EXPECT_EQ(withoutExtension(QStringLiteral("rec.2017.mp3")), QStringLiteral("rec.2017"));
    EXPECT_EQ(withoutExtension(QStringLiteral("rec")), QStringLiteral("rec"));
    EXPECT_EQ(withoutExtension(QStringLiteral("/music/v1.0/rec")), QStringLiteral("/music/v1.0/rec"));
}

TEST(SystemHelpers, LevelToDecibels)
{
    // Full scale is 32768, and the result is rounded to whole dB: 1635 / 32768 is about 0.0499, or
    // -26.04 dB, which gives -26.
    const std::pair<int, int> cases[] = {{32768, 0}, {16384, -6}, {1635, -26}, {1, -90}};
    for (const auto& [level, db] : cases)
        EXPECT_EQ(levelToDecibels(level), db) << level;
}

// Whole dB survive the round trip only down to -73: that gives level 7, which reads back as -73,
// but -74 also rounds to level 7.
TEST(SystemHelpers, DecibelsToLevel)
{
    // The level is 32768 * 10^(dB / 20), rounded and then held to 1..32768: -6 dB gives 16422.9
    // and so 16423, -200 dB stops at 1 and +3 dB at full scale.
    const std::pair<double, int> cases[] = {
        {0, 32768}, {-6, 16423}, {-26, 1642}, {-40.4, 313}, {-90, 1}, {-200, 1}, {3, 32768}};
    for (const auto& [db, level] : cases)
        EXPECT_EQ(decibelsToLevel(db), level) << db;
    // NaN compares false with every bound, so an ordinary range check does not catch it. It has to
    // end at the lowest level.
    EXPECT_EQ(decibelsToLevel(std::nan("")), 1);
    // Down to where a step of 1 dB is still a step of the stored level, dB come back as they went.
    for (int db = -73; db <= 0; ++db)
        EXPECT_EQ(levelToDecibels(decibelsToLevel(db)), db);
}

TEST(SystemHelpers, IsNewerVersion)
{
    EXPECT_TRUE(isNewerVersion(QStringLiteral("1.2.0.0"), QStringLiteral("1.1.9.9")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("1.1.9.9"), QStringLiteral("1.1.9.9")));
    // A single number is answered with false, while two parts, a part that is no number and a
    // negative part throw.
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
    // Hours, minutes and seconds are padded to two digits each, and the date is left out.
    EXPECT_EQ(timeOfDayText(QDateTime(QDate(2026, 1, 1), QTime(7, 5, 9))), QStringLiteral("07:05:09"));
    EXPECT_EQ(timeOfDayText(QDateTime(QDate(2026, 1, 1), QTime(23, 59, 59))), QStringLiteral("23:59:59"));
}

TEST(SystemHelpers, AutostartEntryFollowsTheSetting)
{
    QTemporaryDir home;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // The autostart entry is looked up below XDG_CONFIG_HOME, so the temporary folder keeps the
    // user's own autostart entries out of the test.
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
        // Appending keeps the entry as written and adds the key as its last line. The third
        // spelling, with blanks around the equals sign and a capital F, has to count as off too.
        ASSERT_TRUE(entry.open(QIODevice::Append));
        entry.write(QByteArray(off) + '\n');
        // Closing flushes the line to disk before isAutostartEnabled reads the file.
        entry.close();
        EXPECT_FALSE(isAutostartEnabled()) << off;
    }
    qputenv("XDG_CONFIG_HOME", previous);
}

// What the desktop's opener answers, told by a stand-in xdg-open on PATH that notes its
// argument and exits with the code of the case.
TEST(SystemHelpers, AnOpenerThatOpensNothingIsToldWithTheReason)
{
    const struct {
        const char* name;
        int exitCode; // -1: no xdg-open at all
        const char* reason; // empty when it opened
    } cases[] = {
        {"opened", 0, ""},
        {"no application", 3, "The desktop has no application for it."},
        {"application failed", 4, "The desktop's application for it could not open it."},
        {"other failure", 1, "The desktop's opener xdg-open ended with code 1."},
        {"no opener", -1, "The desktop's opener xdg-open could not be started"},
    };
    const QByteArray path = qgetenv("PATH");
    for (const auto& c : cases) {
        QTemporaryDir bin;
        const QString argumentFile = bin.filePath(QStringLiteral("argument"));
        // For -1 no script is written, so PATH leads to a folder without any xdg-open and the
        // start itself fails.
        if (c.exitCode >= 0) {
            QFile script(bin.filePath(QStringLiteral("xdg-open")));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                             .arg(argumentFile)
                             .arg(c.exitCode)
                             .toUtf8());
            script.close();
            script.setPermissions(script.permissions() | QFile::ExeOwner);
        }
        // PATH holds nothing but this folder, so an xdg-open installed on the machine cannot
        // answer in place of the script.
        qputenv("PATH", QFile::encodeName(bin.path()));
        QObject context;
        bool told = false;
        QString reason;
        // The blank in the name would show if the path were split into several arguments. The file
        // itself is not created, as the script only notes its name.
        const QString file = bin.filePath(QStringLiteral("a take.wav"));
        openWithDesktopApplication(QUrl::fromLocalFile(file), &context, [&](const QString& why) {
            told = true;
            reason = why;
        });
        // PATH matters only while the call starts the opener, so it is restored before an ASSERT
        // further down can leave the test.
        qputenv("PATH", path);
        // Nothing is told before the opener has answered.
        EXPECT_FALSE(told) << c.name;
        // A successful opening makes no callback, so that case ends the wait by the script's
        // argument file instead of by told.
        const QDeadlineTimer patience(10000);
        while (!told && !patience.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The stand-in has written its argument in one go.
            if (c.exitCode == 0 && QFileInfo(argumentFile).size() > 0)
                break;
        }
        // A late failure report would come within this.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The callback has to come exactly in the cases that list a reason.
        EXPECT_EQ(told, *c.reason != '\0') << c.name;
        // Only the beginning is compared, which leaves room for further detail after the listed
        // text.
        EXPECT_EQ(reason.left(static_cast<qsizetype>(std::strlen(c.reason))), QLatin1String(c.reason))
            << c.name << ": " << reason.toStdString();
        if (c.exitCode >= 0) {
            QFile argument(argumentFile);
            ASSERT_TRUE(argument.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(QString::fromUtf8(argument.readAll()), file) << "one argument, the plain path";
        }
    }
}

// An opener still running when its context goes is let go without a word.
TEST(SystemHelpers, AnOpenerStillRunningAtTheEndTellsNothing)
{
    QTemporaryDir bin;
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nsleep 30\nexit 3\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The old folders stay on PATH here because the script calls sleep, which is a program of its
    // own.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    // Declared outside the inner scope, so the callback would still have a live variable to write
    // to after context is gone.
    bool told = false;
    {
        // Destroyed at the end of this scope while the script sleeps. Its exit code 3 would
        // otherwise be reported as a failure.
        QObject context;
        openWithDesktopApplication(
            QUrl::fromLocalFile(bin.filePath(QStringLiteral("a.wav"))), &context, [&](const QString&) { told = true; });
        qputenv("PATH", path);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    // Gives a report caused by the destruction of context the chance to arrive.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_FALSE(told);
}

TEST(SystemHelpers, MissingHelpFileRaises)
{
    // Caught by hand because the message is checked as well as the type.
    try {
        openHelp(QStringLiteral("/nonexistent/aurvox.html"), QString(), nullptr, [](const QString&) {});
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to open help file /nonexistent/aurvox.html");
    }
}

// The help page in the user's first language that has one, beside the program or installed, else
// the English page; with none at all, the installed English page's place.
TEST(SystemHelpers, HelpPageFollowsTheLanguage)
{
    struct Case {
        const char* name;
        QStringList files; // relative to the installation's root
        QLocale locale;
        const char* expected;
    };
    const Case cases[] = {
        {"GermanInstalled", {"share/aurevant/aurvox.html", "share/aurevant/aurvox.de.html"},
            QLocale(QLocale::German, QLocale::Germany), "share/aurevant/aurvox.de.html"},
        {"GermanBesideTheProgram", {"bin/aurvox.html", "bin/aurvox.de.html", "share/aurevant/aurvox.de.html"},
            QLocale(QLocale::German, QLocale::Austria), "bin/aurvox.de.html"},
        {"EnglishKeepsTheEnglishPage", {"share/aurevant/aurvox.html", "share/aurevant/aurvox.de.html"},
            QLocale(QLocale::English, QLocale::UnitedStates), "share/aurevant/aurvox.html"},
        {"ALanguageWithoutAPage", {"share/aurevant/aurvox.html", "share/aurevant/aurvox.de.html"},
            QLocale(QLocale::French), "share/aurevant/aurvox.html"},
        {"NoGermanPageInstalled", {"share/aurevant/aurvox.html"}, QLocale(QLocale::German),
            "share/aurevant/aurvox.html"},
        {"NothingInstalled", {}, QLocale(QLocale::German), "share/aurevant/aurvox.html"},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("share/aurevant")));
        for (const QString& file : c.files) {
            QFile page(root.filePath(file));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly)) << qPrintable(file);
        }
        EXPECT_EQ(
            helpFilePath(root.filePath(QStringLiteral("bin")), c.locale), root.filePath(QLatin1String(c.expected)))
            << c.name;
    }
}

// Sets an environment variable for the life of the object (unset when `value` is null).
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray* value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnvironment() { m_had ? qputenv(m_name, m_previous) : qunsetenv(m_name); }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_previous;
};

int modeOf(const QString& path)
{
    return static_cast<int>(QFileInfo(path).permissions() &
        (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
            QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
}

QString trashNote(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An account without ~/.local/share: the home trash is made there with private folders, the
// working folder stays as it was, the note names the file's place, and the file comes back.
TEST(SystemHelpers, MoveToTrashMakesTheHomeTrashAndRestoreBringsTheFileBack)
{
    QTemporaryDir home;
    QTemporaryDir working;
    const QByteArray homePath = home.path().toUtf8();
    const ScopedEnvironment homeVariable("HOME", &homePath);
    const ScopedEnvironment dataHome("XDG_DATA_HOME", nullptr);
    const QString before = QDir::currentPath();
    QDir::setCurrent(working.path());

    const QString folder = home.filePath(QStringLiteral("My Takes"));
    QDir().mkpath(folder);
    const struct {
        const char* name;
        const char* trashedName;
    } cases[] = {{"take 1.wav", "take 1.wav"}, {"take 1.wav", "take 1.2.wav"}, {"50%.mp3", "50%.mp3"}};
    std::vector<TrashedFile> trashed;
    for (const auto& c : cases) {
        const QString file = QDir(folder).filePath(QLatin1String(c.name));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.trashedName);
        out.close();
        QString reason;
        const std::optional<TrashedFile> moved = moveToTrash(file, &reason);
        ASSERT_TRUE(moved) << reason.toStdString();
        EXPECT_FALSE(QFile::exists(file));
        const QString trash = home.filePath(QStringLiteral(".local/share/Trash"));
        EXPECT_EQ(moved->trashedPath, trash + QStringLiteral("/files/") + QLatin1String(c.trashedName));
        EXPECT_EQ(moved->infoPath, trash + QStringLiteral("/info/") + QLatin1String(c.trashedName) + ".trashinfo");
        EXPECT_TRUE(QFile::exists(moved->trashedPath));
        const QString note = trashNote(moved->infoPath);
        EXPECT_TRUE(note.startsWith(QStringLiteral("[Trash Info]\nPath=") +
            QString::fromLatin1(QUrl::toPercentEncoding(file, "/")) + QStringLiteral("\nDeletionDate=")))
            << note.toStdString();
        trashed.push_back(*moved);
    }
    for (const char* made :
        {".local", ".local/share", ".local/share/Trash", ".local/share/Trash/files", ".local/share/Trash/info"})
        EXPECT_EQ(
            modeOf(home.filePath(QLatin1String(made))), int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            << made;
    EXPECT_TRUE(QDir(working.path()).isEmpty()) << "nothing in the working folder";
    EXPECT_EQ(homeTrashFolder(), home.filePath(QStringLiteral(".local/share/Trash")));

    // The first comes back; the second finds its name taken again and stays in the trash.
    QString reason;
    EXPECT_TRUE(restoreFromTrash(trashed[0], &reason)) << reason.toStdString();
    EXPECT_TRUE(QFile::exists(trashed[0].originalPath));
    EXPECT_FALSE(QFile::exists(trashed[0].trashedPath));
    EXPECT_FALSE(QFile::exists(trashed[0].infoPath));
    EXPECT_FALSE(restoreFromTrash(trashed[1], &reason));
    EXPECT_TRUE(QFile::exists(trashed[1].trashedPath));
    EXPECT_FALSE(restoreFromTrash(trashed[0], &reason)) << "only once";
    QDir::setCurrent(before);
}

TEST(SystemHelpers, MoveToTrashFollowsXdgDataHomeAndRefusesAMissingFile)
{
    QTemporaryDir data;
    const QByteArray dataPath = data.filePath(QStringLiteral("data")).toUtf8();
    const ScopedEnvironment dataHome("XDG_DATA_HOME", &dataPath);
    const QString file = data.filePath(QStringLiteral("take.wav"));
    QFile(file).open(QIODevice::WriteOnly);
    const std::optional<TrashedFile> moved = moveToTrash(file);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->trashedPath, data.filePath(QStringLiteral("data/Trash/files/take.wav")));
    QString reason;
    EXPECT_FALSE(moveToTrash(file, &reason));
    EXPECT_FALSE(reason.isEmpty());
}

// A file on another file system than the home trash goes to the trash at that file system's top.
TEST(SystemHelpers, MoveToTrashUsesTheTrashOfTheFilesOwnFileSystem)
{
    QTemporaryDir home;
    QTemporaryDir other(QStringLiteral("/dev/shm/aurevant-trash-XXXXXX"));
    struct stat homeInfo {
    }, otherInfo{};
    if (!other.isValid() || ::stat(QFile::encodeName(home.path()).constData(), &homeInfo) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &otherInfo) != 0 || homeInfo.st_dev == otherInfo.st_dev)
        GTEST_SKIP() << "no second file system here";
    const QByteArray dataPath = home.path().toUtf8();
    const ScopedEnvironment dataHome("XDG_DATA_HOME", &dataPath);
    const QString trash = QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid());
    const bool trashWasThere = QFileInfo::exists(trash);
    const QString file = QDir(other.path()).filePath(QStringLiteral("take.wav"));
    QFile(file).open(QIODevice::WriteOnly);
    const std::optional<TrashedFile> moved = moveToTrash(file);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->trashedPath.left(trash.size()), trash);
    EXPECT_TRUE(trashNote(moved->infoPath)
                    .contains(QStringLiteral("\nPath=") +
                        QString::fromLatin1(
                            QUrl::toPercentEncoding(QDir(QStringLiteral("/dev/shm")).relativeFilePath(file), "/"))));
    EXPECT_TRUE(restoreFromTrash(*moved));
    EXPECT_TRUE(QFile::exists(file));
    if (!trashWasThere)
        QDir(trash).removeRecursively();
}

// Without ~/Music the music folder is made, where user-dirs.dirs puts it or else at ~/Music; a
// folder turned off ($HOME itself) stays the home folder.
TEST(SystemHelpers, MusicFolderIsMadeWhereTheUserDirectoriesSay)
{
    const struct {
        const char* name;
        const char* userDirs; // null: no user-dirs.dirs
        const char* expected; // under the home folder; "" for the home folder itself
    } cases[] = {
        {"no file", nullptr, "Music"},
        {"xdg-user-dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n", "Musik"},
        {"comment and blanks", "# written by xdg-user-dirs-update\n  XDG_MUSIC_DIR = \"$HOME/Audio/Mine\"\n",
            "Audio/Mine"},
        {"turned off", "XDG_MUSIC_DIR=\"$HOME/\"\n", ""},
        {"no music line", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "Music"},
    };
    for (const auto& c : cases) {
        QTemporaryDir home;
        const QByteArray homePath = home.path().toUtf8();
        const ScopedEnvironment homeVariable("HOME", &homePath);
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", nullptr);
        if (c.userDirs) {
            QDir().mkpath(home.filePath(QStringLiteral(".config")));
            QFile dirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(c.userDirs);
        }
        const QString expected = *c.expected ? home.filePath(QLatin1String(c.expected)) : home.path();
        EXPECT_EQ(musicFolder(), expected) << c.name;
        EXPECT_TRUE(QFileInfo(expected).isDir()) << c.name;
    }
}

} // namespace
