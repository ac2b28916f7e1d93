/*
 * Drives the scheduler engine with a clock set by hand, against a real recording controller that
 * writes WAV files into a temporary folder. A test adds events to the harness, then for each
 * moment moves the clock, runs the check, waits for the recorder, feeds one block of audio and
 * runs the event loop, in that order. Results are read from event statuses, the view's log, the
 * messages shown and the files made. Later tests edit the event table and follow the times set for
 * the next check; one runs on the real clock and timer.
 */
#include "scheduler/schedulerengine.h"
#include "base/clock.h"
#include "recording/recordingcontroller.h"
#include "scheduler/schedulerview.h"
#include "scheduler/taskprocess.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "support/ringfeed.h"
#include "taskscript.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace aurevant;

namespace {

// 2 March 2026 is a Monday, so dates and weekday numbers agree: kMonday.addDays(6) is the Sunday
// that an event holds as day 7.
const QDate kMonday(2026, 3, 2);
const QDate kTuesday = kMonday.addDays(1);

QDateTime at(const QDate& day, int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(day, QTime(h, m, s, ms));
}

// 30 December 1899 is day zero of OLE dates, so the result is the bare fraction of a day: 12:00
// gives 0.5.
OleDate timeOfDay(int h, int m, int s = 0)
{
    return toOleDate(QDate(1899, 12, 30), QTime(h, m, s));
}

// Days are 1 (Monday) to 7 (Sunday).
ScheduledEvent weekly(const QString& name, QTime start, QTime stop, std::initializer_list<int> days)
{
    ScheduledEvent event;
    event.name = name;
    event.fileName = name;
    // Mode 0 repeats on the weekdays ticked below and mode 1, in fixedDate, is a single dated run.
    // Tests set 2 for a mode that is neither.
    event.repeatMode = 0;
    event.startTime = timeOfDay(start.hour(), start.minute(), start.second());
    event.stopTime = timeOfDay(stop.hour(), stop.minute(), stop.second());
    // A stop earlier than the start belongs to the next day: 23:00 to 01:00 sets the flag. Equal
    // times do not, so 10:00 to 10:00 is a window without length, not one of 24 hours.
    event.endsNextDay = stop < start;
    // Day 1 goes to index 0, so the days given must lie between 1 and 7.
    for (const int day : days)
        event.days[static_cast<std::size_t>(day - 1)] = true;
    return event;
}

// The same moments are held twice, as clock times alone and as full dates, and are filled from one
// pair of arguments so that they agree.
ScheduledEvent fixedDate(const QString& name, const QDateTime& start, const QDateTime& stop)
{
    ScheduledEvent event;
    event.name = name;
    event.fileName = name;
    event.repeatMode = 1;
    event.startTime = timeOfDay(start.time().hour(), start.time().minute(), start.time().second());
    event.stopTime = timeOfDay(stop.time().hour(), stop.time().minute(), stop.time().second());
    event.startDate = toOleDate(start);
    event.stopDate = toOleDate(stop);
    // Here the dates decide, not the clock times, as the caller gives whole moments.
    event.endsNextDay = stop.date() > start.date();
    return event;
}

// Keeps what the engine tells the list, in the order told: shown[1].back() is the latest status of
// row 1, and a second entry in selected would mean that an event was started twice.
class RecordingSchedulerView final : public SchedulerView {
public:
    void showEventStatus(int position, const QString& status) override { shown[position].push_back(status); }
    void selectEvent(int position) override { selected.push_back(position); }
    std::map<int, QStringList> shown;
    std::vector<int> selected;
};

// Messages whose box, like a real one, runs the event loop: the scheduler's timer and blocks
// come while it is shown.
class BlockingMessages final : public UserMessages {
public:
    // The text is logged before whileShown runs, so the log already holds it when the nested
    // checks come.
    void showMessage(Icon, const QString&, const QString& text) override
    {
        shown.append(text);
        if (whileShown)
            whileShown();
    }
    // Answers yes at once and runs nothing while it is shown.
    bool askYesNo(Icon, const QString&, const QString& text) override
    {
        shown.append(text);
        return true;
    }
    QStringList shown;
    std::function<void()> whileShown;
};

// A recorder with the scheduler attached, recording real WAV files into a temporary folder.
struct Harness {
    // Messages passed in serve the controller and the engine in place of the harness's own log,
    // which then stays empty. They must outlive the harness.
    explicit Harness(UserMessages* otherMessages = nullptr)
        : controller(config, view, otherMessages ? *otherMessages : messages, clock),
          engine(config, controller, clock, otherMessages ? *otherMessages : messages),
          block(17640, 0) // 0.1 s of stereo 16-bit at 44100 Hz
    {
        config.outputFolder = folder.path();
        config.programFolder = folder.path() + QLatin1Char('/');
        config.codec = 2; // WAV
        config.autoName = true;
        config.expression = QStringLiteral("EVENT-NUM");
        config.schedulerEnabled = true;
        controller.setCaptureState(&capture);
        engine.setView(&list);
    }

    // Positions count from 1, so the count is raised first and then names the new row. The row is
    // filled by plain assignment, which the engine is not told of; tests that look at the next
    // check use the engine's addEvent instead.
    void add(const ScheduledEvent& event) { engine.eventAt(++config.eventCount) = event; }

    // The scheduler's check as its timer makes it, then a block, then what was left for later.
    void blockAt(const QDateTime& when)
    {
        // The clock must move first, since the check takes its time from it.
        clock.set(when);
        engine.checkSchedule();
        // What the check started or stopped comes before the block.
        controller.waitForRecorder();
        feed(block.data(), static_cast<int>(block.size()));
        QCoreApplication::processEvents();
    }

    QStringList recordings() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    }

    // Members are built in this order and destroyed in reverse, so the config, clock, view,
    // messages and capture state stand above the controller and the engine that work with them,
    // and the feed comes after its controller.
    QTemporaryDir folder;
    Config config;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    FakeCaptureState capture;
    RecordingController controller;
    SchedulerEngine engine;
    RecordingSchedulerView list;
    std::vector<char> block;
    RingFeed feed{controller};
};

// The count is of frames, a left and right sample together, and comes from the file's header. A
// file that cannot be opened gives -1, which matches no real length. libsndfile wants the info
// structure zeroed before it opens a file for reading.
sf_count_t framesIn(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    return info.frames;
}

// The program is taken to come up half an hour into the window: the event is joined late and still
// ends at its own stop. The stop moment itself belongs to the recording, and the first check after
// it, here 100 ms later, ends it.
TEST(SchedulerEngine, WeeklyEventStartedInsideItsWindowRecordsUntilJustAfterItsStop)
{
    Harness h;
    h.add(weekly(QStringLiteral("Morning"), QTime(10, 0), QTime(11, 0), {1}));

    h.blockAt(at(kMonday, 10, 30));
    EXPECT_TRUE(h.controller.writing());
    EXPECT_TRUE(h.controller.scheduled());
    EXPECT_EQ(h.engine.eventStatus(1), "Record...");
    EXPECT_EQ(h.list.selected, std::vector<int>{1});
    EXPECT_EQ(h.engine.currentEvent(), 1);

    for (int second = 0; second < 30; ++second)
        h.blockAt(at(kMonday, 10, 59, 30 + second));
    h.blockAt(at(kMonday, 11, 0, 0));
    EXPECT_TRUE(h.controller.writing()) << "the stop moment itself still records";

    h.blockAt(at(kMonday, 11, 0, 0, 100));
    EXPECT_FALSE(h.controller.writing());
    EXPECT_FALSE(h.controller.scheduled());
    EXPECT_EQ(h.engine.eventStatus(1), "Complete");
    EXPECT_FALSE(h.engine.eventAt(1).cancelled);
    EXPECT_EQ(h.list.shown[1].back(), "Complete");
    EXPECT_EQ(h.controller.status(), RecorderStatus::Ready);

    // The harness turns automatic names on, yet the event's own file name is the one used.
    ASSERT_EQ(h.recordings(), QStringList{QStringLiteral("Morning.wav")});
    // The blocks from the start to the stop moment and none after it, read back by libsndfile.
    EXPECT_EQ(framesIn(h.folder.filePath(QStringLiteral("Morning.wav"))), 32 * 4410);

    // 11:30 is still Monday, the event's day, but outside its window.
    h.blockAt(at(kMonday, 11, 30));
    EXPECT_FALSE(h.controller.writing()) << "a completed weekly event waits for its next day";
}

