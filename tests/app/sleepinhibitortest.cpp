#include "app/sleepinhibitor.h"
#include "mainwindow/mainwindow.h"
#include "scheduler/schedulerengine.h"
#include "schedulerwindow/eventlistmodel.h"
#include "schedulerwindow/schedulerwindow.h"
#include "settings/scheduledevent.h"
#include "settings/schedulefiles.h"
#include "startedprogram.h"
#include "support/audiofile.h"
#include "support/privatebus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <vector>

using namespace aurevant;

namespace {

// The desktop portal's Inhibit as a desktop offers it: each call answered with a request object
// that holds the inhibitor until it is closed.
class StandInPortal : public QDBusVirtualObject {
public:
    // The arguments of one call in their order on the bus, with the reason taken out of the
    // options map, and the handle given back for it.
    struct Inhibit {
        QString window;
        uint flags = 0;
        QString reason;
        QString handle;
    };
    std::vector<Inhibit> inhibits;
    // Object paths of the requests that were closed, to be compared with the handles handed out.
    QStringList closed;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() == SleepInhibitor::kPortalInterface && message.member() == QLatin1String("Inhibit")) {
            const QVariantList arguments = message.arguments();
            // The caller's unique name becomes a valid path element: ":1.42" loses its colon and
            // turns into "1_42", so its first handle ends in "request/1_42/inhibit1".
            QString sender = message.service().mid(1);
            sender.replace(QLatin1Char('.'), QLatin1Char('_'));
            const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/inhibit%2")
                                       .arg(sender)
                                       .arg(inhibits.size() + 1);
            // The options arrive as a still packed bus argument, which qdbus_cast unpacks into a
            // map before the reason is looked up.
            inhibits.push_back({arguments.value(0).toString(), arguments.value(1).toUInt(),
                qdbus_cast<QVariantMap>(arguments.value(2)).value(QStringLiteral("reason")).toString(), handle});
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Request") &&
            message.member() == QLatin1String("Close")) {
            // Close is called on the request's own path, so the path alone tells which inhibitor
            // is meant.
            closed << message.path();
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
};

// logind's Manager.Inhibit: the lock is the write end of a pipe, held while the caller keeps it
// open; the read end here sees the end of file once every copy of it is closed.
class StandInLogind : public QDBusVirtualObject {
public:
    struct Lock {
        QStringList arguments;
        int readEnd = -1;
    };
    std::vector<Lock> locks;

    ~StandInLogind() override
    {
        // The read ends stay open for the whole test, because released() looks at them.
        for (const Lock& lock : locks)
            ::close(lock.readEnd);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != SleepInhibitor::kLogindInterface || message.member() != QLatin1String("Inhibit"))
            return false;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        QStringList arguments;
        for (const QVariant& argument : message.arguments())
            arguments << argument.toString();
        locks.push_back({arguments, ends[0]});
        // QDBusUnixFileDescriptor keeps a duplicate, so the original write end is closed right
        // after. Left open here, it would keep the pipe from ever reaching its end, and released()
        // could not become true.
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]);
        return true;
    }
    bool released(std::size_t lock) const
    {
        pollfd entry{locks.at(lock).readEnd, POLLIN, 0};
        char byte = 0;
        // With a writer left and no data, poll() returns 0 at once and read() is not reached,
        // where it would block. When the last writer is gone, poll() reports the hang-up and
        // read() returns 0.
        return poll(&entry, 1, 0) == 1 && read(entry.fd, &byte, 1) == 0;
    }
};

