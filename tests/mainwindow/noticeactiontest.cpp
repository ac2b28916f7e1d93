#include "mainwindow/mainwindow.h"

#include "base/clock.h"
#include "notices/noticeboard.h"
#include "settings/config.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// A notice with something to do about it ("Undo") offers it on the message line while it is the
// newest; the button runs it once and takes the notice away. A notice without one shows no button.
TEST(NoticeLine, OffersTheNewestNoticesActionWhichRunsOnce)
{
    Config config;
    SystemClock clock;
    MainWindow window(config, clock);
    NoticeBoard board;
    window.setNoticeBoard(board);
    window.applySkinShape();
    window.show();
    auto* action = window.findChild<QToolButton*>(QStringLiteral("noticeAction"));
    auto* text = window.findChild<QLabel*>(QStringLiteral("noticeText"));
    ASSERT_TRUE(action && text);

    int undone = 0;
    board.post(UserMessages::Icon::Warning, QStringLiteral("Audio was lost"), QStringLiteral("About 1.5 seconds"));
    EXPECT_FALSE(action->isVisible());
    board.post(UserMessages::Icon::Information, QStringLiteral("Recording browser"),
        QStringLiteral("\"take.wav\" was moved to the trash."), QStringLiteral("Undo"), [&] { ++undone; });
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(action->text(), QStringLiteral("Undo"));
    EXPECT_TRUE(text->text().contains(QStringLiteral("moved to the trash")));

    action->click();
    EXPECT_EQ(undone, 1);
    ASSERT_EQ(board.notices().size(), 1u);
    EXPECT_EQ(board.notices().front().caption, QStringLiteral("Audio was lost"));
    EXPECT_FALSE(action->isVisible());
    board.runAction(12345);
    EXPECT_EQ(undone, 1) << "a notice that is gone runs nothing";
}

} // namespace
