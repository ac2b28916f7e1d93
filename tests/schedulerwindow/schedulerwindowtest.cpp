/*
 * Tests the scheduler window, its event list and its event editor by working their widgets as a
 * user would. The fixture joins a real engine and recorder to a fake clock, recorded messages and
 * an editor that is filled by a function and then confirmed. A test sets up config and engine,
 * lets window() build the window, clicks, and reads the result back from the engine, the list
 * cells and the messages. What is set before the first window() call counts as the stored state,
 * since building the window already reads and changes it. List rows count from 0, while the
 * engine's events count from 1.
 */
#include "schedulerwindow/schedulerwindow.h"
#include "recording/recordingcontroller.h"
#include "scheduler/schedulerengine.h"
#include "schedulerwindow/eventeditor.h"
#include "schedulerwindow/eventlistmodel.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "support/ringfeed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>

using namespace aurevant;

namespace {

// A date that really is a Monday, so weekly events set for day 1 are due on it.
const QDate kMonday(2026, 3, 2);
// These are also the object names of the editor's day boxes, by which they are looked up.
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The time as a fraction of a day, taken on day zero of the OLE calendar: 20:00 gives about 0.833.
OleDate fraction(int h, int m)
{
    return toOleDate(QDate(1899, 12, 30), QTime(h, m));
}

// Days are numbered as Qt does it, 1 for Monday to 7 for Sunday, and moved down by one for the
// array. A stop hour below the start hour makes the event end on the next day.
ScheduledEvent weekly(const QString& name, int startHour, int stopHour, std::initializer_list<int> days)
{
    ScheduledEvent event;
    event.name = name;
    event.startTime = fraction(startHour, 0);
    event.stopTime = fraction(stopHour, 0);
    event.endsNextDay = stopHour < startHour;
    for (const int day : days)
        event.days[static_cast<std::size_t>(day - 1)] = true;
    return event;
}

// Finds a widget at any depth by its type and object name together, so a renamed widget or one of
// another class fails here with the name that was looked for.
template <typename T> T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// How a test fills the editor; then "&Ok" is pressed.
using EditorInput = std::function<void(EventEditor&)>;

// Ticks boxes and unticks none. A new event already has the day of its start ticked, so at the
// fixture's time, Monday 9:00, Monday stays on beside the days given here.
void setDays(EventEditor& editor, std::initializer_list<const char*> days)
{
    for (const char* day : days)
        child<QCheckBox>(editor, day)->setChecked(true);
}

void fillWeekly(EventEditor& editor, const QString& name, QTime start, QTime stop)
{
    child<QLineEdit>(editor, "name")->setText(name);
    child<QTimeEdit>(editor, "startTime")->setTime(start);
    child<QTimeEdit>(editor, "stopTime")->setTime(stop);
}

// The scheduler window over a real recorder and engine, recording WAV files into a temporary
// folder; the editor is filled by the test instead of the user.
class SchedulerWindowTest : public testing::Test {
protected:
    // Starts on Monday at 9:00 with the scheduler on. Tests of the switched-off state change the
    // setting before they first call window().
    SchedulerWindowTest()
        : clock(QDateTime(kMonday, QTime(9, 0))), controller(config, view, messages, clock),
          engine(config, controller, clock, messages), block(17640, 0)
    {
        config.outputFolder = folder.path();
        config.programFolder = folder.path() + QLatin1Char('/');
        config.codec = 2; // WAV
        config.schedulerEnabled = true;
        controller.setCaptureState(&capture);
    }

    // Builds the window on first use, so that a test can put events, column widths and the on/off
    // setting in place first. Later calls give the same window.
    SchedulerWindow& window()
    {
        if (!m_window) {
            SchedulerWindowActions actions;
            actions.browserCommand = [this] {
                ++browserLookups;
                return QStringLiteral("firefox --new-window");
            };
            actions.chooseProgram = [this](QWidget*, const QString&) { return chosenProgram; };
            // Takes the place of the modal dialog, which would wait for a user. When the editor
            // refuses the input, the click on OK leaves it open and its result stays Rejected, so
            // the window sees a cancelled edit.
            actions.runEditor = [this](EventEditor& editor) {
                ++editorsShown;
                lastCaption = editor.windowTitle();
                // Without a fill function the editor counts as cancelled. The cast gives both
                // returns of the lambda the same type, int.
                if (!input)
                    return int(QDialog::Rejected);
                input(editor);
                child<QPushButton>(editor, "okButton")->click();
                return editor.result();
            };
            m_window = std::make_unique<SchedulerWindow>(config, engine, clock, messages, actions);
        }
        return *m_window;
    }
    QTableView& list() { return *child<QTableView>(window(), "eventList"); }
    QString cell(int row, int column) { return window().model().index(row, column).data().toString(); }
    // The click returns after the editor was filled and closed and the event stored or refused, so
    // a fill function may safely refer to the caller's local variables.
    void addThroughEditor(const EditorInput& fill)
    {
        input = fill;
        child<QPushButton>(window(), "addButton")->click();
    }
    // The row is selected first because the Edit button works on the selected row. The row counts
    // from 0, so row 1 is the engine's event 2.
    void editThroughEditor(int row, const EditorInput& fill)
    {
        input = fill;
        list().selectRow(row);
        child<QPushButton>(window(), "editButton")->click();
    }
    // The scheduler's check as its timer makes it, then a block.
    void blockAt(const QDateTime& when)
    {
        // The check compares the events with this clock, so the clock has to be set before it.
        clock.set(when);
        engine.checkSchedule();
        // What the check started or stopped comes before the block.
        controller.waitForRecorder();
        feed(block.data(), static_cast<int>(block.size()));
    }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& shown : messages.shown)
            texts.append(shown.text);
        return texts;
    }

    // Members are destroyed in reverse order, so the folder outlives the recorder that writes into
    // it, and config and the clock outlive the objects built on them.
    QTemporaryDir folder;
    Config config;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    FakeCaptureState capture;
    RecordingController controller;
    SchedulerEngine engine;
    std::vector<char> block;
    RingFeed feed{controller};
    // Stays set after an edit, so a later double click or button press would fill the editor with
    // it again.
    EditorInput input;
    QString chosenProgram;
    int editorsShown = 0;
    int browserLookups = 0;
    QString lastCaption;

