/*
 * Checks how posted notices are kept in a list and how some of them travel on to the desktop. Each
 * test posts to a NoticeBoard; in the desktop tests a DesktopNotifier on one connection of a
 * private bus sends to a NotificationServer on another, and a callback tells the board whether the
 * window is unseen. Both ends live in this process, so after posting a test has to run the event
 * loop until the server has recorded what it was sent. The list and the deliveries are checked
 * apart, since a notice can be kept without being delivered.
 */
#include "notices/noticeboard.h"

#include "notices/desktopnotifier.h"
#include "support/notificationserver.h"
#include "support/privatebus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

using Icon = UserMessages::Icon;

TEST(NoticeBoard, KeepsNoticesNewestFirstUntilDismissedAndATopicEndsItsOwn)
{
    NoticeBoard board;
    int changed = 0;
    QObject::connect(&board, &NoticeBoard::changed, [&] { ++changed; });
    const auto first = board.post(Icon::Warning, QStringLiteral("Audio was lost"), QStringLiteral("About 1.2 seconds"));
    board.post(Icon::Error, QStringLiteral("Audio Device Error"), QStringLiteral("away"), QStringLiteral("server"));
    board.post(
        Icon::Error, QStringLiteral("Audio Device Error"), QStringLiteral("still away"), QStringLiteral("server"));
    board.post(Icon::Error, QString(), QStringLiteral("Scheduler error: No such file or directory"));
    ASSERT_EQ(board.notices().size(), 3u) << "a notice of a topic replaces the earlier one";
    EXPECT_EQ(board.notices()[0].text, QStringLiteral("Scheduler error: No such file or directory"));
    EXPECT_EQ(board.notices()[1].text, QStringLiteral("still away"));
    EXPECT_EQ(board.notices()[2].id, first);

    board.dismissTopic(QStringLiteral("server"));
    board.dismiss(first);
    ASSERT_EQ(board.notices().size(), 1u);
    EXPECT_EQ(board.notices()[0].text, QStringLiteral("Scheduler error: No such file or directory"));
    // Four posts, one dismissTopic and one dismiss make six. The post that replaced the earlier
    // "server" notice counts once, not as a removal plus an insertion.
    EXPECT_EQ(changed, 6);
    board.dismissTopic(QStringLiteral("server"));
    EXPECT_EQ(changed, 6) << "nothing dismissed, nothing changed";
}

// While the window cannot be seen, each notice also goes to the desktop's notifications; while it
// can, only to the message line. Without a server the notice is kept all the same.
TEST(DesktopNotifier, NoticesReachTheNotificationServerWhileTheWindowIsUnseen)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
    QDBusConnection serverSide = bus.connect(QStringLiteral("server"));
    ASSERT_TRUE(serverSide.isConnected());
    NotificationServer server;
    // The service name is claimed only further down, with registerService, so the posts before
    // that find no notification server on the bus.
    ASSERT_TRUE(server.serve(serverSide, false));

    NoticeBoard board;
    DesktopNotifier notifier(bus.connect(QStringLiteral("client")));
    bool unseen = false;
    // The callback reads the local by reference, so setting unseen to true below takes effect from
    // the next post on.
    board.setDesktopNotifier(&notifier, [&] { return unseen; });

    board.post(Icon::Warning, QStringLiteral("Audio was lost"), QStringLiteral("seen in the window"));
    board.post(Icon::Error, QString(), QStringLiteral("no server yet"));
    unseen = true;
    // This one is unseen but has no server to go to. It is not sent later either: the first notice
    // received below is the one posted after the name was claimed.
    board.post(Icon::Error, QString(), QStringLiteral("no server yet"));
    ASSERT_TRUE(serverSide.registerService(QStringLiteral("org.freedesktop.Notifications")));
    board.post(Icon::Error, QStringLiteral("Can not write audio file."),
        QStringLiteral("The recording was stopped\r\nDisk full"));
    board.post(Icon::Error, QString(), QStringLiteral("Scheduler error: No such file or directory"));

    QElapsedTimer waited;
    waited.start();
    // The loop must serve events, or the calls would never reach the server object in this thread.
    // After five seconds it gives up and the size check below fails.
    while (server.received.size() < 2 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    ASSERT_EQ(server.received.size(), 2u);
    EXPECT_EQ(server.received[0].application, QStringLiteral("Aurevant"));
    EXPECT_EQ(server.received[0].icon, QStringLiteral(AUREVANT_APP_ID));
    EXPECT_EQ(server.received[0].summary, QStringLiteral("Can not write audio file."));
    EXPECT_EQ(server.received[0].body, QStringLiteral("The recording was stopped\nDisk full"));
    EXPECT_EQ(server.received[1].summary, QStringLiteral("Aurevant"));
    EXPECT_EQ(server.received[1].body, QStringLiteral("Scheduler error: No such file or directory"));
    // All five posts are kept though only two were delivered. The two with the same text stay
    // separate, because without a topic nothing is replaced.
    EXPECT_EQ(board.notices().size(), 5u);
}

// A state told once: the notice of a topic that replaces an earlier one only changes the message
// line; once the topic is over, a new occurrence is told again.
TEST(DesktopNotifier, ATopicIsToldOnceUntilItIsOver)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
    QDBusConnection serverSide = bus.connect(QStringLiteral("server"));
    ASSERT_TRUE(serverSide.isConnected());
    NotificationServer server;
    ASSERT_TRUE(server.serve(serverSide));

    NoticeBoard board;
    DesktopNotifier notifier(bus.connect(QStringLiteral("client")));
    board.setDesktopNotifier(&notifier, [] { return true; });
    const QString topic = QStringLiteral("sound server lost");
    board.post(Icon::Error, QStringLiteral("Audio Device Error"), QStringLiteral("gone"), topic);
    board.post(Icon::Error, QStringLiteral("Audio Device Error"), QStringLiteral("still gone, in more words"), topic);
    ASSERT_EQ(board.notices().size(), 1u);
    EXPECT_EQ(board.notices().front().text, QStringLiteral("still gone, in more words"));
    board.dismissTopic(topic);
    board.post(Icon::Error, QStringLiteral("Audio Device Error"), QStringLiteral("gone again"), topic);
    // Serves as an end marker: had the replacing notice been sent too, it would stand before this
    // one and push it out of third place.
    board.post(Icon::Error, QString(), QStringLiteral("the last one"));

    QElapsedTimer waited;
    waited.start();
    while (server.received.size() < 3 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // The loop above stops at the third notice; this gives a surplus fourth the chance to arrive
    // before the exact count is checked.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_EQ(server.received.size(), 3u);
    EXPECT_EQ(server.received[0].body, QStringLiteral("gone"));
    EXPECT_EQ(server.received[1].body, QStringLiteral("gone again"));
    EXPECT_EQ(server.received[2].body, QStringLiteral("the last one"));
}

} // namespace