// A weekly window is open at both ends: 10:00 to 11:00 starts at 10:30 but neither at 10:00 sharp
// nor at 11:00 sharp, so equal times leave it no moment at all. A fixed date takes in its ends, so
// with equal times it starts at that one instant. An overnight run is joined on its first day
// only: at 00:30 on Tuesday, Monday's run from 23:00 does not start.
TEST(SchedulerEngine, DecidesWhenAnEventIsDue)
{
    const QDateTime fixedMoment = at(kMonday, 10, 0);
    struct Case {
        const char* what;
        ScheduledEvent event;
        QDateTime now;
        bool starts;
    };
    ScheduledEvent cancelled = weekly(QStringLiteral("c"), QTime(10, 0), QTime(11, 0), {1});
    cancelled.cancelled = true;
    // The date and the hour would fit the moment tested, so only the repeat mode holds this event
    // back.
    ScheduledEvent otherRepeat = fixedDate(QStringLiteral("r"), at(kMonday, 10, 0), at(kMonday, 11, 0));
    otherRepeat.repeatMode = 2;
    const Case cases[] = {
        {"weekly, inside the window", weekly("a", QTime(10, 0), QTime(11, 0), {1}), at(kMonday, 10, 30), true},
        {"weekly, at the start moment", weekly("a", QTime(10, 0), QTime(11, 0), {1}), at(kMonday, 10, 0), false},
        {"weekly, at the stop moment", weekly("a", QTime(10, 0), QTime(11, 0), {1}), at(kMonday, 11, 0), false},
        {"weekly, another day", weekly("a", QTime(10, 0), QTime(11, 0), {2, 3}), at(kMonday, 10, 30), false},
        {"weekly, Sunday is day 7", weekly("a", QTime(10, 0), QTime(11, 0), {7}), at(kMonday.addDays(6), 10, 30), true},
        {"weekly, equal start and stop", weekly("a", QTime(10, 0), QTime(10, 0), {1}), at(kMonday, 10, 0), false},
        {"weekly, equal start and stop, a second later", weekly("a", QTime(10, 0), QTime(10, 0), {1}),
            at(kMonday, 10, 0, 1), false},
        {"fixed, equal start and stop, that instant", fixedDate("f", fixedMoment, fixedMoment), fixedMoment, true},
        {"fixed, equal start and stop, a second before", fixedDate("f", fixedMoment, fixedMoment),
            fixedMoment.addSecs(-1), false},
        {"fixed, equal start and stop, a second after", fixedDate("f", fixedMoment, fixedMoment),
            fixedMoment.addSecs(1), false},
        {"fixed, a week later", fixedDate("f", at(kMonday, 10, 0), at(kMonday, 11, 0)), at(kMonday.addDays(7), 10, 30),
            false},
        {"overnight, Monday 23:30", weekly("n", QTime(23, 0), QTime(1, 0), {1}), at(kMonday, 23, 30), true},
        {"overnight, Monday 22:59", weekly("n", QTime(23, 0), QTime(1, 0), {1}), at(kMonday, 22, 59), false},
        {"overnight, Tuesday 00:30", weekly("n", QTime(23, 0), QTime(1, 0), {1}), at(kTuesday, 0, 30), false},
        {"cancelled", cancelled, at(kMonday, 10, 30), false},
        {"neither weekly nor fixed", otherRepeat, at(kMonday, 10, 30), false},
    };
    for (const Case& c : cases) {
        // A new harness for each case, so that no recording or status of one reaches the next.
        Harness h;
        h.add(c.event);
        h.blockAt(c.now);
        EXPECT_EQ(h.controller.writing(), c.starts) << c.what;
        EXPECT_EQ(h.engine.eventStatus(1), c.starts ? "Record..." : "Wait...") << c.what;
    }
}

// The next start is the one the checks above would make: what they never start is never next.
TEST(SchedulerEngine, NextStartIsTheFirstOneTheChecksWouldMake)
{
    // The table is asked at half past ten, so an event can lie before, at, around or after this
    // moment.
    const QDateTime now = at(kMonday, 10, 30);
    ScheduledEvent cancelled = weekly(QStringLiteral("c"), QTime(12, 0), QTime(13, 0), {1});
    cancelled.cancelled = true;
    ScheduledEvent otherRepeat = fixedDate(QStringLiteral("r"), at(kTuesday, 10, 0), at(kTuesday, 11, 0));
    otherRepeat.repeatMode = 2;
    struct Case {
        const char* what;
        std::vector<ScheduledEvent> events;
        // Empty when nothing will start; the position is then 0, which is no row, since rows count
        // from 1.
        std::optional<QDateTime> start;
        int position;
    };
    // A start at this very second still counts as next, although the check begins it only
    // afterwards. A weekly event that has passed or is under way gives its run a week later: 07:30
    // on Monday 2 March becomes 07:30 on 9 March. A fixed date under way has no further run and
    // gives nothing. The earliest start wins whatever its row, and the upper row wins a tie.
    const Case cases[] = {
        {"no events", {}, std::nullopt, 0},
        {"weekly, later today", {weekly("a", QTime(12, 0), QTime(13, 0), {1})}, at(kMonday, 12, 0), 1},
        {"weekly, its start this second", {weekly("a", QTime(10, 30), QTime(11, 0), {1})}, now, 1},
        {"weekly, passed today: next week", {weekly("a", QTime(7, 30), QTime(8, 0), {1})},
            at(kMonday.addDays(7), 7, 30), 1},
        {"weekly, under way: not its own run", {weekly("a", QTime(10, 0), QTime(11, 0), {1})},
            at(kMonday.addDays(7), 10, 0), 1},
        {"weekly, another day", {weekly("a", QTime(7, 30), QTime(8, 0), {2, 5})}, at(kTuesday, 7, 30), 1},
        {"weekly, Sunday", {weekly("a", QTime(9, 0), QTime(10, 0), {7})}, at(kMonday.addDays(6), 9, 0), 1},
        {"overnight", {weekly("n", QTime(23, 0), QTime(1, 0), {1})}, at(kMonday, 23, 0), 1},
        {"weekly, equal start and stop", {weekly("a", QTime(12, 0), QTime(12, 0), {1})}, std::nullopt, 0},
        {"fixed, tomorrow", {fixedDate("f", at(kTuesday, 9, 0), at(kTuesday, 10, 0))}, at(kTuesday, 9, 0), 1},
        {"fixed, under way", {fixedDate("f", at(kMonday, 10, 0), at(kMonday, 11, 0))}, std::nullopt, 0},
        {"fixed, over", {fixedDate("f", at(kMonday, 8, 0), at(kMonday, 9, 0))}, std::nullopt, 0},
        {"cancelled", {cancelled}, std::nullopt, 0},
        {"neither weekly nor fixed", {otherRepeat}, std::nullopt, 0},
        {"the earliest, wherever its row",
            {weekly("a", QTime(12, 0), QTime(13, 0), {2}), fixedDate("f", at(kMonday, 11, 0), at(kMonday, 12, 0))},
            at(kMonday, 11, 0), 2},
        {"a tie: the upper row",
            {weekly("a", QTime(12, 0), QTime(13, 0), {1}), weekly("b", QTime(12, 0), QTime(12, 30), {1})},
            at(kMonday, 12, 0), 1},
    };
    for (const Case& c : cases) {
        Harness h;
        for (const ScheduledEvent& event : c.events)
            h.add(event);
        const std::optional<SchedulerEngine::NextStart> next = h.engine.nextStart(now);
        // Both sides must be empty or both filled, or the values compared further down would not
        // exist.
        ASSERT_EQ(next.has_value(), c.start.has_value()) << c.what;
        if (!next)
            continue;
        EXPECT_EQ(next->start, *c.start) << c.what;
        EXPECT_EQ(next->position, c.position) << c.what;

        // Checked at that moment and a second later, the same event starts.
        h.blockAt(next->start.addSecs(1));
        // The second added above matters: a weekly event does not start at its start moment
        // itself. For the tie this also shows that the check takes the upper row, as the answer
        // said.
        EXPECT_EQ(h.engine.currentEvent(), c.position) << c.what;
    }
}