private:
    // Declared last and therefore destroyed first, while the engine, config and messages it was
    // given still exist.
    std::unique_ptr<SchedulerWindow> m_window;
};

TEST_F(SchedulerWindowTest, RowsShowTheEventsInTheSixColumns)
{
    ScheduledEvent show = weekly(QStringLiteral("Show"), 10, 11, {1, 3, 7});
    ScheduledEvent once;
    once.name = QStringLiteral("Once");
    once.fileName = QStringLiteral("Once");
    once.repeatMode = 1;
    once.startTime = fraction(20, 0);
    once.stopTime = fraction(21, 30);
    once.startDate = toOleDate(QDate(2026, 4, 5), QTime(20, 0));
    engine.addEvent(show);
    engine.addEvent(once);
    // Six different widths, so that a width given to the wrong column shows. They have to be set
    // before the window is built, as it reads them then.
    config.schedulerColumns = {200, 71, 72, 90, 81, 76};

    window();
    const QStringList headers{"Name", "Start time", "End time", "Repeat", "File Name", "Status"};
    for (int column = 0; column < EventListModel::ColumnCount; ++column) {
        EXPECT_EQ(window().model().headerData(column, Qt::Horizontal).toString(), headers[column]);
        // The Status column is at least as wide as its longest word.
        if (column == EventListModel::StatusColumn)
            EXPECT_GE(list().columnWidth(column), config.schedulerColumns[static_cast<std::size_t>(column)]);
        else
            EXPECT_EQ(list().columnWidth(column), config.schedulerColumns[static_cast<std::size_t>(column)]);
    }
    // The days 1, 3 and 7 are shown as Mon, Wed and Sun, and an event without a file name as
    // Auto-Name.
    EXPECT_EQ((QStringList{cell(0, 0), cell(0, 1), cell(0, 2), cell(0, 3), cell(0, 4), cell(0, 5)}),
        (QStringList{"Show", "10:00:00 AM", "11:00:00 AM", "Mon,Wed,Sun", "Auto-Name", "Wait..."}));
    // A fixed-date event shows its date instead of days, here 5 April 2026 with the month first.
    // Its status is not compared.
    EXPECT_EQ((QStringList{cell(1, 0), cell(1, 1), cell(1, 2), cell(1, 3), cell(1, 4)}),
        (QStringList{"Once", "8:00:00 PM", "9:30:00 PM", "4/5/26", "Once"}));

    // A width changed in the view reaches the settings through storeColumnWidths.
    list().setColumnWidth(0, 123);
    window().storeColumnWidths();
    EXPECT_EQ(config.schedulerColumns[0], 123);
}

TEST(LocalTimeFormat, ShowsTheLocalesLongTimeWithoutATimeZoneAndReadsItBack)
{
    struct Case {
        QLocale locale;
        QTime time;
        const char* shown;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(20, 5, 9), "8:05:09 PM"},
        {QLocale(QLocale::German, QLocale::Germany), QTime(20, 5, 9), "20:05:09"},
        {QLocale::c(), QTime(7, 0), "07:00:00"},
    };
    // The default locale belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const QLocale saved;
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        // The format depends on the default locale and is therefore asked for after the locale was
        // set.
        EXPECT_EQ(QLocale().toString(c.time, localTimeFormat()), QLatin1String(c.shown))
            << c.locale.name().toStdString();
        // Seconds and the half of the day have to survive the way back: 20:05:09 is shown as
        // 8:05:09 PM in the US locale and must not return as 8:05:09.
        EXPECT_EQ(QTime::fromString(QLocale().toString(c.time, localTimeFormat()), localTimeFormat()), c.time);
    }
    QLocale::setDefault(saved);
}

TEST_F(SchedulerWindowTest, CreatingTheWindowClearsCancelledEvents)
{
    // The mark is set before the window exists. A test that needs a cancelled event in an open
    // window has to set it after window().
    ScheduledEvent stopped = weekly(QStringLiteral("Show"), 10, 11, {1});
    stopped.cancelled = true;
    engine.addEvent(stopped);
    window();
    EXPECT_FALSE(engine.eventAt(1).cancelled);
}

