/*
 * Drives ScheduleTimer against a real user setup kept in a temporary folder and compares the files
 * it writes and the commands it gives with what each schedule calls for. The first test feeds a
 * table of schedules through SchedulerEngine, takes the next start from it, hands that to
 * keepInStep and runs the event loop until the timer is idle. The cases share one home folder, and
 * some share one ScheduleTimer, so their order is part of the test. The second test moves a fake
 * clock past a start and waits for the signal that tells of it.
 */
#include "scheduler/scheduletimer.h"
#include "recording/recordingcontroller.h"
#include "scheduler/schedulerengine.h"
#include "settings/config.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <ostream>
#include <vector>

using namespace aurevant;

// Readable texts in a failure.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
static void PrintTo(const QDateTime& moment, std::ostream* out)
{
    *out << moment.toString(Qt::ISODate).toStdString();
}

namespace {

OleDate timeOfDay(int h, int m, int s = 0)
{
    // Day zero of an OLE date is 30 December 1899, so the result is the bare fraction of a day:
    // 7:30 gives 0.3125.
    return toOleDate(QDate(1899, 12, 30), QTime(h, m, s));
}

ScheduledEvent weekly(const QDate& day, QTime start, QTime stop, bool cancelled = false)
{
    ScheduledEvent event;
    event.name = QStringLiteral("Weekly");
    event.startTime = timeOfDay(start.hour(), start.minute(), start.second());
    event.stopTime = timeOfDay(stop.hour(), stop.minute(), stop.second());
    // A stop earlier in the day than the start belongs to the next day, as with 23:59:59 to 0:30;
    // equal times count as the same day.
    event.endsNextDay = stop < start;
    // Qt numbers the days 1 for Monday to 7 for Sunday, while the array starts with Monday at 0.
    event.days[static_cast<std::size_t>(day.dayOfWeek() - 1)] = true;
    event.cancelled = cancelled;
    return event;
}

ScheduledEvent fixedDate(const QDateTime& start, const QDateTime& stop)
{
    ScheduledEvent event;
    event.name = QStringLiteral("Once");
    event.repeatMode = 1;
    event.startDate = toOleDate(start);
    event.stopDate = toOleDate(stop);
    // The whole part of an OLE date is the day and the rest the time, so taking off the floor
    // leaves the time alone: 20:15:30 becomes about 0.844.
    event.startTime = event.startDate - std::floor(event.startDate);
    event.stopTime = event.stopDate - std::floor(event.stopDate);
    return event;
}

// The defaults stand for a tool that did not start or did not finish, so a check for exit code 0
// fails in that case too.
struct ToolResult {
    int exitCode = -1;
    QString out;
};

ToolResult runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Warnings go to the error channel; merged into the output, they reach the checks that it is
    // empty.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    // The exit code means something only after a normal exit, so a crash is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromLocal8Bit(process.readAll())};
}