// At 10:30 on Monday the 07:30 show has passed, so "Mon" stands for the Monday a week ahead, the
// furthest day that a weekday still names without doubt.
TEST(SchedulerEngine, NextStartTextNamesTheDayTheTimeAndTheEvent)
{
    Harness h;
    h.clock.set(at(kMonday, 10, 30));
    EXPECT_EQ(h.engine.nextStartText(), QStringLiteral("No recording scheduled"));
    h.add(weekly(QStringLiteral("Morning show"), QTime(7, 30), QTime(9, 0), {1}));
    EXPECT_EQ(h.engine.nextStartText(), QStringLiteral("Next: Mon 07:30, Morning show"));
    // Without a name the comma goes too.
    h.engine.eventAt(1).name.clear();
    EXPECT_EQ(h.engine.nextStartText(), QStringLiteral("Next: Mon 07:30"));
    // More than a week ahead, the weekday alone would name the wrong day.
    const QDate later = kMonday.addDays(30);
    h.engine.eventAt(1) = fixedDate(QStringLiteral("Trip"), at(later, 9, 0), at(later, 10, 0));
    // The short date follows the locale of the machine, so the expected text is built with
    // QLocale; the time keeps its form of two digits and a colon.
    const QString far = h.engine.nextStartText();
    EXPECT_TRUE(far.startsWith(QStringLiteral("Next: ") + QLocale().toString(later, QLocale::ShortFormat)))
        << far.toStdString();
    EXPECT_TRUE(far.endsWith(QStringLiteral(" 09:00, Trip"))) << far.toStdString();
}

// Midnight changes the date and the weekday, and Tuesday is not one of the event's days, yet the
// run goes on. It keeps the stop worked out from Monday: 01:00:00 still records and 01:00:01 does
// not.
TEST(SchedulerEngine, OvernightEventStopsAtItsStopTimeOnTheNextDay)
{
    Harness h;
    h.add(weekly(QStringLiteral("Night"), QTime(23, 0), QTime(1, 0), {1}));
    h.blockAt(at(kMonday, 23, 30));
    ASSERT_TRUE(h.controller.writing());
    h.blockAt(at(kTuesday, 0, 0, 0));
    h.blockAt(at(kTuesday, 1, 0, 0));
    EXPECT_TRUE(h.controller.writing());
    h.blockAt(at(kTuesday, 1, 0, 1));
    EXPECT_FALSE(h.controller.writing());
    EXPECT_EQ(h.engine.eventStatus(1), "Complete");
    EXPECT_EQ(h.recordings(), QStringList{QStringLiteral("Night.wav")});
}

// Both windows are open at 10:30, but one event runs at a time and rows are taken from the top.
// The second gets what is left of its window, from 10:40:02 to 11:00, in a file of its own.
TEST(SchedulerEngine, OfTwoEventsDueAtOnceTheHigherOneRunsFirst)
{
    Harness h;
    h.add(weekly(QStringLiteral("First"), QTime(10, 0), QTime(10, 40), {1}));
    h.add(weekly(QStringLiteral("Second"), QTime(10, 0), QTime(11, 0), {1}));

    h.blockAt(at(kMonday, 10, 30));
    EXPECT_EQ(h.engine.eventStatus(1), "Record...");
    EXPECT_EQ(h.engine.eventStatus(2), "Wait...");

    // One second past the first stop. The second event is due at this moment too, and has to wait
    // for the next check.
    h.blockAt(at(kMonday, 10, 40, 1));
    EXPECT_EQ(h.engine.eventStatus(1), "Complete");
    EXPECT_EQ(h.engine.eventStatus(2), "Wait...") << "the check that ends one event starts no other";

    h.blockAt(at(kMonday, 10, 40, 2));
    EXPECT_EQ(h.engine.eventStatus(2), "Record...");
    EXPECT_EQ(h.engine.currentEvent(), 2);
    h.blockAt(at(kMonday, 11, 0, 1));
    EXPECT_EQ(h.engine.eventStatus(2), "Complete");
    EXPECT_EQ(h.recordings(), (QStringList{QStringLiteral("First.wav"), QStringLiteral("Second.wav")}));
}

// A fixed date has one run. Ending it must outlast both the rest of its day and later days on
// which the weekday or the hour would fit again.
TEST(SchedulerEngine, CompletedFixedDateEventNeverStartsAgain)
{
    Harness h;
    h.add(fixedDate(QStringLiteral("Once"), at(kMonday, 10, 0), at(kMonday, 10, 10)));
    h.blockAt(at(kMonday, 10, 5));
    ASSERT_TRUE(h.controller.writing());
    h.blockAt(at(kMonday, 10, 10, 1));
    EXPECT_EQ(h.engine.eventStatus(1), "Complete");
    // One second after the stop, the same weekday and time a week on, and the next day at an hour
    // inside the window: a test of the weekday or the clock time alone would start the event
    // again.
    for (const QDateTime& later : {at(kMonday, 10, 10, 2), at(kMonday, 10, 5).addDays(7), at(kTuesday, 10, 5)}) {
        h.blockAt(later);
        EXPECT_FALSE(h.controller.writing());
    }
    EXPECT_EQ(h.engine.eventStatus(1), "Complete");
    EXPECT_EQ(h.recordings().size(), 1);
}

// The expression is EVENT-NUM: the event's name takes the place of EVENT and the number that of
// NUM, here 100, which gives "Morning show-100.wav". The helper sets a file name, so it has to be
// cleared first.
TEST(SchedulerEngine, EmptyFileNameGivesTheAutomaticNameWithTheEventName)
{
    Harness h;
    ScheduledEvent event = weekly(QStringLiteral("Morning show"), QTime(10, 0), QTime(11, 0), {1});
    event.fileName.clear();
    h.add(event);
    h.blockAt(at(kMonday, 10, 30));
    h.blockAt(at(kMonday, 11, 0, 1));
    EXPECT_EQ(h.recordings(), QStringList{QStringLiteral("Morning show-100.wav")});
}

// With the switch off a due event starts neither its recording nor its task, and its status stays
// as it was.
TEST(SchedulerEngine, DisabledSchedulerStartsAndStopsNothing)
{
    QTemporaryDir taskFolder;
    const TaskScript script(taskFolder.path(), TaskScript::Behaviour::ExitAtOnce);
    Harness h;
    ScheduledEvent event = weekly(QStringLiteral("Morning"), QTime(10, 0), QTime(11, 0), {1});
    event.runsTask = true;
    event.taskCommand = script.path();
    h.add(event);
    h.config.schedulerEnabled = false;

    h.blockAt(at(kMonday, 10, 30));
    EXPECT_FALSE(h.controller.writing());
    EXPECT_EQ(h.engine.eventStatus(1), "Wait...");
    EXPECT_EQ(h.engine.lastTask(), nullptr);

    // Switched off during a scheduled recording: it goes on until the user stops it.
    h.config.schedulerEnabled = true;
    h.blockAt(at(kMonday, 10, 31));
    ASSERT_TRUE(h.controller.writing());
    // Written straight into the config, this only silences the checks: the event keeps its
    // "Record..." past its stop at 11:00. The engine's setEnabled(false), tested further down,
    // lets go of the event and marks it "Canceled".
    h.config.schedulerEnabled = false;
    h.blockAt(at(kMonday, 11, 30));
    EXPECT_TRUE(h.controller.writing());
    EXPECT_EQ(h.engine.eventStatus(1), "Record...");
    // The task started at 10:31 must have ended before the test leaves, for its script lies in the
    // temporary folder.
    EXPECT_TRUE(waitUntilGone(script.waitUntilStarted()));
}