TEST_F(SchedulerWindowTest, AddingAnEventStoresWhatTheEditorSays)
{
    // The stop at 1:30 lies before the start at 23:00, so the event has to come out as ending on
    // the next day.
    addThroughEditor([](EventEditor& editor) {
        fillWeekly(editor, QStringLiteral("Night"), QTime(23, 0), QTime(1, 30));
        setDays(editor, {"Mon", "Fri"});
        child<QRadioButton>(editor, "sameAsName")->setChecked(true);
    });
    EXPECT_EQ(lastCaption, "Add Event");
    ASSERT_EQ(config.eventCount, 1);
    const ScheduledEvent& event = engine.eventAt(1);
    EXPECT_EQ(event.name, "Night");
    EXPECT_EQ(event.fileName, "Night");
    EXPECT_EQ(event.repeatMode, 0);
    EXPECT_EQ(event.days, (std::array<bool, 7>{true, false, false, false, true, false, false}));
    EXPECT_TRUE(event.endsNextDay);
    EXPECT_EQ(timeOfDay(event.startTime), QTime(23, 0));
    EXPECT_EQ(timeOfDay(event.stopTime), QTime(1, 30));
    // A weekly event keeps a stop date without a time of day: Tuesday 3 March at 0:00, the day
    // after the start. The time itself is in stopTime.
    EXPECT_EQ(event.stopDate, toOleDate(kMonday.addDays(1), QTime(0, 0)));
    EXPECT_FALSE(event.runsTask);
    // The command is stored although the task is off, so it is there when the user switches the
    // task on later.
    EXPECT_EQ(event.taskCommand, "firefox --new-window") << "the browser is offered as the task";
    EXPECT_EQ(cell(0, 5), "Wait...");
    EXPECT_EQ(window().selectedRow(), 0);

    addThroughEditor([](EventEditor& editor) {
        fillWeekly(editor, QStringLiteral("NIGHT"), QTime(2, 0), QTime(3, 0));
        setDays(editor, {"Sun"});
    });
    EXPECT_EQ(config.eventCount, 2) << "a name differing only in letter case is another name";
    EXPECT_TRUE(engine.eventAt(2).fileName.isEmpty()) << "Auto Name";
    // Two editors were opened by now, so the window must have kept the answer from the first one.
    EXPECT_EQ(browserLookups, 1) << "the desktop is asked for its browser once";
}

TEST_F(SchedulerWindowTest, AFixedDateEventHasItsMomentsOnThatDate)
{
    // The start is 7 March at 22:00 and the stop at 0:30 falls past midnight, so the stop has to
    // be stored with 8 March.
    addThroughEditor([](EventEditor& editor) {
        fillWeekly(editor, QStringLiteral("Concert"), QTime(22, 0), QTime(0, 30));
        child<QComboBox>(editor, "repeat")->setCurrentIndex(1);
        child<QDateEdit>(editor, "fixedDate")->setDate(QDate(2026, 3, 7));
    });
    ASSERT_EQ(config.eventCount, 1);
    const ScheduledEvent& event = engine.eventAt(1);
    EXPECT_EQ(event.repeatMode, 1);
    EXPECT_EQ(fromOleDate(event.startDate), QDateTime(QDate(2026, 3, 7), QTime(22, 0)));
    EXPECT_EQ(fromOleDate(event.stopDate), QDateTime(QDate(2026, 3, 8), QTime(0, 30)));
    // The Monday box was ticked when the editor opened, but with a fixed date it is hidden and
    // must not be stored.
    EXPECT_EQ(event.days, (std::array<bool, 7>{})) << "added as a fixed-date event: every day off";
}

