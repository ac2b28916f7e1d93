/*
 * Checks how the default browser's command line is found and how a help page opens with it. The
 * first test hands desktop entry texts straight to the parser. The others use a fixture that
 * points the XDG variables at a temporary folder, write desktop files there and then ask for the
 * browser, so the machine's own choice plays no part. SetUp makes the folders that write() needs
 * and saves the environment; TearDown puts it back for later tests in the same process.
 */
#include "settings/browsercommand.h"
#include "settings/systemhelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace aurevant;

namespace {

// Only the [Desktop Entry] group counts, wherever it stands, and the key must be Exec in full.
// Field codes go, %% becomes one percent sign, \s becomes a space, and a text without a command
// gives an empty string. The spaces round a dropped code stay inside the line but not at its end:
// "%F --x" leaves two spaces before --x, a closing " %u" leaves none.
TEST(DesktopExecCommand, DropsFieldCodes)
{
    struct Case {
        QString entry;
        QString command;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nName=Firefox\nExec=firefox-esr %u\n", "firefox-esr"},
        {"[Desktop Entry]\nExec=/usr/bin/chromium --new-window %U\n", "/usr/bin/chromium --new-window"},
        {"[Desktop Entry]\nExec=\"/opt/My Browser/browser\" %F --x\n", "\"/opt/My Browser/browser\"  --x"},
        {"[Desktop Entry]\nExec=browser --rate=50%% %i %c %k\n", "browser --rate=50%"},
        {"[Desktop Entry]\nExec = browser\\s2\n", "browser 2"},
        {"[Desktop Action new-window]\nExec=other %u\n[Desktop Entry]\nExec=browser %u\n", "browser"},
        {"[Desktop Entry]\nExecutable=nothing\n", ""},
        {"[Desktop Entry]\nName=No command\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopExecCommand(c.entry), c.command) << c.entry.toStdString();
}

// The desktop's choice is read from the XDG files; the test gives it a private set of them.
class BrowserCommand : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            saved[name] = qgetenv(name);
        // Without these xdg-settings cannot find a desktop of its own to ask, so it reads the
        // files given here.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "BROWSER",
                 "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID",
                 "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"}) {
            // qgetenv gives a null array for a variable that is not set and an empty one for a
            // variable set to nothing; TearDown relies on the difference.
            saved[name] = qgetenv(name);
            qunsetenv(name);
        }
        QDir(home.path()).mkpath(QStringLiteral("config"));
        QDir(home.path()).mkpath(QStringLiteral("data/applications"));
        // The lists of system folders name the same private folders as the user's own, so no
        // installed desktop file or system default can answer instead.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value.isNull())
                qunsetenv(name.c_str());
            else
                qputenv(name.c_str(), value);
        }
    }
    // The path is relative to the temporary folder, and its directory must exist, since QFile
    // makes none. A failed ASSERT leaves only this helper, not the test that called it. The file
    // is closed, and so flushed, on return.
    void write(const QString& relative, const QByteArray& text)
    {
        QFile file(home.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir home;
    std::map<std::string, QByteArray> saved;
};

TEST_F(BrowserCommand, IsTheDefaultBrowsersCommandLine)
{
    write(QStringLiteral("data/applications/aurevant-test-browser.desktop"),
        "[Desktop Entry]\nType=Application\nName=Test browser\nExec=/usr/bin/true --new-tab %u\n"
        "MimeType=x-scheme-handler/http;text/html;\n");
    write(QStringLiteral("config/mimeapps.list"),
        "[Default Applications]\nx-scheme-handler/http=aurevant-test-browser.desktop\n"
        "x-scheme-handler/https=aurevant-test-browser.desktop\ntext/html=aurevant-test-browser.desktop\n");
    EXPECT_EQ(browserCommand(), "/usr/bin/true --new-tab");
}

TEST_F(BrowserCommand, IsEmptyWhenTheDesktopNamesNone)
{
    EXPECT_EQ(browserCommand(), "");
}

// xdg-open drops the anchor of a file address, so a help topic goes to the browser itself.
TEST_F(BrowserCommand, HelpOpensAtItsTopicInTheDefaultBrowser)
{
    const QString arguments = home.filePath(QStringLiteral("arguments"));
    const QString browser = home.filePath(QStringLiteral("browser.sh"));
    // Written aside and renamed: the file appears whole.
    write(QStringLiteral("browser.sh"),
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + arguments.toUtf8() + ".part\" && mv \"" + arguments.toUtf8() +
            ".part\" \"" + arguments.toUtf8() + "\"\n");
    // Without the execute permission the script could not be started as a browser.
    QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write(QStringLiteral("data/applications/aurevant-test-browser.desktop"),
        "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser.toUtf8() + " %u\n");
    write(QStringLiteral("config/mimeapps.list"),
        "[Default Applications]\nx-scheme-handler/http=aurevant-test-browser.desktop\n"
        "x-scheme-handler/https=aurevant-test-browser.desktop\ntext/html=aurevant-test-browser.desktop\n");
    // The space in the name shows that the address is encoded: the script must receive it as %20.
    write(QStringLiteral("help page.html"), "<html></html>");

    QObject context;
    bool failed = false;
    openHelp(home.filePath(QStringLiteral("help page.html")), QStringLiteral("vox"), &context,
        [&](const QString&) { failed = true; });
    QFile written(arguments);
    const QDeadlineTimer deadline(10000);
    // The script runs in a process of its own, so its file is polled for up to ten seconds; if it
    // never comes, the open below fails the test.
    while (!written.exists() && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The script prints each argument on a line of its own, so equality after trimming the last
    // newline also shows that it was given exactly one.
    EXPECT_EQ(QString::fromUtf8(written.readAll()).trimmed(),
        QUrl::fromLocalFile(home.filePath(QStringLiteral("help page.html"))).toString(QUrl::FullyEncoded) +
            QStringLiteral("#vox"));
    // A failure reported through the event loop would still be waiting; this lets it reach the
    // callback before the flag is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(failed);
}

// A missing file is told by an exception thrown from the call itself, so the callback here has
// nothing to do.
TEST_F(BrowserCommand, MissingHelpFileRaisesItsMessage)
{
    const QString missing = home.filePath(QStringLiteral("aurvox.html"));
    try {
        QObject context;
        openHelp(missing, QString(), &context, [](const QString&) {});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromStdString(error.what()), QStringLiteral("Unable to open help file ") + missing);
    }
}

} // namespace