// The program over two private buses, one as the session bus and one as the system bus, each
// with the stand-in the test puts there.
class SleepInhibitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sessionBus.started() && systemBus.started()) << "dbus-daemon did not start";
        desktop = sessionBus.connect(QStringLiteral("desktop"));
        system = systemBus.connect(QStringLiteral("login"));
        programSession = sessionBus.connect(QStringLiteral("program"));
        programSystem = systemBus.connect(QStringLiteral("program-system"));
    }
    void offerPortal()
    {
        // SubPath brings calls below the portal's path here too; without it, Close on a request
        // would find no object. The object is registered before the name, so a caller that sees
        // the service also finds it.
        ASSERT_TRUE(desktop.registerVirtualObject(SleepInhibitor::kPortalPath, &portal, QDBusConnection::SubPath));
        ASSERT_TRUE(desktop.registerService(SleepInhibitor::kPortalService));
    }
    void offerLogind()
    {
        ASSERT_TRUE(system.registerVirtualObject(SleepInhibitor::kLogindPath, &logind));
        ASSERT_TRUE(system.registerService(SleepInhibitor::kLogindService));
    }
    void start(const std::function<void(Config&)>& change = [](Config&) {})
    {
        ApplicationSeams seams;
        seams.sessionBus = [this] { return programSession; };
        seams.systemBus = [this] { return programSystem; };
        program.start(change, std::move(seams));
        ASSERT_TRUE(program.started);
    }
    QString trayTip() { return program.app->mainWindow().trayToolTip(); }
    // Compares the last line, as the line break in front of the text must match too.
    bool trayTipEnds(const char* line) { return trayTip().endsWith(QLatin1Char('\n') + QLatin1String(line)); }

    PrivateBus sessionBus;
    PrivateBus systemBus;
    // QDBusConnection has no default constructor; these unconnected ones are placeholders until
    // SetUp().
    QDBusConnection desktop{QString()};
    QDBusConnection system{QString()};
    QDBusConnection programSession{QString()};
    QDBusConnection programSystem{QString()};
    StandInPortal portal;
    StandInLogind logind;
    StartedProgram program;
};

TEST_F(SleepInhibitorTest, ThePortalKeepsTheComputerAwakeWhileATakeRunsAndIsReleasedAtItsEnd)
{
    offerPortal();
    // Offered as well, so that the empty list of locks at the end shows that the portal is
    // preferred.
    offerLogind();
    start();
    RecordingController& recorder = program.app->recorder();
    recorder.start();
    program.deliver(0.5, 3000);
    ASSERT_TRUE(waitFor([&] { return trayTipEnds("The computer is kept awake"); })) << trayTip().toStdString();
    ASSERT_EQ(portal.inhibits.size(), 1u);
    EXPECT_EQ(portal.inhibits[0].window, QString());
    EXPECT_EQ(portal.inhibits[0].flags, 4u | 8u);
    EXPECT_EQ(portal.inhibits[0].reason, QStringLiteral("Recording"));

    // A pause is part of the take.
    recorder.togglePause();
    // The pause must have reached the recorder before more audio comes, or those blocks would
    // still count as recorded.
    program.settle();
    program.deliver(0.3, 3000);
    recorder.togglePause();
    program.settle();
    program.deliver(0.3, 3000);
    EXPECT_TRUE(portal.closed.isEmpty());

    recorder.stop();
    program.deliver(0.1, 0);
    ASSERT_TRUE(waitFor([&] { return !portal.closed.isEmpty(); }));
    EXPECT_EQ(portal.closed, QStringList{portal.inhibits[0].handle});
    EXPECT_EQ(trayTip(), QStringLiteral("Aurevant: Ready"));
    // Going on after the pause asked for no second inhibitor.
    EXPECT_EQ(portal.inhibits.size(), 1u);
    EXPECT_TRUE(logind.locks.empty());
}