// A stop by the user ends the recording, not the task, and the event must not start again although
// its window is still open.
TEST(SchedulerEngine, UserStopCancelsTheEventForTheRestOfTheRunAndLeavesTheTaskRunning)
{
    QTemporaryDir taskFolder;
    const TaskScript script(taskFolder.path(), TaskScript::Behaviour::RecordTerm);
    Harness h;
    // All seven days are set, so Tuesday at 10:30 would be due as well and only the cancelling
    // keeps it back.
    ScheduledEvent event = weekly(QStringLiteral("Morning"), QTime(10, 0), QTime(11, 0), {1, 2, 3, 4, 5, 6, 7});
    event.runsTask = true;
    event.taskCommand = script.path();
    h.add(event);

    h.blockAt(at(kMonday, 10, 30));
    const pid_t pid = script.waitUntilStarted();
    ASSERT_NE(pid, 0);
    // The stop goes to the controller, as from the user, and not through the engine, which has to
    // notice it.
    h.controller.stop();
    h.blockAt(at(kMonday, 10, 30, 1));
    EXPECT_FALSE(h.controller.writing());
    EXPECT_FALSE(h.controller.scheduled());
    EXPECT_EQ(h.engine.eventStatus(1), "Canceled");
    EXPECT_TRUE(h.engine.eventAt(1).cancelled);

    for (const QDateTime& later : {at(kMonday, 10, 31), at(kMonday, 11, 0, 1), at(kTuesday, 10, 30)}) {
        h.blockAt(later);
        EXPECT_FALSE(h.controller.writing());
    }
    EXPECT_EQ(h.engine.eventStatus(1), "Canceled");
    EXPECT_EQ(h.recordings().size(), 1);
    // Still running and sent no signal: only an event that completes or is deleted closes its
    // task.
    EXPECT_FALSE(processGone(pid));
    EXPECT_EQ(script.receivedSignals(), "");

    // The task was left running on purpose, so the test has to close it, or the process would
    // outlive the test.
    h.engine.lastTask()->close(SchedulerEngine::kCloseTaskWaitMs);
    EXPECT_TRUE(processGone(pid));
}

// Follows a task through a whole event: started with the recording, given its arguments, then sent
// SIGTERM and reaped when the event completes.
TEST(SchedulerEngine, CompletionClosesTheTaskWithSigtermAndReapsIt)
{
    QTemporaryDir taskFolder;
    const TaskScript script(taskFolder.path(), TaskScript::Behaviour::RecordTerm);
    Harness h;
    ScheduledEvent event = weekly(QStringLiteral("Stream"), QTime(10, 0), QTime(11, 0), {1});
    event.runsTask = true;
    // The command is split at spaces outside quotes, so the quoted path and 'two words' each stay
    // whole. The parameter is not split: it becomes one last argument with its own quotes and
    // ampersand kept.
    event.taskCommand = QLatin1Char('"') + script.path() + QStringLiteral("\" --new-window 'two words'");
    event.taskParameter = QStringLiteral("http://radio.example/live?a=1&b=\"2\"");
    h.add(event);
    // A loaded machine may take a while to run the script's trap; only SIGTERM is tested here.
    h.engine.setTaskCloseWait(10000);

    h.blockAt(at(kMonday, 10, 30));
    const pid_t pid = script.waitUntilStarted();
    ASSERT_NE(pid, 0);
    EXPECT_EQ(script.arguments(),
        (QStringList{QStringLiteral("--new-window"), QStringLiteral("two words"),
            QStringLiteral("http://radio.example/live?a=1&b=\"2\"")}));
    EXPECT_TRUE(h.controller.writing()) << "the recording starts with the task";

    h.blockAt(at(kMonday, 11, 0, 1));
    EXPECT_EQ(h.engine.eventStatus(1), "Complete");
    // Only TERM arrived, so the task ended on the polite signal and no other was needed.
    EXPECT_EQ(script.receivedSignals(), "TERM");
    EXPECT_TRUE(processGone(pid)) << "the task's exit is reaped";
    EXPECT_TRUE(h.messages.shown.empty());
}

// The script takes no notice of SIGTERM, so it can only be gone because something stronger
// followed once the wait ran out. The wait is left at the engine's own value here. The event
// completes all the same.
TEST(SchedulerEngine, TaskThatIgnoresSigtermIsKilled)
{
    QTemporaryDir taskFolder;
    const TaskScript script(taskFolder.path(), TaskScript::Behaviour::IgnoreTerm);
    Harness h;
    ScheduledEvent event = weekly(QStringLiteral("Stream"), QTime(10, 0), QTime(11, 0), {1});
    event.runsTask = true;
    event.taskCommand = script.path();
    h.add(event);

    h.blockAt(at(kMonday, 10, 30));
    const pid_t pid = script.waitUntilStarted();
    ASSERT_NE(pid, 0);
    h.blockAt(at(kMonday, 11, 0, 1));
    EXPECT_TRUE(processGone(pid));
    EXPECT_EQ(h.engine.eventStatus(1), "Complete");
}

// The task ends long before the stop at 11:00. Closing the event must then neither fail nor show a
// message because there is no process left to signal.
TEST(SchedulerEngine, TaskThatHasEndedIsLeftAloneAndWasReaped)
{
    QTemporaryDir taskFolder;
    const TaskScript script(taskFolder.path(), TaskScript::Behaviour::ExitAtOnce);
    Harness h;
    ScheduledEvent event = weekly(QStringLiteral("Stream"), QTime(10, 0), QTime(11, 0), {1});
    event.runsTask = true;
    event.taskCommand = script.path();
    h.add(event);

    h.blockAt(at(kMonday, 10, 30));
    const pid_t pid = script.waitUntilStarted();
    ASSERT_NE(pid, 0);
    // This happens before the completing check, so it is not the close at the event's end that
    // collects the exit.
    EXPECT_TRUE(waitUntilGone(pid)) << "an ended task is reaped by the event loop, not left a zombie";
    h.blockAt(at(kMonday, 11, 0, 1));
    EXPECT_EQ(h.engine.eventStatus(1), "Complete");
    EXPECT_TRUE(h.messages.shown.empty());
}

// The command is cut into words by quotes and backslashes alone, and the program gets them as they
// stand: variables, substitutions, semicolons, pipes and stars are plain text.
TEST(SchedulerEngine, TaskTextsReachTheProgramAsWordsAndNeverAShell)
{
    QTemporaryDir taskFolder;
    const TaskScript script(taskFolder.path(), TaskScript::Behaviour::ExitAtOnce);
    // A shell that ran any of the touch commands below would create this file, so its absence is
    // the proof.
    const QString canary = taskFolder.filePath(QStringLiteral("canary"));
    struct Case {
        QString appnameTail;
        QString params;
        QStringList expected;
    };
    // The parameter is passed as the last argument even when it is empty, which is why the first
    // case expects one empty string. Inside double quotes a backslash keeps a quote, so "say
    // \"hi\"" arrives as say "hi"; a pair of single quotes gives an empty word, and the star is
    // not expanded into file names.
    const Case cases[] = {
        {QString(), QString(), {QString()}},
        {QStringLiteral(" ; touch ") + canary, QStringLiteral("x"), {";", "touch", canary, "x"}},
        {QStringLiteral(" $(touch ") + canary + QLatin1Char(')'), QString(), {"$(touch", canary + ")", ""}},
        {QStringLiteral(" `touch ") + canary + QLatin1Char('`'), QString(), {"`touch", canary + "`", ""}},
        {QStringLiteral(" \"$HOME\" '$(x)' a\\ b"), QString(), {"$HOME", "$(x)", "a b", ""}},
        {QStringLiteral(" \"say \\\"hi\\\"\" '' *"), QStringLiteral("$(touch ") + canary + QStringLiteral(") | rm"),
            {"say \"hi\"", "", "*", "$(touch " + canary + ") | rm"}},
        {QString(), QStringLiteral("a \"quoted\" text\twith tab"), {"a \"quoted\" text\twith tab"}},
    };
    for (const Case& c : cases) {
        // All cases share one script, so what an earlier run left under these names goes first;
        // otherwise the wait below could take the former run for this one.
        QFile::remove(taskFolder.filePath(QStringLiteral("pid")));
        QFile::remove(taskFolder.filePath(QStringLiteral("argv")));
        Harness h;
        ScheduledEvent event = weekly(QStringLiteral("Stream"), QTime(10, 0), QTime(11, 0), {1});
        event.runsTask = true;
        event.taskCommand = script.path() + c.appnameTail;
        event.taskParameter = c.params;
        h.add(event);
        h.blockAt(at(kMonday, 10, 30));
        const pid_t pid = script.waitUntilStarted();
        ASSERT_NE(pid, 0) << c.appnameTail.toStdString();
        EXPECT_EQ(script.arguments(), c.expected) << c.appnameTail.toStdString();
        // The program must have ended before the file is looked for, or one created late would be
        // missed.
        EXPECT_TRUE(waitUntilGone(pid));
        EXPECT_FALSE(QFile::exists(canary)) << c.appnameTail.toStdString();
    }
}

