/*
 * Connects a notice board to a real main window, posts two notices and clicks them away, checking
 * text, height and mask at each stage. The widgets are found by object name, so those names are
 * part of what the test relies on.
 */
#include "mainwindow/mainwindow.h"

#include "base/clock.h"
#include "notices/noticeboard.h"
#include "settings/config.h"

#include <QLabel>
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

} // namespace