TEST_F(SchedulerWindowTest, EditorRefusesUnsoundInputWithAMessageAndStoresNothing)
{
    // Fills all places but one. A refusal below then comes from the input and not from a full
    // list, and one valid event is enough to reach the limit afterwards.
    for (int i = 1; i < kMaxEvents; ++i)
        engine.addEvent(weekly(QStringLiteral("Event %1").arg(i), 10, 11, {2}));
    struct Case {
        const char* what;
        EditorInput fill;
        const char* message;
    };
    // Input that would be accepted. Most cases start from it and spoil one thing, so the message
    // can have just that one cause.
    const auto valid = [](EventEditor& editor) {
        fillWeekly(editor, QStringLiteral("New"), QTime(10, 0), QTime(11, 0));
        setDays(editor, {"Tue"});
    };
    // The clock stands at Monday 9:00, so an event from 7:00 to 8:00 today is already over. "Event
    // 7" is one of the 99 names in the list, and a command of two spaces counts as empty. The case
    // with the open quote has no text to compare; it asks for one message, whatever its words.
    const Case cases[] = {
        {"no name", [](EventEditor& e) { setDays(e, {"Mon"}); }, "Please enter event name."},
        {"no day",
            [](EventEditor& e) {
                // Monday is ticked from the start in a new event, so it has to be unticked to
                // leave no day at all.
                fillWeekly(e, QStringLiteral("New"), QTime(10, 0), QTime(11, 0));
                child<QCheckBox>(e, "Mon")->setChecked(false);
            },
            "Please select at least one day of week."},
        {"name in use",
            [&](EventEditor& e) {
                valid(e);
                child<QLineEdit>(e, "name")->setText(QStringLiteral("Event 7"));
            },
            "This name already used by another event. Please change event name."},
        {"stop equals start",
            [&](EventEditor& e) {
                valid(e);
                child<QTimeEdit>(e, "stopTime")->setTime(QTime(10, 0));
            },
            "The stop time must differ from the start time."},
        {"fixed date in the past",
            [&](EventEditor& e) {
                valid(e);
                child<QComboBox>(e, "repeat")->setCurrentIndex(1);
                child<QDateEdit>(e, "fixedDate")->setDate(kMonday.addDays(-1));
            },
            "This date and stop time have already passed. Please choose a later date."},
        {"today, already over",
            [&](EventEditor& e) {
                valid(e);
                child<QComboBox>(e, "repeat")->setCurrentIndex(1);
                child<QTimeEdit>(e, "startTime")->setTime(QTime(7, 0));
                child<QTimeEdit>(e, "stopTime")->setTime(QTime(8, 0));
            },
            "This date and stop time have already passed. Please choose a later date."},
        {"file name with a slash",
            [&](EventEditor& e) {
                valid(e);
                child<QLineEdit>(e, "name")->setText(QStringLiteral("a/b"));
                child<QRadioButton>(e, "sameAsName")->setChecked(true);
            },
            "The event name is also the file name, so it cannot contain \"/\" or be \".\" or \"..\". Please "
            "change the name or choose Auto Name."},
        {"file name ..",
            [&](EventEditor& e) {
                valid(e);
                child<QLineEdit>(e, "name")->setText(QStringLiteral(".."));
                child<QRadioButton>(e, "sameAsName")->setChecked(true);
            },
            "The event name is also the file name, so it cannot contain \"/\" or be \".\" or \"..\". Please "
            "change the name or choose Auto Name."},
        {"task without a program",
            [&](EventEditor& e) {
                valid(e);
                child<QGroupBox>(e, "task")->setChecked(true);
                child<QLineEdit>(e, "taskCommand")->setText(QStringLiteral("  "));
            },
            "Please enter the program of the additional task."},
        {"task with a missing program",
            [&](EventEditor& e) {
                valid(e);
                child<QGroupBox>(e, "task")->setChecked(true);
                child<QLineEdit>(e, "taskCommand")->setText(QStringLiteral("no-such-program-here --x"));
            },
            "The program of the additional task was not found: no-such-program-here"},
        {"task with an open quote",
            [&](EventEditor& e) {
                valid(e);
                child<QGroupBox>(e, "task")->setChecked(true);
                child<QLineEdit>(e, "taskCommand")->setText(QStringLiteral("'sh"));
            },
            nullptr},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the one message counted below belongs to it.
        messages.shown.clear();
        addThroughEditor(c.fill);
        EXPECT_EQ(config.eventCount, kMaxEvents - 1) << c.what;
        // Stops the test when there is no message, because front() needs one.
        ASSERT_EQ(messages.shown.size(), 1u) << c.what;
        if (c.message) {
            EXPECT_EQ(messages.shown.front().text, QLatin1String(c.message)) << c.what;
        }
        EXPECT_EQ(messages.shown.front().icon, UserMessages::Icon::Information) << c.what;
    }

    messages.shown.clear();
    // The same valid input is now accepted and takes the last place, which shows that the refusals
    // above were not caused by it.
    addThroughEditor(valid);
    ASSERT_EQ(config.eventCount, kMaxEvents) << messageTexts().join(QLatin1Char('\n')).toStdString();
    // The name is new and the rest valid, so the full list is the one reason left for the refusal.
    addThroughEditor([&](EventEditor& e) {
        valid(e);
        child<QLineEdit>(e, "name")->setText(QStringLiteral("One more"));
    });
    EXPECT_EQ(config.eventCount, kMaxEvents);
    EXPECT_EQ(messageTexts(),
        QStringList{"The schedule is full: it holds 100 events at most. Please delete an event first."});
}

TEST_F(SchedulerWindowTest, EditingShowsTheEventAndStoresTheChange)
{
    ScheduledEvent once;
    once.name = QStringLiteral("Once");
    once.repeatMode = 1;
    // Days that a fixed-date event does not use; the editor has to carry them through unchanged.
    once.days = {false, true, false, false, false, false, true}; // kept from before it was fixed
    once.startTime = fraction(20, 0);
    once.stopTime = fraction(21, 0);
    once.startDate = toOleDate(QDate(2026, 4, 5), QTime(20, 0));
    once.stopDate = toOleDate(QDate(2026, 4, 5), QTime(21, 0));
    once.cancelled = true;
    engine.addEvent(weekly(QStringLiteral("Other"), 10, 11, {1}));
    engine.addEvent(once);
    window();
    // Building the window has just cleared the mark set above, so it is set again to stand for a
    // stop during this run.
    engine.eventAt(2).cancelled = true; // the user stopped it during this run

    // The checks inside run before the change, so they see what the editor shows for the stored
    // event. The file name is empty, so Auto Name has to be the choice shown.
    editThroughEditor(1, [](EventEditor& editor) {
        EXPECT_EQ(child<QLineEdit>(editor, "name")->text(), "Once");
        EXPECT_EQ(child<QComboBox>(editor, "repeat")->currentIndex(), 1);
        EXPECT_EQ(child<QDateEdit>(editor, "fixedDate")->date(), QDate(2026, 4, 5));
        EXPECT_EQ(child<QTimeEdit>(editor, "startTime")->time(), QTime(20, 0));
        EXPECT_TRUE(child<QRadioButton>(editor, "autoName")->isChecked());
        child<QLineEdit>(editor, "name")->setText(QStringLiteral("Other"));
    });
    EXPECT_EQ(lastCaption, "Edit Event");
    // A new event with a name in use is refused, but an existing one may take it, and the two
    // events stay apart by their place in the list.
    EXPECT_EQ(engine.eventAt(2).name, "Other") << "renaming to a name in use is accepted when editing";
    EXPECT_EQ(engine.eventAt(2).days, once.days) << "the hidden day boxes keep their states";
    EXPECT_FALSE(engine.eventAt(2).cancelled) << "an edited event can start again";
    EXPECT_EQ(engine.eventAt(1).name, "Other");
    EXPECT_EQ(config.eventCount, 2);

    // The input is set by hand because no button is pressed here. The cell is in column 2 to show
    // that a double click outside the name edits the row as well.
    input = [](EventEditor& editor) { child<QLineEdit>(editor, "name")->setText(QStringLiteral("Clicked")); };
    emit list().doubleClicked(window().model().index(0, 2));
    EXPECT_EQ(engine.eventAt(1).name, "Clicked") << "a double click edits the row";
}