// A task that fails to start costs one message and nothing else: the event records and completes
// as usual.
TEST(SchedulerEngine, TaskThatCannotStartGivesTheSystemsReasonAndTheRecordingStarts)
{
    QTemporaryDir taskFolder;
    const TaskScript notExecutable(taskFolder.path(), TaskScript::Behaviour::ExitAtOnce, QStringLiteral("plain.sh"));
    // With only read and write permission left the file exists but cannot be run, which brings
    // "Permission denied" instead of "No such file or directory".
    QFile::setPermissions(notExecutable.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    struct Case {
        QString appname;
        QString message;
    };
    // The system's own reason follows the program's name without its arguments: --x is not in the
    // message. A command that is empty, or whose only word is empty as with '', names no program.
    // An unclosed quote is found before anything is started, though /bin/true exists.
    const Case cases[] = {
        {QStringLiteral("/nonexistent/aurevant-no-such-program --x"),
            QStringLiteral("Scheduler error: /nonexistent/aurevant-no-such-program: No such file or directory")},
        {QStringLiteral("aurevant-no-such-program-in-path"),
            QStringLiteral("Scheduler error: aurevant-no-such-program-in-path: No such file or directory")},
        {notExecutable.path(), QStringLiteral("Scheduler error: %1: Permission denied").arg(notExecutable.path())},
        {QString(), QStringLiteral("Scheduler error: no program is given")},
        {QStringLiteral("   ''  "), QStringLiteral("Scheduler error: no program is given")},
        {QStringLiteral("\"/bin/true"), QStringLiteral("Scheduler error: a double quote is not closed")},
        {QStringLiteral("/bin/true 'x"), QStringLiteral("Scheduler error: a single quote is not closed")},
    };
    for (const Case& c : cases) {
        Harness h;
        ScheduledEvent event = weekly(QStringLiteral("Stream"), QTime(10, 0), QTime(11, 0), {1});
        event.runsTask = true;
        event.taskCommand = c.appname;
        h.add(event);
        h.blockAt(at(kMonday, 10, 30));
        ASSERT_EQ(h.messages.shown.size(), 1u) << c.appname.toStdString();
        EXPECT_EQ(h.messages.shown[0].text, c.message) << c.appname.toStdString();
        EXPECT_TRUE(h.controller.writing());
        EXPECT_EQ(h.engine.eventStatus(1), "Record...");
        // A failed start leaves no task behind, so the completion below has nothing to close.
        EXPECT_EQ(h.engine.lastTask(), nullptr);
        h.blockAt(at(kMonday, 11, 0, 1));
        EXPECT_EQ(h.engine.eventStatus(1), "Complete");
    }
}

// A message box runs the event loop, so more checks can come while the one that started the event
// has not yet returned. These must find the event already running.
TEST(SchedulerEngine, TaskFailureIsToldAfterTheRecordingStartsAndStartsNothingTwice)
{
    BlockingMessages messages;
    Harness h(&messages);
    ScheduledEvent event = weekly(QStringLiteral("Stream"), QTime(10, 0), QTime(11, 0), {1});
    event.runsTask = true;
    event.taskCommand = QStringLiteral("/nonexistent/aurevant-no-such-program");
    h.add(event);
    int nested = 0;
    bool recordingWhenTold = false;
    // Three more checks and blocks, a second apart and all inside the window, run from within the
    // message.
    messages.whileShown = [&] {
        recordingWhenTold = h.controller.writing();
        for (int i = 0; i < 3; ++i, ++nested)
            h.blockAt(at(kMonday, 10, 30, 1 + i));
    };
    h.blockAt(at(kMonday, 10, 30));
    EXPECT_TRUE(recordingWhenTold) << "the recording starts before the task's failure is told";
    // Three means that the box came up once; a second message would have made it six.
    EXPECT_EQ(nested, 3);
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(h.list.selected, std::vector<int>{1});
    EXPECT_TRUE(h.controller.writing());
    EXPECT_EQ(h.recordings().size(), 1);
}

// The event takes over the recording already going on instead of opening a file of its own, and
// with it the right to end it: the user's recording stops at the event's stop.
TEST(SchedulerEngine, EventDueDuringAnotherRecordingRunsWithoutItsOwnAndStopsThatOne)
{
    Harness h;
    h.clock.set(at(kMonday, 9, 0));
    h.controller.start(); // the user's own recording, named automatically
    h.controller.waitForRecorder();
    ASSERT_TRUE(h.controller.writing());
    h.add(weekly(QStringLiteral("Morning"), QTime(10, 0), QTime(11, 0), {1}));

    h.blockAt(at(kMonday, 10, 30));
    EXPECT_EQ(h.engine.eventStatus(1), "Record...");
    // The recording the user began now counts as scheduled.
    EXPECT_TRUE(h.controller.scheduled());
    EXPECT_EQ(h.recordings().size(), 1) << "no second file";

    h.blockAt(at(kMonday, 11, 0, 1));
    EXPECT_FALSE(h.controller.writing());
    EXPECT_EQ(h.engine.eventStatus(1), "Complete");
}

// A start by the scheduler goes through the same hook before starting as any other, so playback
// gives way without a question.
TEST(SchedulerEngine, EventDueWhileAFilePlaysStopsThePlaybackAndRecords)
{
    Harness h;
    h.add(weekly(QStringLiteral("Morning"), QTime(10, 0), QTime(11, 0), {1}));
    // A file plays; as in the application, a start stops it first.
    bool playing = true;
    int playbackStops = 0;
    // The hook counts only when something is playing, so a count of one shows that it ran while
    // the file still played.
    h.controller.setBeforeStart([&] {
        if (playing)
            ++playbackStops;
        playing = false;
    });

    h.blockAt(at(kMonday, 10, 30));
    EXPECT_EQ(playbackStops, 1);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(h.controller.writing());
    EXPECT_EQ(h.recordings(), QStringList{QStringLiteral("Morning.wav")});
}

// When no file can be opened the event is cancelled instead of staying due. Its window is open
// until 11:00, so otherwise each later check would try again and show the message again.
TEST(SchedulerEngine, WriterThatCannotBeCreatedCancelsTheEvent)
{
    Harness h;
    h.controller.setWriterFactory([](int, const QString&, const WriterContext&) -> std::unique_ptr<AudioWriter> {
        throw WriterError(QStringLiteral("disk full"));
    });
    h.add(weekly(QStringLiteral("Morning"), QTime(10, 0), QTime(11, 0), {1}));
    h.blockAt(at(kMonday, 10, 30));
    EXPECT_FALSE(h.controller.writing());
    EXPECT_FALSE(h.controller.scheduled());
    EXPECT_EQ(h.engine.eventStatus(1), "Canceled");
    // A minute later and still inside the window: the only message is the one from the first try.
    h.blockAt(at(kMonday, 10, 31));
    EXPECT_EQ(h.messages.shown.size(), 1u) << "not tried again on every block";
}

// The array counts from 0 and positions from 1. Only the rows in use are read, those up to
// eventCount.
QStringList namesInOrder(const Harness& h)
{
    QStringList names;
    for (int p = 1; p <= h.config.eventCount; ++p)
        names.append(h.engine.events()[static_cast<std::size_t>(p - 1)].name);
    return names;
}

QStringList statusesInOrder(const Harness& h)
{
    QStringList statuses;
    for (int p = 1; p <= h.config.eventCount; ++p)
        statuses.append(h.engine.eventStatus(p));
    return statuses;
}

// The moved row takes the target position and those between close up by one, so the rest keep
// their order.
TEST(SchedulerEngineEdits, MovingEventsShiftsTheOnesBetween)
{
    struct Case {
        int from, to;
        QStringList order;
    };
    // Moving 1 to 3 lifts B and C by one row and puts A third; moving 4 to 2 pushes B and C down
    // and puts D second.
    const Case cases[] = {
        {1, 3, {"B", "C", "A", "D"}}, {4, 2, {"A", "D", "B", "C"}}, {2, 3, {"A", "C", "B", "D"}},
        {2, 2, {"A", "B", "C", "D"}}, {1, 5, {"A", "B", "C", "D"}}, // past the last event: nothing
    };
    for (const Case& c : cases) {
        Harness h;
        for (const char* name : {"A", "B", "C", "D"})
            h.engine.addEvent(weekly(QLatin1String(name), QTime(10, 0), QTime(11, 0), {2}));
        h.engine.moveEvent(c.from, c.to);
        EXPECT_EQ(namesInOrder(h), c.order) << c.from << " to " << c.to;
    }
}

// The engine must follow the running event itself, not the row it started from, or its status and
// its stop would pass to whichever event came to stand there.
TEST(SchedulerEngineEdits, TheRunningEventIsFollowedByIdentityWhenRowsMoveOrGo)
{
    Harness h;
    h.engine.addEvent(weekly(QStringLiteral("Show"), QTime(10, 0), QTime(11, 0), {1}));
    h.engine.addEvent(weekly(QStringLiteral("Later"), QTime(12, 0), QTime(13, 0), {1}));
    h.engine.addEvent(weekly(QStringLiteral("Evening"), QTime(20, 0), QTime(21, 0), {1}));
    h.blockAt(at(kMonday, 10, 30));
    ASSERT_TRUE(h.controller.writing());

    // The order is now Later, Evening, Show. Deleting the first row then brings Show from row 3 to
    // row 2.
    h.engine.moveEvent(1, 3);
    EXPECT_EQ(h.engine.currentEvent(), 3);
    EXPECT_EQ(statusesInOrder(h), (QStringList{"Wait...", "Wait...", "Record..."})) << "statuses move with their rows";
    h.engine.deleteEvent(1);
    EXPECT_EQ(h.engine.currentEvent(), 2);
    EXPECT_TRUE(h.controller.writing()) << "deleting another row leaves the recording alone";

    // The stop at 11:00 is found in row 2, where the event stands now, and not in row 1, where it
    // started.
    h.blockAt(at(kMonday, 11, 0, 1));
    EXPECT_FALSE(h.controller.writing()) << "the stop of the moved event still counts";
    EXPECT_EQ(namesInOrder(h), (QStringList{"Evening", "Show"}));
    EXPECT_EQ(statusesInOrder(h), (QStringList{"Wait...", "Complete"}));
    EXPECT_FALSE(h.engine.eventAt(1).cancelled);
}

// The user's stop is noticed only after the rows have changed places; the mark must go to row 2,
// where Show stands by then.
TEST(SchedulerEngineEdits, UserStopAfterAMoveCancelsTheMovedEventOnly)
{
    Harness h;
    h.engine.addEvent(weekly(QStringLiteral("Show"), QTime(10, 0), QTime(11, 0), {1}));
    h.engine.addEvent(weekly(QStringLiteral("Other"), QTime(12, 0), QTime(13, 0), {1}));
    h.blockAt(at(kMonday, 10, 30));
    h.engine.moveEvent(1, 2);

    h.controller.stop();
    h.blockAt(at(kMonday, 10, 31));
    EXPECT_EQ(statusesInOrder(h), (QStringList{"Wait...", "Canceled"}));
    EXPECT_FALSE(h.engine.eventAt(1).cancelled);
    EXPECT_TRUE(h.engine.eventAt(2).cancelled);
}

// The running event sits between two others, so the deletion must both end its recording and task
// and let the lower row move up cleanly into its place.
TEST(SchedulerEngineEdits, DeletingTheRunningEventStopsItsRecordingAndClosesItsTask)
{
    QTemporaryDir taskFolder;
    const TaskScript script(taskFolder.path(), TaskScript::Behaviour::RecordTerm);
    Harness h;
    h.engine.setTaskCloseWait(10000);
    h.engine.addEvent(weekly(QStringLiteral("Before"), QTime(12, 0), QTime(13, 0), {1}));
    ScheduledEvent show = weekly(QStringLiteral("Show"), QTime(10, 0), QTime(11, 0), {1});
    show.runsTask = true;
    show.taskCommand = QLatin1Char('"') + script.path() + QLatin1Char('"');
    h.engine.addEvent(show);
    h.engine.addEvent(weekly(QStringLiteral("After"), QTime(12, 0), QTime(13, 0), {1}));
    h.blockAt(at(kMonday, 10, 30));
    ASSERT_EQ(h.engine.currentEvent(), 2);
    ASSERT_NE(script.waitUntilStarted(), 0);

    // From here on there is no running event: the current position becomes -1, and the recording
    // is over although the window lasts until 11:00.
    h.engine.deleteEvent(2);
    h.blockAt(at(kMonday, 10, 31));
    EXPECT_FALSE(h.controller.writing());
    EXPECT_FALSE(h.controller.scheduled());
    EXPECT_EQ(h.engine.currentEvent(), -1);
    EXPECT_EQ(script.receivedSignals(), "TERM");
    EXPECT_EQ(namesInOrder(h), (QStringList{"Before", "After"}));
    EXPECT_EQ(statusesInOrder(h), (QStringList{"Wait...", "Wait..."}));
    EXPECT_FALSE(h.engine.eventAt(1).cancelled);
    // Row 2 now holds After. Ending the deleted event's recording must not mark the one that took
    // its row.
    EXPECT_FALSE(h.engine.eventAt(2).cancelled);
    EXPECT_EQ(h.recordings().size(), 1) << "the recording so far is kept";
}

// The edit comes on the day after the start, so the new stop has to be counted from the day the
// run began and not from the day of the edit.
TEST(SchedulerEngineEdits, EditingTheRunningEventKeepsItRunningWithItsNewStopFromTheDayItStarted)
{
    Harness h;
    h.engine.addEvent(weekly(QStringLiteral("Night"), QTime(23, 0), QTime(1, 0), {1}));
    h.blockAt(at(kMonday, 23, 30));
    ASSERT_TRUE(h.controller.writing());

    // Edited after midnight: the stop is Tuesday 02:00, not Wednesday's.
    h.blockAt(at(kTuesday, 0, 30));
    h.engine.replaceEvent(1, weekly(QStringLiteral("Night"), QTime(23, 0), QTime(2, 0), {1}));
    // The status goes back to waiting with the edit, though the recording goes on and later
    // completes.
    EXPECT_EQ(h.engine.eventStatus(1), "Wait...");
    // Started on Monday and ending the next day at 02:00 gives Tuesday 02:00.
    EXPECT_EQ(h.engine.eventAt(1).stopDate, toOleDate(at(kTuesday, 2, 0)));
    // Past the old stop at 01:00 and before the new one, so a recording still going on shows which
    // of them counts.
    h.blockAt(at(kTuesday, 1, 30));
    EXPECT_TRUE(h.controller.writing());
    h.blockAt(at(kTuesday, 2, 0, 1));
    EXPECT_FALSE(h.controller.writing());
    EXPECT_EQ(h.engine.eventStatus(1), "Complete");
    EXPECT_EQ(h.recordings().size(), 1);
}

// The new stop, 10:15, has already passed when it is given at 10:30. The next check ends the event
// as complete.
TEST(SchedulerEngineEdits, AnEarlierStopGivenToTheRunningEventTakesEffectAtOnce)
{
    Harness h;
    h.engine.addEvent(weekly(QStringLiteral("Show"), QTime(10, 0), QTime(12, 0), {1}));
    h.blockAt(at(kMonday, 10, 30));
    h.engine.replaceEvent(1, weekly(QStringLiteral("Show"), QTime(10, 0), QTime(10, 15), {1}));
    h.blockAt(at(kMonday, 10, 31));
    EXPECT_FALSE(h.controller.writing());
    EXPECT_EQ(h.engine.eventStatus(1), "Complete");
}

// Saving an event again is the way to bring it back after a stop by the user; its window is still
// open, so the next check starts it.
TEST(SchedulerEngineEdits, EditingACancelledEventLetsItStartAgain)
{
    Harness h;
    h.engine.addEvent(weekly(QStringLiteral("Show"), QTime(10, 0), QTime(11, 0), {1}));
    h.blockAt(at(kMonday, 10, 30));
    h.controller.stop();
    h.blockAt(at(kMonday, 10, 31));
    ASSERT_TRUE(h.engine.eventAt(1).cancelled);

    // The copy still carries the cancelled mark and nothing else is changed, so it is the
    // replacing that clears it.
    ScheduledEvent edited = h.engine.eventAt(1);
    h.engine.replaceEvent(1, edited);
    EXPECT_FALSE(h.engine.eventAt(1).cancelled);
    h.blockAt(at(kMonday, 10, 32));
    EXPECT_TRUE(h.controller.writing());
    EXPECT_EQ(h.engine.eventStatus(1), "Record...");
}

// Switching off cuts the tie between the event and its recording, which from then on is an
// ordinary one that only the user ends.
TEST(SchedulerEngineEdits, SwitchingOffWhileAnEventRecordsLeavesTheRecordingToTheUser)
{
    Harness h;
    h.engine.addEvent(weekly(QStringLiteral("Show"), QTime(10, 0), QTime(11, 0), {1}));
    h.blockAt(at(kMonday, 10, 30));
    h.engine.setEnabled(false);
    EXPECT_FALSE(h.config.schedulerEnabled);
    EXPECT_FALSE(h.controller.scheduled());
    EXPECT_EQ(h.engine.eventStatus(1), "Canceled");

    h.blockAt(at(kMonday, 10, 40));
    // Switched on again at 10:40, inside the window: the event stays cancelled and does not take
    // the recording back, so its stop at 11:00 passes without effect.
    h.engine.setEnabled(true);
    h.blockAt(at(kMonday, 11, 30));
    EXPECT_TRUE(h.controller.writing()) << "no check stops the recording the event left behind";
    EXPECT_EQ(h.engine.eventStatus(1), "Canceled");
}

// What the timer would do, on the test's clock: the clock moves to each check the engine set, and
// the check runs there, until `done` holds or no check is set; the checks made.
int runChecksUntil(Harness& h, const std::function<bool()>& done, int limit = 2000)
{
    int checks = 0;
    // The condition is asked first, so nothing runs if it holds already. The limit ends the loop
    // when the condition cannot be reached although checks keep being set.
    while (!done() && h.engine.nextCheck() && checks < limit) {
        h.clock.set(*h.engine.nextCheck());
        h.engine.checkSchedule();
        ++checks;
    }
    return checks;
}

// The check sleeps until shortly before a start or a stop and then comes each second, so each
// event starts and stops just after its second as with a check every second, and an idle program
// wakes a few times an hour at most.
TEST(SchedulerEngineTimer, TheCheckComesAtEachStartAndStopAndSleepsBetween)
{
    const QDateTime now = at(kMonday, 10, 0);
    struct Case {
        const char* what;
        ScheduledEvent event;
        QDateTime startsAt;
        QDateTime stopsAt;
    };
    // The times expected lie 5 ms past the second because a weekly event does not start at its
    // start moment and a stop moment still records. An event under way when it is added starts at
    // the next whole second and 5 ms: added at 10:00:00, it starts at 10:00:01.005.
    const Case cases[] = {
        {"weekly, later today", weekly("a", QTime(12, 0), QTime(13, 0), {1}), at(kMonday, 12, 0, 0, 5),
            at(kMonday, 13, 0, 0, 5)},
        {"weekly, tomorrow", weekly("a", QTime(7, 30), QTime(8, 0), {2}), at(kTuesday, 7, 30, 0, 5),
            at(kTuesday, 8, 0, 0, 5)},
        {"weekly, under way at the start of the program", weekly("a", QTime(9, 0), QTime(10, 30), {1}),
            at(kMonday, 10, 0, 1, 5), at(kMonday, 10, 30, 0, 5)},
        {"fixed date", fixedDate("f", at(kTuesday, 9, 0), at(kTuesday, 9, 45, 30)), at(kTuesday, 9, 0, 0, 5),
            at(kTuesday, 9, 45, 30, 5)},
        {"fixed date, a minute away", fixedDate("f", at(kMonday, 10, 1), at(kMonday, 10, 2)), at(kMonday, 10, 1, 0, 5),
            at(kMonday, 10, 2, 0, 5)},
        {"overnight", weekly("n", QTime(23, 0), QTime(1, 0), {1}), at(kMonday, 23, 0, 0, 5), at(kTuesday, 1, 0, 0, 5)},
    };
    // The checks allowed in the stretch just before a start or a stop, where they come at the
    // short interval.
    const qint64 nearChecks = SchedulerEngine::kNearMs / SchedulerEngine::kCheckIntervalMs + 1;
    // The most checks an interval may take: one for each longest sleep that fits, one for the
    // remainder, and those of the near stretch. With sleeps of ten minutes, 10:00 to 12:00:00.005
    // allows 12 + 1 besides the near ones; a check each second would need over seven thousand.
    const auto mostChecks = [&](const QDateTime& from, const QDateTime& to) {
        return from.msecsTo(to) / SchedulerEngine::kLongestWaitMs + 1 + nearChecks;
    };
    for (const Case& c : cases) {
        Harness h;
        h.clock.set(now);
        h.engine.addEvent(c.event);
        ASSERT_TRUE(h.engine.nextCheck().has_value()) << c.what;

        // Ends either when the event starts or when no check is left, so the position is tested
        // again afterwards.
        const int toStart = runChecksUntil(h, [&] { return h.engine.currentEvent() == 1; });
        EXPECT_EQ(h.engine.currentEvent(), 1) << c.what;
        EXPECT_EQ(h.clock.now(), c.startsAt) << c.what;
        EXPECT_LE(toStart, mostChecks(now, c.startsAt)) << c.what;
        EXPECT_EQ(h.engine.eventStatus(1), "Record...") << c.what;

        const QDateTime started = h.clock.now();
        // The second leg begins at the check that started the event and ends when the controller
        // no longer counts as scheduled.
        const int toStop = runChecksUntil(h, [&] { return !h.controller.scheduled(); });
        EXPECT_EQ(h.engine.eventStatus(1), "Complete") << c.what;
        EXPECT_EQ(h.clock.now(), c.stopsAt) << c.what;
        EXPECT_LE(toStop, mostChecks(started, c.stopsAt)) << c.what;
        h.controller.waitForRecorder();
        // A weekly event comes again next week; a fixed date is over.
        EXPECT_EQ(h.engine.nextCheck().has_value(), c.event.repeatMode == 0) << c.what;
    }
}

// An event that cannot start must not keep the timer going. This goes through the reasons one by
// one: no row, the switch, a date gone by, a cancelled mark, an empty window, no weekday and an
// unknown repeat mode.
TEST(SchedulerEngineTimer, NothingDueSetsNoCheck)
{
    ScheduledEvent cancelled = weekly(QStringLiteral("c"), QTime(12, 0), QTime(13, 0), {1});
    cancelled.cancelled = true;
    ScheduledEvent otherRepeat = fixedDate(QStringLiteral("r"), at(kTuesday, 10, 0), at(kTuesday, 11, 0));
    otherRepeat.repeatMode = 2;
    struct Case {
        const char* what;
        std::vector<ScheduledEvent> events;
        bool enabled;
    };
    const Case cases[] = {
        {"no events", {}, true},
        {"the scheduler off", {weekly("a", QTime(10, 0, 30), QTime(11, 0), {1, 2, 3, 4, 5, 6, 7})}, false},
        {"a fixed date that is over", {fixedDate("f", at(kMonday, 8, 0), at(kMonday, 9, 0))}, true},
        {"cancelled", {cancelled}, true},
        {"weekly, equal start and stop", {weekly("a", QTime(12, 0), QTime(12, 0), {1})}, true},
        {"weekly, no day", {weekly("a", QTime(12, 0), QTime(13, 0), {})}, true},
        {"neither weekly nor fixed", {otherRepeat}, true},
    };
    for (const Case& c : cases) {
        Harness h;
        h.config.schedulerEnabled = c.enabled;
        for (const ScheduledEvent& event : c.events)
            h.engine.addEvent(event);
        // A check made all the same must not set a further one.
        h.engine.checkSchedule();
        EXPECT_FALSE(h.engine.nextCheck().has_value()) << c.what;
        EXPECT_FALSE(h.controller.scheduled()) << c.what;
    }

    // The switch turned on finds what it held back.
    Harness h;
    // The event is added while the switch is off and sets no check. Switched on, the engine finds
    // it and sets the check two minutes before its start, 10:04 less 2 minutes. The clock is not
    // set here, so this rests on the time the fake clock begins with.
    h.engine.setEnabled(false);
    h.engine.addEvent(weekly(QStringLiteral("a"), QTime(10, 4), QTime(11, 0), {1}));
    EXPECT_FALSE(h.engine.nextCheck().has_value());
    h.engine.setEnabled(true);
    EXPECT_EQ(h.engine.nextCheck(), at(kMonday, 10, 2));
}

// Every change of the table, a user's stop and a clock set by hand move the check to what is
// due then.
TEST(SchedulerEngineTimer, EditsAStopAndASetClockMoveTheCheck)
{
    // The events lie minutes apart, so each change below moves the next check to a time that shows
    // which event it was set for.
    Harness h;
    h.clock.set(at(kMonday, 10, 0));
    h.engine.addEvent(weekly(QStringLiteral("Noon"), QTime(12, 0), QTime(13, 0), {1}));
    EXPECT_EQ(h.engine.nextCheck(), at(kMonday, 10, 10)) << "the longest sleep";
    h.engine.replaceEvent(1, weekly(QStringLiteral("Soon"), QTime(10, 5), QTime(10, 30), {1}));
    // Two minutes before the start at 10:05, which is nearer than the ten minutes of the longest
    // sleep.
    EXPECT_EQ(h.engine.nextCheck(), at(kMonday, 10, 3));
    h.engine.addEvent(fixedDate(QStringLiteral("Sooner"), at(kMonday, 10, 4), at(kMonday, 10, 20)));
    // The nearest event decides, although it stands in the second row: 10:04 less two minutes.
    EXPECT_EQ(h.engine.nextCheck(), at(kMonday, 10, 2));
    h.engine.moveEvent(2, 1);
    // The order of the rows has no bearing on the time.
    EXPECT_EQ(h.engine.nextCheck(), at(kMonday, 10, 2));
    // Row 1 is Sooner since the move, so Soon, at 10:05, decides again.
    h.engine.deleteEvent(1);
    EXPECT_EQ(h.engine.nextCheck(), at(kMonday, 10, 3));

    // The clock set ahead, into the window, and back.
    h.clock.set(at(kMonday, 10, 6, 0, 250));
    h.engine.reschedule();
    EXPECT_EQ(h.engine.nextCheck(), at(kMonday, 10, 6, 1, 5)) << "at once: the event is due";
    h.clock.set(at(kMonday, 9, 0));
    // Setting the clock tells the engine nothing by itself, so the next check would still be the
    // old one without this call. Back at 9:00 the start is over an hour away, which gives the
    // longest sleep again.
    h.engine.reschedule();
    EXPECT_EQ(h.engine.nextCheck(), at(kMonday, 9, 10));

    // A user's stop leaves another event's time open: it starts at the next check.
    h.engine.addEvent(weekly(QStringLiteral("Long"), QTime(10, 5), QTime(11, 0), {1}));
    runChecksUntil(h, [&] { return h.engine.currentEvent() == 1; });
    EXPECT_EQ(h.clock.now(), at(kMonday, 10, 5, 0, 5));
    // Ten minutes after the start: the near stretch before 10:30 begins only at 10:28.
    EXPECT_EQ(h.engine.nextCheck(), at(kMonday, 10, 15, 0, 5)) << "towards the stop at 10:30";
    h.controller.waitForRecorder();
    h.clock.set(at(kMonday, 10, 7));
    h.controller.stop();
    EXPECT_EQ(h.engine.eventStatus(1), "Canceled");
    // The stop alone, without a check in between, sets the status and the next check. Long is open
    // from 10:05 to 11:00 and was kept waiting, so the check comes at the next second and not at
    // 10:15.
    EXPECT_EQ(h.engine.nextCheck(), at(kMonday, 10, 7, 1, 5));
    h.controller.waitForRecorder();
    // The limit of one holds the engine to it: the very next check has to start the other event.
    runChecksUntil(
        h, [&] { return h.engine.currentEvent() == 2; }, 1);
    EXPECT_EQ(h.engine.currentEvent(), 2);
    EXPECT_EQ(h.engine.eventStatus(2), "Record...");
    h.controller.waitForRecorder();
}

// On the real clock and the engine's own timer: an event added two seconds ahead starts and
// stops by itself.
TEST(SchedulerEngineTimer, AnEventStartsAndStopsByItselfOnTheWallClock)
{
    // Built by hand instead of with the harness, which has a fake clock. The folder comes first
    // and so is removed last, after the controller and the engine are gone.
    QTemporaryDir folder;
    Config config;
    config.outputFolder = folder.path();
    config.codec = 2;
    config.autoName = true;
    config.schedulerEnabled = true;
    SystemClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    FakeCaptureState capture;
    RecordingController controller(config, view, messages, clock);
    controller.setCaptureState(&capture);
    SchedulerEngine engine(config, controller, clock, messages);

    const QDateTime now = clock.now();
    // Brings the start to a whole second, between one and two seconds ahead: at 12:00:00.400 the
    // 1600 ms added give 12:00:02.000.
    const QDateTime start = now.addMSecs(2000 - now.time().msec());
    engine.addEvent(fixedDate(QStringLiteral("Soon"), start, start.addSecs(2)));
    // Runs the event loop, without which the engine's timer would not fire, for up to twenty
    // seconds. The condition is asked once more at the end, so one reached in the last turn still
    // counts.
    const auto waitFor = [](const std::function<bool()>& done) {
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return engine.eventStatus(1) == "Record..."; }));
    // Strictly later: the event must not begin before or at its start second.
    EXPECT_GT(clock.now(), start);
    ASSERT_TRUE(waitFor([&] { return engine.eventStatus(1) == "Complete"; }));
    EXPECT_GT(clock.now(), start.addSecs(2));
    // The fixed date is over and there is no other event, so the timer rests.
    EXPECT_FALSE(engine.nextCheck().has_value());
    // The recorder must have finished before the folder and the objects it works with go.
    controller.waitForRecorder();
}

// addEvent answers with the position the event took, 1 to 100, or 0 when the table is full.
TEST(SchedulerEngineEdits, TheTableTakesAHundredEventsAndNoMore)
{
    Harness h;
    for (int i = 1; i <= kMaxEvents; ++i)
        ASSERT_EQ(h.engine.addEvent(weekly(QString::number(i), QTime(10, 0), QTime(11, 0), {2})), i);
    EXPECT_EQ(h.engine.addEvent(weekly(QStringLiteral("one more"), QTime(10, 0), QTime(11, 0), {2})), 0);
    EXPECT_EQ(h.config.eventCount, kMaxEvents);
    // The refused event must not have taken the place of the last one either.
    EXPECT_EQ(h.engine.eventAt(kMaxEvents).name, "100");
}

} // namespace
