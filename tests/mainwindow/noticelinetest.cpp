#include "mainwindow/noticeline.h"
#include "mainwindow/mainwindow.h"

#include "base/clock.h"
#include "notices/noticeboard.h"
#include "settings/config.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// The message line hangs below the window while there are notices: it shows the newest with how
// many there are, and its button dismisses the newest; with none left the line goes.
TEST(NoticeLine, ShowsTheNewestUntilDismissed)
{
    Config config;
    SystemClock clock;
    MainWindow window(config, clock);
    NoticeBoard board;
    window.setNoticeBoard(board);
    window.applySkinShape();
    window.show();
    // Taken before any notice, as the height to grow from and return to.
    const int skinHeight = window.height();
    auto* line = window.findChild<QWidget*>(QStringLiteral("noticeLine"));
    auto* text = window.findChild<QLabel*>(QStringLiteral("noticeText"));
    auto* dismiss = window.findChild<QToolButton*>(QStringLiteral("noticeDismiss"));
    ASSERT_TRUE(line && text && dismiss);
    EXPECT_FALSE(line->isVisible());

    board.post(
        UserMessages::Icon::Warning, QStringLiteral("Audio was lost"), QStringLiteral("About 1.5 seconds\r\nmore"));
    // With an empty caption the text stands alone, without a leading colon.
    board.post(UserMessages::Icon::Error, QString(), QStringLiteral("Scheduler error: No such file or directory"));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(window.height(), skinHeight + MainWindow::kNoticeLineHeight);
    EXPECT_EQ(line->geometry().top(), skinHeight);
    // The mask has to grow with the window, or the line would be clipped away.
    EXPECT_TRUE(window.mask().contains(line->geometry().center()));
    EXPECT_EQ(text->text(), QStringLiteral("(2) Scheduler error: No such file or directory"));
    // The tooltip still holds the older notice, its line break reduced to a plain newline.
    EXPECT_TRUE(line->toolTip().contains(QStringLiteral("About 1.5 seconds\nmore")));
    if (qEnvironmentVariableIsSet("AUREVANT_GRAB_NOTICE"))
        window.grab().save(qEnvironmentVariable("AUREVANT_GRAB_NOTICE"));

    dismiss->click();
    // A single notice has no count, and only the first line of its text is shown.
    EXPECT_EQ(text->text(), QStringLiteral("Audio was lost: About 1.5 seconds"));
    dismiss->click();
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(window.height(), skinHeight);
    EXPECT_TRUE(board.notices().empty());
}

// A notice too long for the line keeps what it says of a path and the path's file name, losing its
// caption, the path's folders and, where it must, the middle of the file name; the whole is in the
// tooltip. A notice of something done is shown in
// another colour than a problem's and goes by itself, while the problem stays.
TEST(NoticeLine, KeepsThePathsFileNameAndLetsWhatIsDoneGo)
{
    Config config;
    SystemClock clock;
    MainWindow window(config, clock);
    NoticeBoard board;
    window.setNoticeBoard(board);
    window.applySkinShape();
    window.show();
    auto* text = window.findChild<QLabel*>(QStringLiteral("noticeText"));
    ASSERT_TRUE(text);

    const QString path =
        QStringLiteral("/home/anna/Music/Radio archive/Evening shows of the week/2027-Jan-04-20-00-00.mp3");
    board.post(UserMessages::Icon::Warning, QStringLiteral("Audio was lost"), QStringLiteral("About 1.5 seconds"));
    const QColor problemColour = text->palette().color(QPalette::WindowText);
    board.post(UserMessages::Icon::Information, QStringLiteral("Save the last minutes"),
        QStringLiteral("Saved the last 30.0 s to ") + path, NoticeLine::kDoneTopic);
    const QString shown = text->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("(2) Saved the last 30.0 s to "))) << qPrintable(shown);
    // The file name's beginning (its date) and end stay.
    EXPECT_TRUE(shown.contains(QStringLiteral("/2027-Jan"))) << qPrintable(shown);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("-00.mp3"))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << qPrintable(shown);
    EXPECT_LE(text->fontMetrics().horizontalAdvance(shown), text->width());
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("noticeLine"))->toolTip().contains(path));
    EXPECT_NE(text->palette().color(QPalette::WindowText), problemColour);

    // A text without a path loses its middle, not its end.
    board.post(UserMessages::Icon::Error, QString(),
        QStringLiteral("The recording could not go on because the sound server stopped answering; it ends here"));
    EXPECT_TRUE(text->text().endsWith(QStringLiteral("it ends here"))) << qPrintable(text->text());
    board.dismiss(board.notices().front().id);

    for (QDeadlineTimer deadline(30000); board.notices().size() > 1 && !deadline.hasExpired(); QThread::msleep(20))
        QCoreApplication::processEvents();
    ASSERT_EQ(board.notices().size(), 1u);
    EXPECT_EQ(board.notices().front().caption, QStringLiteral("Audio was lost"));
    EXPECT_EQ(text->text(), QStringLiteral("Audio was lost: About 1.5 seconds"));
    EXPECT_EQ(text->palette().color(QPalette::WindowText), problemColour);
}

} // namespace