// An event due within five minutes holds the inhibitor ahead of its start, through its recording,
// until its stop; one further away does not.
TEST_F(SleepInhibitorTest, AScheduledRecordingKeepsItAwakeFromFiveMinutesBeforeItsStart)
{
    offerPortal();
    start([](Config& c) { c.schedulerEnabled = true; });
    // Ten minutes ahead lies outside the five-minute lead; four minutes ahead, set further down,
    // lies inside it.
    const QDateTime begin = program.clock.now().addSecs(10 * 60);
    ScheduledEvent event;
    event.name = QStringLiteral("Morning show");
    event.repeatMode = 1;
    event.startDate = toOleDate(begin);
    event.stopDate = toOleDate(begin.addSecs(600));
    EXPECT_FALSE(program.app->sleepInhibitor()->watchingTheClock()) << "no event ahead";
    program.app->schedulerWindow().model().addEvent(event);
    // The event went straight into the model, so the window's signal is given by hand.
    emit program.app->schedulerWindow().scheduleChanged();
    // Real time, not the fake clock: a call made by mistake gets 300 ms to arrive before its
    // absence is checked.
    const QDeadlineTimer quiet(300);
    while (!quiet.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(portal.inhibits.empty());
    EXPECT_TRUE(program.app->sleepInhibitor()->watchingTheClock());

    program.clock.set(begin.addSecs(-4 * 60));
    emit program.app->schedulerWindow().scheduleChanged();
    ASSERT_TRUE(waitFor([&] { return !portal.inhibits.empty(); }));
    EXPECT_EQ(portal.inhibits[0].reason, QStringLiteral("Recording 'Morning show'"));
    EXPECT_EQ(portal.inhibits[0].flags, 4u | 8u);

    program.clock.set(begin);
    program.app->scheduler().checkSchedule();
    program.deliver(1, 3000);
    ASSERT_TRUE(program.app->recorder().writing());
    // The event stops 600 seconds after its start, so 601 is just past it.
    program.clock.set(begin.addSecs(601));
    program.app->scheduler().checkSchedule();
    program.deliver(0.1, 0);
    ASSERT_FALSE(program.app->recorder().writing());
    ASSERT_TRUE(waitFor([&] { return !portal.closed.isEmpty(); }));
    EXPECT_EQ(portal.closed, QStringList{portal.inhibits[0].handle});
    // One inhibitor covers both the lead and the recording; the start of the take did not ask for
    // another.
    EXPECT_EQ(portal.inhibits.size(), 1u);
    EXPECT_FALSE(program.app->sleepInhibitor()->watchingTheClock()) << "the event is over";
}

// As when the user's timer starts the program a minute before its event.
TEST_F(SleepInhibitorTest, AStartShortlyBeforeAnEventKeepsItAwakeAtOnce)
{
    offerPortal();
    // This runs after the data folder is made and before the program is, so the events file is in
    // place when the program reads it.
    start([this](Config& c) {
        c.schedulerEnabled = true;
        c.eventCount = 1;
        EventTable events;
        events[0].name = QStringLiteral("Lecture");
        events[0].repeatMode = 1;
        // The file keeps the time of day apart from the date.
        events[0].startDate = toOleDate(program.clock.now().addSecs(60));
        // In such a date the whole part is the day and the fraction the time: 45000.75 leaves
        // 0.75, which is 18:00.
        events[0].startTime = events[0].startDate - std::floor(events[0].startDate);
        events[0].stopDate = toOleDate(program.clock.now().addSecs(3600));
        events[0].stopTime = events[0].stopDate - std::floor(events[0].stopDate);
        saveEvents(dataFolderPath() + QStringLiteral("events.xml"), events, 1);
    });
    // No signal and no schedule check is given here; starting the program has to be enough.
    ASSERT_TRUE(waitFor([&] { return !portal.inhibits.empty(); }));
    EXPECT_EQ(portal.inhibits[0].reason, QStringLiteral("Recording 'Lecture'"));
}

TEST_F(SleepInhibitorTest, WithoutAPortalLogindsLockIsTakenAndItsDescriptorClosedAtTheEnd)
{
    offerLogind();
    start();
    program.app->recorder().start();
    program.deliver(0.5, 3000);
    ASSERT_TRUE(waitFor([&] { return trayTipEnds("The computer is kept awake"); })) << trayTip().toStdString();
    ASSERT_EQ(logind.locks.size(), 1u);
    EXPECT_EQ(logind.locks[0].arguments,
        (QStringList{QStringLiteral("sleep:idle"), QStringLiteral("Aurevant"), QStringLiteral("Recording"),
            QStringLiteral("block")}));
    program.deliver(0.5, 3000);
    QCoreApplication::processEvents();
    // Still held after more audio, so the descriptor was kept and not dropped once the call had
    // been answered.
    EXPECT_FALSE(logind.released(0));

    program.app->recorder().stop();
    program.deliver(0.1, 0);
    EXPECT_TRUE(waitFor([&] { return logind.released(0); }));
    EXPECT_EQ(logind.locks.size(), 1u);
}

TEST_F(SleepInhibitorTest, WhenNeitherAnswersTheRecordingGoesOnAndTheTraySaysSo)
{
    // Neither service is offered, so both calls go to names that nobody owns on these buses.
    start();
    RecordingController& recorder = program.app->recorder();
    recorder.start();
    program.deliver(0.5, 3000);
    ASSERT_TRUE(waitFor([&] { return trayTipEnds("Could not keep the computer awake"); })) << trayTip().toStdString();
    const QString file = recorder.currentFile();
    program.deliver(1, 3000);
    EXPECT_TRUE(recorder.writing());
    EXPECT_EQ(recorder.currentFile(), file);
    // The failure shows in the tray alone; a message box would interrupt the recording's user.
    EXPECT_TRUE(program.messages.shown.empty());
    recorder.stop();
    program.deliver(0.1, 0);
    EXPECT_EQ(trayTip(), QStringLiteral("Aurevant: Ready"));
    // Blocks are a tenth of a second: 5 before the check and 10 after it make 15 of 4800 frames,
    // 72000 in all. The block delivered after stop() is not in the file.
    EXPECT_EQ(decodeAudioFile(file).frames(), 15 * 4800);
}

} // namespace