// A fixed-date event that is over can still be renamed; only a new moment must lie ahead.
TEST_F(SchedulerWindowTest, AnEventThatIsOverCanBeEditedButNotMovedIntoThePast)
{
    ScheduledEvent over;
    over.name = QStringLiteral("Over");
    over.repeatMode = 1;
    over.startTime = fraction(20, 0);
    over.stopTime = fraction(21, 0);
    // A week before the clock's Monday, so both the start and the stop have passed.
    over.startDate = toOleDate(kMonday.addDays(-7), QTime(20, 0));
    over.stopDate = toOleDate(kMonday.addDays(-7), QTime(21, 0));
    engine.addEvent(over);
    // The date and times stay as they were, so the check for a past moment must not stop the new
    // name.
    editThroughEditor(
        0, [](EventEditor& editor) { child<QLineEdit>(editor, "name")->setText(QStringLiteral("Renamed")); });
    EXPECT_EQ(engine.eventAt(1).name, "Renamed");
    EXPECT_TRUE(messages.shown.empty());

    // Three days back is later than the stored date but still past. The refusal covers the whole
    // edit, so the new name is not stored either.
    editThroughEditor(0, [](EventEditor& editor) {
        child<QDateEdit>(editor, "fixedDate")->setDate(kMonday.addDays(-3));
        child<QLineEdit>(editor, "name")->setText(QStringLiteral("Moved"));
    });
    EXPECT_EQ(engine.eventAt(1).name, "Renamed");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "This date and stop time have already passed. Please choose a later date.");
}

TEST_F(SchedulerWindowTest, TheEditorStoresIntoTheEventItWasOpenedForWhileAnotherStarts)
{
    engine.addEvent(weekly(QStringLiteral("Edited"), 20, 21, {1}));
    engine.addEvent(weekly(QStringLiteral("Starting"), 9, 10, {1}));
    window();

    editThroughEditor(0, [this](EventEditor& editor) {
        // At 9:30 the second event is running time, so the check starts it and moves the selection
        // to its row while the editor for row 0 is still open. Storing by the current selection
        // would rename the wrong event.
        blockAt(QDateTime(kMonday, QTime(9, 30))); // the check and a block while the editor is open
        child<QLineEdit>(editor, "name")->setText(QStringLiteral("Renamed"));
    });
    EXPECT_EQ(window().selectedRow(), 1) << "the starting event selected its row";
    EXPECT_EQ(engine.eventAt(1).name, "Renamed");
    EXPECT_EQ(engine.eventAt(2).name, "Starting");
    EXPECT_EQ(cell(1, 5), "Record...");
}

TEST_F(SchedulerWindowTest, StatusesFollowTheEngineAndTheRunningEventAcrossEdits)
{
    engine.addEvent(weekly(QStringLiteral("Show"), 9, 10, {1}));
    engine.addEvent(weekly(QStringLiteral("Later"), 12, 13, {1}));
    window();
    // Attached once the window and its rows exist, so it records changes from here on.
    QSignalSpy changed(&window().model(), &QAbstractItemModel::dataChanged);

    blockAt(QDateTime(kMonday, QTime(9, 30)));
    EXPECT_EQ(cell(0, 5), "Record...");
    EXPECT_FALSE(changed.isEmpty()) << "the Status cell is repainted";
    EXPECT_EQ(window().selectedRow(), 0);

    // The stop moves from 10:00 to 9:45, still ahead of the clock at 9:30. The row goes back to
    // Wait... after the edit although the recording goes on, so the status text alone does not
    // tell whether the event is running.
    editThroughEditor(0, [](EventEditor& editor) { child<QTimeEdit>(editor, "stopTime")->setTime(QTime(9, 45)); });
    EXPECT_EQ(cell(0, 5), "Wait...");
    EXPECT_TRUE(controller.writing()) << "the edited event goes on recording";

    // The running event changes from event 1 to event 2 here. The engine has to follow it, or the
    // stop below would be judged by the times of "Later".
    window().moveRow(0, 1);
    EXPECT_EQ(cell(1, 0), "Show");
    EXPECT_EQ(window().selectedRow(), 1);
    // One minute after the new stop and 14 minutes before the old one, so a stop here proves that
    // the edited time is used.
    blockAt(QDateTime(kMonday, QTime(9, 46)));
    EXPECT_FALSE(controller.writing()) << "the new stop counts at once";
    // Complete has to appear in row 1, where the event was moved, and not in the row it started
    // from.
    EXPECT_EQ((QStringList{cell(0, 5), cell(1, 5)}), (QStringList{"Wait...", "Complete"}));
}