QString readText(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty text. The test relies on this for the list of
    // systemctl calls, which does not exist when no call was made.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Gives the value of the first line that starts with the key and an equals sign, or an empty text
// when there is none. Matching the equals sign too keeps a longer key with the same beginning from
// being taken.
QString keyValue(const QString& text, const QString& key)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

// A time zone of its own, away from UTC and with summer time, so that a local time written as
// UTC shows.
class TimeZone {
public:
    // The old value is saved before the body overwrites it, and tzset makes the C library read the
    // new one. Programs started later inherit the variable, so systemd-analyze works in the same
    // zone as the test.
    explicit TimeZone(const char* zone) : m_saved(qgetenv("TZ")), m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZone()
    {
        // An unset TZ and an empty one both read as empty bytes but mean different zones, local
        // time and UTC, so the flag decides which state comes back.
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

// The schedule turned into the units that start the program, as the user's systemd would take
// them: each written file is checked by systemd-analyze (verify for the units, calendar for the
// timer's time) or desktop-file-validate, and systemctl is a script that keeps its calls and says
// where the manager found the timer.
TEST(ScheduleTimer, UnitsFollowTheScheduleAndSystemdTakesThem)
{
    const TimeZone zone("Europe/Berlin");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString calls = home.filePath(QStringLiteral("calls"));
    const QString found = home.filePath(QStringLiteral("found"));
    const QString systemctl = home.filePath(QStringLiteral("systemctl"));
    {
        // The inner block closes the file before anything runs it, so that its text is on disk and
        // it is no longer open for writing.
        QFile script(systemctl);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The calls are made with --user first, so the command is the second argument. Each call
        // appends its arguments as one line to the calls file, and show also prints the content of
        // the found file, which a case can set to another folder.
        script.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n[ \"$2\" = show ] && cat '%2'\nexit 0\n")
                         .arg(calls, found)
                         .toUtf8());
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const QString runtime = home.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);

    // Programs where systemd runs them directly, and where it runs them through a shell.
    const QString plainProgram = home.filePath(QStringLiteral("Aure vant %h 100%/aurevant"));
    // Between them the two paths hold a space, percent signs, quotes, a backslash and $HOME, which
    // mean something to systemd or to a shell. A missing escape would change the path that the
    // unit starts.
    const QString oddProgram = home.filePath(QStringLiteral("it's \"odd\" \\ $HOME/aurevant"));
    for (const QString& program : {plainProgram, oddProgram}) {
        QDir().mkpath(QFileInfo(program).absolutePath());
        // The links give both paths an executable target, which systemd-analyze verify looks for
        // when it checks the service.
        ASSERT_TRUE(QFile::link(QStringLiteral("/bin/true"), program));
    }

    const QDateTime now = QDateTime::currentDateTime().addMSecs(-QTime::currentTime().msec());
    // The dates are counted from the real day because systemd-analyze calendar works out the next
    // elapse from the real clock; a fixed date would one day lie in the past.
    const QDate in2 = now.date().addDays(2);
    const QDate in1 = now.date().addDays(1);
    const QString timerName = kScheduledStartName + QStringLiteral(".timer");
    // The calls are compared as an ordered list. The reload comes first so that the manager knows
    // the new files when show asks where it found the timer, and the restart makes an already
    // running timer take the new time.
    const QStringList write = {QStringLiteral("--user daemon-reload"),
        QStringLiteral("--user show --property=FragmentPath --value ") + timerName,
        QStringLiteral("--user enable ") + timerName, QStringLiteral("--user restart ") + timerName};
    const QStringList remove = {QStringLiteral("--user show --property=FragmentPath --value ") + timerName,
        QStringLiteral("--user disable --now ") + timerName, QStringLiteral("--user daemon-reload")};

    struct Case {
        const char* name;
        std::vector<ScheduledEvent> events;
        bool schedulerOn = true;
        bool systemdRuns = true;
        bool managerReadsOurFolder = true;
        QString program;
        StartMechanism mechanism;
        QDateTime start; // of the event the program is started for
        QStringList calls;
        bool problem = false;
    };
    // The cases run in this order on the files left by the one before: "the same again" expects no
    // calls because its timer was set just before. In the second case the weekly event at 6:00
    // comes before the fixed one at 20:15:30 although it is cancelled. In the last case the
    // manager names another folder, so the calls end after show, and an autostart entry and a
    // problem text take the place of the units.
    const Case cases[] = {
        {"weekly", {weekly(in2, QTime(7, 30), QTime(8, 0))}, true, true, true, plainProgram,
            StartMechanism::SystemdTimer, QDateTime(in2, QTime(7, 30)), write},
        // A cancelled event is recorded again by the next start of the program.
        {"fixed date, an earlier cancelled weekly",
            {fixedDate(QDateTime(in1, QTime(20, 15, 30)), QDateTime(in1, QTime(21, 0))),
                weekly(in1, QTime(6, 0), QTime(6, 30), true)},
            true, true, true, oddProgram, StartMechanism::SystemdTimer, QDateTime(in1, QTime(6, 0)), write},
        // The same timer again needs nothing of systemd.
        {"the same again",
            {fixedDate(QDateTime(in1, QTime(20, 15, 30)), QDateTime(in1, QTime(21, 0))),
                weekly(in1, QTime(6, 0), QTime(6, 30), true)},
            true, true, true, oddProgram, StartMechanism::SystemdTimer, QDateTime(in1, QTime(6, 0)), {}},
        {"scheduler off", {weekly(in2, QTime(7, 30), QTime(8, 0))}, false, true, true, plainProgram,
            StartMechanism::None, {}, remove},
        {"on again", {weekly(in2, QTime(7, 30), QTime(8, 0))}, true, true, true, plainProgram,
            StartMechanism::SystemdTimer, QDateTime(in2, QTime(7, 30)), write},
        {"none ahead", {fixedDate(now.addDays(-1), now.addDays(-1).addSecs(600))}, true, true, true, plainProgram,
            StartMechanism::None, {}, remove},
        {"no systemd for the user", {weekly(in2, QTime(7, 30), QTime(8, 0))}, true, false, true, oddProgram,
            StartMechanism::Autostart, QDateTime(in2, QTime(7, 30)), {}},
        {"systemd reads another folder", {weekly(in2, QTime(23, 59, 59), QTime(0, 30))}, true, true, false,
            plainProgram, StartMechanism::Autostart, QDateTime(in2, QTime(23, 59, 59)),
            {write.value(0), write.value(1)}, true},
    };

    FakeClock clock(now);
    // Kept outside the loop so that a timer can remember what it set in the case before.
    std::unique_ptr<ScheduleTimer> timer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config config;
        NullRecordingView view;
        RecordedMessages messages;
        RecordingController controller(config, view, messages, clock);
        SchedulerEngine engine(config, controller, clock, messages);
        for (const ScheduledEvent& event : c.events)
            engine.addEvent(event);
        engine.setEnabled(c.schedulerOn);

        ScheduleTimerPlaces places;
        places.configHome = home.filePath(QStringLiteral("config"));
        places.runtimeDir = runtime;
        places.systemctl = systemctl;
        places.programPath = c.program;
        // The program path is given at construction, so a case with another path needs a new
        // timer. A case with the same path keeps the old one, which "the same again" depends on.
        if (!timer || timer->places().programPath != c.program)
            timer = std::make_unique<ScheduleTimer>(places, clock);
        // A systemd folder in the runtime directory is the sign that the user's systemd runs;
        // without it no call to systemctl is expected.
        if (c.systemdRuns)
            QDir().mkpath(runtime + QStringLiteral("/systemd"));
        else
            QDir(runtime + QStringLiteral("/systemd")).removeRecursively();
        // The script appends to this file, so it is removed to leave the calls of this case alone.
        QFile::remove(calls);
        {
            QFile where(found);
            ASSERT_TRUE(where.open(QIODevice::WriteOnly));
            where.write(c.managerReadsOurFolder ? places.timerFile().toUtf8() + '\n'
                                                : QByteArrayLiteral("/etc/systemd/user/") + timerName.toUtf8());
        }

        const std::optional<SchedulerEngine::NextStart> next = engine.nextStartAtProgramStart(now);
        // No next start, with the scheduler off or no event ahead, is passed on as an empty value,
        // which asks for the units to be taken away.
        timer->keepInStep(next ? std::optional<QDateTime>(next->start) : std::nullopt);
        QElapsedTimer waited;
        waited.start();
        // The calls to systemctl finish through the event loop, so it has to run here; after 30
        // seconds the test gives up instead of hanging.
        while (timer->busy() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        ASSERT_FALSE(timer->busy());

        EXPECT_EQ(timer->state().mechanism, c.mechanism);
        // Cases without a start compare two invalid times, which are equal.
        EXPECT_EQ(timer->state().eventStart, c.start);
        EXPECT_EQ(!timer->state().problem.isEmpty(), c.problem) << timer->state().problem.toStdString();
        const QStringList made = readText(calls).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(made, c.calls);

        // The units and the autostart entry exclude each other, so a change of mechanism must also
        // remove the files of the one before, or the program would be started twice.
        const bool unitsWritten = c.mechanism == StartMechanism::SystemdTimer;
        EXPECT_EQ(QFileInfo::exists(places.timerFile()), unitsWritten);
        EXPECT_EQ(QFileInfo::exists(places.serviceFile()), unitsWritten);
        EXPECT_EQ(QFileInfo::exists(places.autostartFile()), c.mechanism == StartMechanism::Autostart);
        if (unitsWritten) {
            const ToolResult verified = runTool(QStringLiteral("systemd-analyze"),
                {QStringLiteral("verify"), places.timerFile(), places.serviceFile()});
            EXPECT_EQ(verified.exitCode, 0) << verified.out.toStdString();
            // A warning can come with exit code 0, so the output has to be empty as well.
            EXPECT_TRUE(verified.out.isEmpty()) << verified.out.toStdString();

            const QString timerText = readText(places.timerFile());
            // With Persistent, systemd makes up for a start that was missed while the machine was
            // off.
            EXPECT_EQ(keyValue(timerText, QStringLiteral("Persistent")), QStringLiteral("true"));
            const QString calendar = keyValue(timerText, QStringLiteral("OnCalendar"));
            const ToolResult parsed =
                runTool(QStringLiteral("systemd-analyze"), {QStringLiteral("calendar"), calendar});
            ASSERT_EQ(parsed.exitCode, 0) << parsed.out.toStdString();
            // The program is started ahead of the event by the lead time, so this moment, not the
            // event's own start, must be in the timer.
            const QDateTime startAt = c.start.addSecs(-kScheduledStartLeadSeconds);
            const QString format = QStringLiteral("ddd yyyy-MM-dd HH:mm:ss");
            EXPECT_TRUE(parsed.out.contains(QStringLiteral("Next elapse: ") + startAt.toString(format)))
                << parsed.out.toStdString();
            // Checked in UTC too, as 7:30 in Berlin is 6:30 UTC in winter and 5:30 in summer; a
            // local time written as UTC would be off by that much.
            EXPECT_TRUE(parsed.out.contains(QStringLiteral("(in UTC): ") + startAt.toUTC().toString(format)))
                << parsed.out.toStdString();
            EXPECT_TRUE(
                keyValue(readText(places.serviceFile()), QStringLiteral("ExecStart")).contains(kScheduledOption));
        }
        if (c.mechanism == StartMechanism::Autostart) {
            const ToolResult valid = runTool(QStringLiteral("desktop-file-validate"), {places.autostartFile()});
            EXPECT_EQ(valid.exitCode, 0) << valid.out.toStdString();
            EXPECT_TRUE(valid.out.isEmpty()) << valid.out.toStdString();
        }
    }
}

// A start that passes without the schedule moving on (the user stopped that event, and it waits for
// the next start of the program) is told, so that the timer is set for the next one.
TEST(ScheduleTimer, TellsWhenItsStartHasPassed)
{
    QTemporaryDir home;
    ScheduleTimerPlaces places;
    // No runtime folder and no systemctl are given, so the timer falls back to the autostart
    // entry, and its state can be read without running the event loop first.
    places.configHome = home.filePath(QStringLiteral("config"));
    places.programPath = QStringLiteral("/usr/bin/aurevant");
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(7, 29, 59)));
    ScheduleTimer timer(places, clock);
    bool passed = false;
    QObject::connect(&timer, &ScheduleTimer::startPassed, [&] { passed = true; });
    timer.keepInStep(QDateTime(QDate(2026, 3, 2), QTime(7, 30)));
    EXPECT_EQ(timer.state().mechanism, StartMechanism::Autostart);
    // Moves the fake clock from 7:29:59 to 7:30:01, one second past the start. The signal is then
    // awaited in real time, for 10 seconds at most.
    clock.advanceMs(2000);
    QElapsedTimer waited;
    waited.start();
    while (!passed && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_TRUE(passed);
}

} // namespace