TEST_F(SchedulerWindowTest, MovingARowOntoItselfChangesNothing)
{
    engine.addEvent(weekly(QStringLiteral("A"), 9, 10, {1}));
    engine.addEvent(weekly(QStringLiteral("B"), 9, 10, {1}));
    engine.addEvent(weekly(QStringLiteral("C"), 9, 10, {1}));
    window();
    QSignalSpy moved(&window().model(), &QAbstractItemModel::rowsMoved);
    // A move to the same place must not be announced, as no row changes its position.
    window().moveRow(1, 1);
    EXPECT_TRUE(moved.isEmpty());
    // The second number is the place the row has afterwards: C goes from the end to the top, and A
    // and B each move down by one.
    window().moveRow(2, 0);
    EXPECT_EQ((QStringList{cell(0, 0), cell(1, 0), cell(2, 0)}), (QStringList{"C", "A", "B"}));
}

TEST_F(SchedulerWindowTest, EditAndDeleteOnAnEmptyListDoNothing)
{
    auto* edit = child<QPushButton>(window(), "editButton");
    auto* remove = child<QPushButton>(window(), "deleteButton");
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    // Called directly, past the disabled buttons, with what selectedRow gives when there is no row
    // to select.
    window().editEvent(window().selectedRow());
    window().deleteEvent(window().selectedRow());
    EXPECT_EQ(editorsShown, 0);
    EXPECT_EQ(config.eventCount, 0);
}

TEST_F(SchedulerWindowTest, DeleteRemovesTheSelectedEventOnly)
{
    engine.addEvent(weekly(QStringLiteral("A"), 9, 10, {1}));
    engine.addEvent(weekly(QStringLiteral("B"), 9, 10, {1}));
    engine.addEvent(weekly(QStringLiteral("C"), 9, 10, {1}));
    auto* remove = child<QPushButton>(window(), "deleteButton");
    list().selectRow(1);
    // The button is enabled by the selection, so the row has to be selected before the click.
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(config.eventCount, 2);
    EXPECT_EQ((QStringList{cell(0, 0), cell(1, 0)}), (QStringList{"A", "C"}));
    // Views tend to select a neighbour when a row goes; here the selection must end up empty, so
    // that a second press cannot delete an event nobody chose.
    EXPECT_FALSE(remove->isEnabled()) << "no other row is left selected for a second Delete";

    // C moved up to row 1 after the first deletion. The Delete key on the list has to work like
    // the button.
    list().selectRow(1);
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(config.eventCount, 1);
    EXPECT_EQ(cell(0, 0), "A");
}

TEST_F(SchedulerWindowTest, TheSwitchWritesTheSettingAtOnceAndTellsTheIndicator)
{
    // Set before the window is built, so that the box starts unticked and ticking it is a real
    // change.
    config.schedulerEnabled = false;
    auto* enable = child<QCheckBox>(window(), "enableScheduler");
    QSignalSpy switched(&window(), &SchedulerWindow::schedulerSwitched);
    EXPECT_FALSE(enable->isChecked());
    enable->setChecked(true);
    EXPECT_TRUE(config.schedulerEnabled);
    // Counted before the box is unticked again, so it covers the switching on alone.
    EXPECT_EQ(switched.size(), 1);
    enable->setChecked(false);
    EXPECT_FALSE(config.schedulerEnabled);
}

// "Wait..." would promise a recording that an off scheduler never makes; the engine's own
// status stays as it is.
TEST_F(SchedulerWindowTest, WaitingEventsSaySchedulerOffWhileItIsOff)
{
    config.schedulerEnabled = false;
    engine.addEvent(weekly(QStringLiteral("Show"), 10, 11, {1}));
    engine.addEvent(weekly(QStringLiteral("Done"), 7, 8, {1}));
    // The engine counts from 1, so this is the second event. A status other than waiting has to be
    // shown as it is, even with the scheduler off.
    engine.setEventStatus(2, QStringLiteral("Complete"));
    window();
    EXPECT_EQ((QStringList{cell(0, 5), cell(1, 5)}), (QStringList{"Scheduler off", "Complete"}));
    // The list shows another text, but the engine still holds its own, so switching on needs no
    // status to be restored.
    EXPECT_EQ(engine.eventStatus(1), "Wait...");

    QSignalSpy changed(&window().model(), &QAbstractItemModel::dataChanged);
    auto* enable = child<QCheckBox>(window(), "enableScheduler");
    enable->setChecked(true);
    EXPECT_EQ((QStringList{cell(0, 5), cell(1, 5)}), (QStringList{"Wait...", "Complete"}));
    // Stops the test when no change was announced, because back() needs an entry.
    ASSERT_FALSE(changed.isEmpty()) << "the Status cells are repainted";
    // The first argument of dataChanged is the top left cell, so the repaint has to begin at the
    // Status column.
    EXPECT_EQ(changed.back().at(0).toModelIndex().column(), EventListModel::StatusColumn);
    enable->setChecked(false);
    EXPECT_EQ(cell(0, 5), "Scheduler off");
}

// A narrow stored width does not cut a status short: the Status column holds its longest word.
TEST_F(SchedulerWindowTest, TheStatusColumnHoldsItsWordsWhole)
{
    config.schedulerEnabled = false;
    // Far too narrow for any status text, so a passing width below cannot come from the setting.
    config.schedulerColumns[EventListModel::StatusColumn] = 20;
    engine.addEvent(weekly(QStringLiteral("Show"), 10, 11, {1}));
    window();
    ASSERT_EQ(cell(0, EventListModel::StatusColumn), QStringLiteral("Scheduler off"));
    const QFontMetrics metrics(list().font());
    // Goes through the model's own list of texts, so a status added there is covered too, with 6
    // pixels to spare beside the word.
    for (const QString& word : EventListModel::statusTexts())
        EXPECT_GT(list().columnWidth(EventListModel::StatusColumn), metrics.horizontalAdvance(word) + 6)
            << qPrintable(word);
    // Guards the loop above, which would prove little if the list lacked the text of a running
    // event.
    EXPECT_TRUE(EventListModel::statusTexts().contains(QStringLiteral("Record...")));
}

// The first event added to an off scheduler would never record: the window offers to switch it on.
TEST_F(SchedulerWindowTest, TheFirstEventAddedWhileOffOffersToSwitchTheSchedulerOn)
{
    config.schedulerEnabled = false;
    QSignalSpy switched(&window(), &SchedulerWindow::schedulerSwitched);
    // The inner lambda copies the name pointer, and the editor has closed before add returns.
    const auto add = [this](const char* name) {
        addThroughEditor([name](EventEditor& editor) {
            fillWeekly(editor, QLatin1String(name), QTime(10, 0), QTime(11, 0));
            setDays(editor, {"Tue"});
        });
    };

    // Prepares a No for the first question. The question for "Again first" below is expected to be
    // answered with Yes.
    messages.answers = {false};
    add("First");
    ASSERT_EQ(messageTexts(),
        QStringList{"The scheduler is off, so this event will not be recorded.\nSwitch the scheduler on?"});
    EXPECT_EQ(messages.shown[0].icon, UserMessages::Icon::Question);
    EXPECT_FALSE(config.schedulerEnabled);
    // The list already holds an event, so the question must not come a second time, although the
    // scheduler is still off.
    add("Second");
    EXPECT_EQ(messages.shown.size(), 1u) << "asked for the first event only";

    // The higher row goes first, so that the other one keeps its number. With the list empty
    // again, the next event counts as the first once more.
    window().deleteEvent(1);
    window().deleteEvent(0);
    messages.shown.clear();
    add("Again first");
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(config.schedulerEnabled) << "Yes switches it on";
    // The box has to follow the setting when it is switched on by the question and not by a click.
    EXPECT_TRUE(child<QCheckBox>(window(), "enableScheduler")->isChecked());
    EXPECT_EQ(switched.size(), 1);
    EXPECT_EQ(cell(0, 5), "Wait...");

    window().deleteEvent(0);
    messages.shown.clear();
    // Again the first event of an empty list, but with the scheduler on there is nothing to ask.
    add("On already");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SchedulerWindowTest, ANewEventStartsAtTheNextFullHourForAnHour)
{
    struct Case {
        QTime now;
        QTime start, stop;
        int daysAhead; // of the fixed date
    };
    // A full hour itself does not count as the next one: 9:00 gives 10:00. At 22:30 the stop is
    // midnight while the date stays today, and from 23:10 the start itself is midnight, so the
    // date moves on by a day.
    const Case cases[] = {
        {QTime(9, 0), QTime(10, 0), QTime(11, 0), 0},
        {QTime(9, 59, 59), QTime(10, 0), QTime(11, 0), 0},
        {QTime(22, 30), QTime(23, 0), QTime(0, 0), 0},
        {QTime(23, 10), QTime(0, 0), QTime(1, 0), 1},
    };
    for (const Case& c : cases) {
        clock.set(QDateTime(kMonday, c.now));
        QTime start, stop;
        QDate date;
        // The values are only read and no name is entered, so OK is refused. The list stays empty,
        // and the next case opens the same kind of new event.
        addThroughEditor([&](EventEditor& editor) {
            start = child<QTimeEdit>(editor, "startTime")->time();
            stop = child<QTimeEdit>(editor, "stopTime")->time();
            date = child<QDateEdit>(editor, "fixedDate")->date();
        });
        EXPECT_EQ(start, c.start) << c.now.toString().toStdString();
        EXPECT_EQ(stop, c.stop) << c.now.toString().toStdString();
        EXPECT_EQ(date, kMonday.addDays(c.daysAhead)) << c.now.toString().toStdString();
    }
    EXPECT_EQ(config.eventCount, 0) << "nothing was named, so nothing was added";
}

TEST_F(SchedulerWindowTest, TheTaskShowsTheCommandThatWillRun)
{
    // The space in the path shows whether a chosen program is quoted when it goes into the command
    // text.
    chosenProgram = QStringLiteral("/opt/My Player/player");
    addThroughEditor([](EventEditor& editor) {
        fillWeekly(editor, QStringLiteral("Radio"), QTime(10, 0), QTime(11, 0));
        setDays(editor, {"Mon"});
        child<QGroupBox>(editor, "task")->setChecked(true);
        // The space and the semicolon must stay inside one argument; the preview shows this by
        // putting quotes around it.
        child<QLineEdit>(editor, "taskParameter")->setText(QStringLiteral("http://radio.example/a b;ls"));
        EXPECT_EQ(
            child<QLabel>(editor, "taskPreview")->text(), "Runs: firefox --new-window 'http://radio.example/a b;ls'");
        // Choosing a program replaces the first word of the command and keeps the arguments behind
        // it.
        child<QPushButton>(editor, "browseProgram")->click();
        EXPECT_EQ(child<QLineEdit>(editor, "taskCommand")->text(), "'/opt/My Player/player' --new-window");
        // The words carry no quotes, since they are the arguments themselves, and the parameter is
        // the last of them.
        EXPECT_EQ(editor.taskCommandWords(),
            (QStringList{"/opt/My Player/player", "--new-window", "http://radio.example/a b;ls"}));
        // The chosen player need not exist on the machine and a missing program is refused, so a
        // command that can be found is entered before OK.
        child<QLineEdit>(editor, "taskCommand")->setText(QStringLiteral("sh -c"));
    });
    ASSERT_EQ(config.eventCount, 1);
    EXPECT_TRUE(engine.eventAt(1).runsTask);
    EXPECT_EQ(engine.eventAt(1).taskCommand, "sh -c");
    EXPECT_EQ(engine.eventAt(1).taskParameter, "http://radio.example/a b;ls");
}

} // namespace

// The user selects the time shown and types another over it, the separators too, in a locale
// of 24 hours and in one of 12.
TEST_F(SchedulerWindowTest, ATimeTypedOverTheSelectedOneIsTheTimeTaken)
{
    struct Case {
        const char* locale;
        const char* typed;
        QTime time;
    };
    // The German cases cover both ends of the day and an hour typed with one digit. The two US
    // cases are morning times typed without AM or PM.
    const Case cases[] = {{"de_DE", "05:18:00", QTime(5, 18)}, {"de_DE", "23:59:59", QTime(23, 59, 59)},
        {"de_DE", "00:00:01", QTime(0, 0, 1)}, {"de_DE", "12:30:00", QTime(12, 30)},
        {"de_DE", "10:00:00", QTime(10, 0)}, {"de_DE", "5:07:09", QTime(5, 7, 9)}, {"en_US", "05:18:00", QTime(5, 18)},
        {"en_US", "11:30:15", QTime(11, 30, 15)}};
    const QLocale before;
    for (const Case& c : cases) {
        // Set before the editor is opened, since its fields take their format from the default
        // locale.
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        QString typedStart, typedStop;
        addThroughEditor([&](EventEditor& editor) {
            // The editor has to be visible for its fields to get the focus and the keys as they
            // would from a user.
            editor.show();
            // Runs for the start and the stop field; the pointer says both which field is used and
            // where its result goes.
            for (QString* typed : {&typedStart, &typedStop}) {
                auto* edit = child<QTimeEdit>(editor, typed == &typedStart ? "startTime" : "stopTime");
                edit->setFocus();
                edit->selectAll();
                // Sent one key at a time over the selected text, so each half-typed state passes
                // through the field as well.
                QTest::keyClicks(edit, QLatin1String(c.typed));
                *typed = edit->time().toString();
            }
        });
        EXPECT_EQ(typedStart, c.time.toString()) << c.locale << " " << c.typed;
        EXPECT_EQ(typedStop, c.time.toString()) << c.locale << " " << c.typed;
    }
    // Put back for the whole process, so later tests do not run with the last locale of the table.
    QLocale::setDefault(before);
}

// A new weekly event records on the day of its first start, today unless that is past 23:00.
TEST_F(SchedulerWindowTest, ANewEventHasTheDayOfItsStartTicked)
{
    // The first start is the next full hour: Thursday 18:40 gives 19:00 the same day, but Sunday
    // 23:05 gives midnight, which is already Monday.
    const struct {
        QDateTime now;
        const char* ticked;
    } cases[] = {{QDateTime(kMonday, QTime(9, 0)), "Mon"}, {QDateTime(kMonday.addDays(3), QTime(18, 40)), "Thu"},
        {QDateTime(kMonday.addDays(6), QTime(12, 0)), "Sun"}, {QDateTime(kMonday.addDays(6), QTime(23, 5)), "Mon"}};
    for (const auto& c : cases) {
        clock.set(c.now);
        QStringList ticked;
        addThroughEditor([&](EventEditor& editor) {
            for (const char* day : kDays) {
                if (child<QCheckBox>(editor, day)->isChecked())
                    ticked.append(QLatin1String(day));
            }
            // The moment serves as a name that differs from case to case, as a name in use would
            // be refused. No day is touched, so the one ticked by the editor is stored.
            child<QLineEdit>(editor, "name")->setText(c.now.toString());
        });
        EXPECT_EQ(ticked, QStringList{QLatin1String(c.ticked)}) << c.now.toString().toStdString();
        // Events count from 1 and a new one goes to the end, so the count is also the number of
        // the one just added.
        const ScheduledEvent& added = engine.eventAt(config.eventCount);
        EXPECT_EQ(added.name, c.now.toString());
        EXPECT_EQ(std::count(added.days.begin(), added.days.end(), true), 1) << "added with that day alone";
    }
}
