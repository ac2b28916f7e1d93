#include "scheduler/schedulerengine.h"

#include "base/clock.h"
#include "base/messages.h"
#include "recording/recordingcontroller.h"
#include "scheduler/commandline.h"
#include "scheduler/schedulerview.h"
#include "scheduler/taskprocess.h"
#include "scheduler/wallclockwatch.h"
#include "settings/config.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace aurevant {

namespace {

// These texts are state as well as display: isWaiting() compares a row's text with kWaiting, so a
// translated or altered text in the table would no longer count as waiting.
const QString kWaiting = QStringLiteral("Wait...");
const QString kRecording = QStringLiteral("Record...");
const QString kComplete = QStringLiteral("Complete");
const QString kCanceled = QStringLiteral("Canceled");

} // namespace

SchedulerEngine::SchedulerEngine(
    Config& config, RecordingController& controller, const Clock& clock, UserMessages& messages)
    : m_config(config), m_controller(controller), m_clock(clock), m_messages(messages)
{
    m_status.fill(kWaiting);
    for (std::uint64_t& id : m_ids)
        id = m_nextId++;
    m_controller.setScheduler(this);
    // Its own timer, not the captured blocks: an event starts on time whatever the capture does.
    m_checkTimer.setSingleShot(true);
    m_checkTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_checkTimer, &QTimer::timeout, [this] { checkSchedule(); });
    // The timer counts on the steady clock, which a suspend stops and a clock set by hand or by
    // NTP leaves where it was.
    m_wallClock = std::make_unique<WallClockWatch>();
    QObject::connect(m_wallClock.get(), &WallClockWatch::clockSet, [this] { reschedule(); });
    armCheckTimer();
}

// Events begin and end on whole seconds: one check just after each second of the wall clock is as
// punctual as any number of checks. Far from a start or a stop the timer sleeps, so that an idle
// program does not wake; near one it checks each second, so that the start keeps to its second
// even when the local time moves meanwhile in a way no watch tells (a new time zone).
void SchedulerEngine::armCheckTimer()
{
    const QDateTime now = m_clock.now();
    const std::optional<QDateTime> due = nextDueMoment(now);
    if (!due) {
        m_checkTimer.stop();
        m_nextCheck.reset();
        return;
    }
    const qint64 untilDue = now.msecsTo(*due);
    const qint64 wait = untilDue <= kNearMs ? kCheckIntervalMs - now.time().msec() + kCheckDelayMs
                                            : std::min(untilDue - kNearMs, kLongestWaitMs);
    m_checkTimer.start(static_cast<int>(wait));
    m_nextCheck = now.addMSecs(wait);
}

void SchedulerEngine::reschedule()
{
    if (!m_checking)
        armCheckTimer();
}

std::optional<QDateTime> SchedulerEngine::nextDueMoment(const QDateTime& now) const
{
    if (!m_config.schedulerEnabled)
        return std::nullopt;
    const int running = currentEvent();
    // While an event records no other starts; its stop is checked once past it.
    if (m_controller.scheduled() && running > 0)
        return fromOleDate(m_events[index(running)].stopDate);
    const OleDate moment = toOleDate(now);
    const std::optional<OleDate> start = firstStartWindowFrom(moment, now.toLocalTime().date());
    if (!start)
        return std::nullopt;
    return *start <= moment ? now : fromOleDate(*start);
}

// The first moment from `moment` on in which startDueEvent would start an event: `moment` itself
// while one's time has come and not passed (at program start, or after a stop by the user,
// another one's may have).
std::optional<OleDate> SchedulerEngine::firstStartWindowFrom(OleDate moment, const QDate& today) const
{
    std::optional<OleDate> earliest;
    const auto consider = [&](OleDate candidate) {
        if (!earliest || candidate < *earliest)
            earliest = candidate;
    };
    for (int p = 1; p <= eventCount(); ++p) {
        const ScheduledEvent& event = m_events[index(p)];
        if (event.cancelled)
            continue;
        if (event.repeatMode == 1) {
            if (event.startDate <= event.stopDate && moment <= event.stopDate)
                consider(std::max(moment, event.startDate));
        } else if (event.repeatMode == 0 && (event.endsNextDay || event.startTime < event.stopTime)) {
            for (int day = 0; day <= 7; ++day) {
                const QDate date = today.addDays(day);
                if (!event.days[static_cast<std::size_t>(date.dayOfWeek() - 1)])
                    continue;
                const OleDate midnight = toOleDate(date, QTime(0, 0));
                const OleDate opens = midnight + event.startTime;
                // An event that ends the next day starts only until midnight of its own day.
                const OleDate closes = event.endsNextDay ? midnight + 1.0 : midnight + event.stopTime;
                if (opens < moment && moment < closes)
                    consider(moment);
                else if (moment <= opens)
                    consider(opens);
            }
        }
    }
    return earliest;
}

SchedulerEngine::~SchedulerEngine()
{
    m_controller.setScheduler(nullptr);
}

bool SchedulerEngine::isWaiting(int position) const
{
    return validPosition(position) && m_status[index(position)] == kWaiting;
}

void SchedulerEngine::setEventStatus(int position, const QString& status)
{
    if (!validPosition(position))
        return;
    m_status[index(position)] = status;
    if (m_view)
        m_view->showEventStatus(position, status);
}

void SchedulerEngine::checkSchedule()
{
    // A message box shown while an event starts runs the event loop, and the timer may fire
    // inside it; checking again there would start the same event again, box upon box. The check
    // outside sets the timer once it is done.
    if (m_checking)
        return;
    if (m_config.schedulerEnabled) {
        struct Checking {
            bool& flag;
            explicit Checking(bool& f) : flag(f) { flag = true; }
            ~Checking() { flag = false; }
        } checking(m_checking);

        if (!m_controller.scheduled())
            startDueEvent(m_clock.now());

        const int running = currentEvent();
        if (m_controller.scheduled() && running > 0 && toOleDate(m_clock.now()) > m_events[index(running)].stopDate)
            completeRunningEvent();
    }
    armCheckTimer();
}

int SchedulerEngine::currentEvent() const
{
    // Looked up afresh on each call, since the row may have moved; callers must not keep the
    // position across an edit of the table.
    return m_runningId == 0 ? -1 : positionOf(m_runningId);
}

int SchedulerEngine::eventCount() const
{
    return std::clamp(m_config.eventCount, 0, kMaxEvents);
}

int SchedulerEngine::positionOf(std::uint64_t id) const
{
    const auto found = std::find(m_ids.begin(), m_ids.end(), id);
    return found == m_ids.end() ? -1 : static_cast<int>(found - m_ids.begin()) + 1;
}

int SchedulerEngine::addEvent(const ScheduledEvent& event)
{
    const int position = eventCount() + 1;
    if (position > kMaxEvents)
        return 0;
    m_config.eventCount = position;
    m_events[index(position)] = event;
    m_ids[index(position)] = m_nextId++;
    m_status[index(position)] = kWaiting;
    reschedule();
    return position;
}

void SchedulerEngine::replaceEvent(int position, const ScheduledEvent& event)
{
    if (position < 1 || position > eventCount())
        return;
    ScheduledEvent& stored = m_events[index(position)];
    stored = event;
    stored.cancelled = false;
    const bool running = m_controller.scheduled() && position == currentEvent();
    if (running && stored.repeatMode != 1)
        stored.stopDate = m_runDay + stored.stopTime + (stored.endsNextDay ? 1.0 : 0.0);
    setEventStatus(position, kWaiting);
    reschedule();
}

void SchedulerEngine::moveEvent(int from, int to)
{
    const int count = eventCount();
    if (from == to || from < 1 || from > count || to < 1 || to > count)
        return;
    const auto rotateOne = [from, to](auto& items) {
        const auto first = items.begin();
        if (from < to)
            std::rotate(first + (from - 1), first + from, first + to);
        else
            std::rotate(first + (to - 1), first + (from - 1), first + from);
    };
    rotateOne(m_events);
    rotateOne(m_status);
    rotateOne(m_ids);
    reschedule();
}

void SchedulerEngine::deleteEvent(int position)
{
    const int count = eventCount();
    if (position < 1 || position > count)
        return;
    if (position == currentEvent()) {
        const bool runsTask = m_events[index(position)].runsTask;
        const bool wasScheduled = m_controller.scheduled();
        // Forgotten first, so that the stop below marks no row.
        endRun();
        if (wasScheduled) {
            if (m_controller.facts().stoppable())
                m_controller.stop();
            m_controller.setScheduled(false);
            if (runsTask)
                closeTask();
        }
    }
    const auto first = static_cast<std::ptrdiff_t>(index(position));
    const auto last = static_cast<std::ptrdiff_t>(count);
    std::rotate(m_events.begin() + first, m_events.begin() + first + 1, m_events.begin() + last);
    std::rotate(m_status.begin() + first, m_status.begin() + first + 1, m_status.begin() + last);
    std::rotate(m_ids.begin() + first, m_ids.begin() + first + 1, m_ids.begin() + last);
    m_events[index(count)] = ScheduledEvent();
    m_status[index(count)] = kWaiting;
    m_ids[index(count)] = m_nextId++;
    m_config.eventCount = count - 1;
    reschedule();
}

void SchedulerEngine::setEnabled(bool enabled)
{
    if (!enabled && m_config.schedulerEnabled && m_controller.scheduled()) {
        const int running = currentEvent();
        if (running > 0) {
            m_events[index(running)].cancelled = true;
            setEventStatus(running, kCanceled);
        }
        endRun();
        m_controller.setScheduled(false);
    }
    m_config.schedulerEnabled = enabled;
    reschedule();
}

bool SchedulerEngine::enabled() const
{
    return m_config.schedulerEnabled;
}

void SchedulerEngine::clearCancelled()
{
    for (ScheduledEvent& event : m_events)
        event.cancelled = false;
    reschedule();
}

std::optional<SchedulerEngine::NextStart> SchedulerEngine::nextStart(const QDateTime& now) const
{
    return firstStartAfter(now, true);
}

std::optional<SchedulerEngine::NextStart> SchedulerEngine::nextStartAtProgramStart(const QDateTime& now) const
{
    if (!m_config.schedulerEnabled)
        return std::nullopt;
    return firstStartAfter(now, false);
}

std::optional<SchedulerEngine::NextStart> SchedulerEngine::firstStartAfter(
    const QDateTime& now, bool skipCancelled) const
{
    const OleDate moment = toOleDate(now);
    const QDate today = now.toLocalTime().date();
    std::optional<OleDate> earliest;
    int earliestPosition = 0;
    const auto consider = [&](OleDate start, int position) {
        if (start >= moment && (!earliest || start < *earliest)) {
            earliest = start;
            earliestPosition = position;
        }
    };
    for (int p = 1; p <= eventCount(); ++p) {
        const ScheduledEvent& event = m_events[index(p)];
        if (event.cancelled && skipCancelled)
            continue;
        if (event.repeatMode == 1) {
            if (event.startDate <= event.stopDate)
                consider(event.startDate, p);
        } else if (event.repeatMode == 0 && (event.endsNextDay || event.startTime < event.stopTime)) {
            // A week and a day: today's start may have passed, and next week's comes round again.
            for (int day = 0; day <= 7; ++day) {
                const QDate date = today.addDays(day);
                if (event.days[static_cast<std::size_t>(date.dayOfWeek() - 1)])
                    consider(toOleDate(date, QTime(0, 0)) + event.startTime, p);
            }
        }
    }
    if (!earliest)
        return std::nullopt;
    return NextStart{fromOleDate(*earliest), earliestPosition};
}

QString SchedulerEngine::nextStartText() const
{
    const QDateTime now = m_clock.now();
    const std::optional<NextStart> next = nextStart(now);
    if (!next)
        return QCoreApplication::translate("SchedulerEngine", "No recording scheduled");
    const QLocale locale;
    // Within a week a weekday and a time name one moment; beyond, the date does.
    const bool withinWeek = now.secsTo(next->start) < 7 * 24 * 3600;
    QString when = locale.toString(next->start.time(), QStringLiteral("HH:mm"));
    if (withinWeek)
        when.prepend(locale.dayName(next->start.date().dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' '));
    else
        when.prepend(locale.toString(next->start.date(), QLocale::ShortFormat) + QLatin1Char(' '));
    const QString& name = m_events[index(next->position)].name;
    return name.isEmpty() ? QCoreApplication::translate("SchedulerEngine", "Next: %1").arg(when)
                          : QCoreApplication::translate("SchedulerEngine", "Next: %1, %2").arg(when, name);
}

void SchedulerEngine::startDueEvent(const QDateTime& now)
{
    const OleDate moment = toOleDate(now);
    const OleDate today = std::floor(moment);
    const OleDate time = moment - today;
    const std::size_t weekday = static_cast<std::size_t>(now.toLocalTime().date().dayOfWeek() - 1);

    const int count = std::clamp(m_config.eventCount, 0, kMaxEvents);
    for (int p = 1; p <= count; ++p) {
        ScheduledEvent& event = m_events[index(p)];
        if (event.cancelled)
            continue;
        if (event.repeatMode == 1) {
            // A program started late still joins an event whose stop lies ahead. Once completed,
            // the event is past stopDate and does not match again.
            if (event.startDate <= moment && moment <= event.stopDate) {
                startEvent(p);
                return;
            }
        } else if (event.repeatMode == 0 && weekday < event.days.size() && event.days[weekday]) {
            if (!event.endsNextDay && event.startTime < time && time < event.stopTime) {
                // checkSchedule() compares with stopDate, so a weekly event gets a real moment for
                // this run: day 45000 and a stop at 09:00 give 45000.375.
                event.stopDate = today + event.stopTime;
                startEvent(p);
                return;
            }
            // No upper limit is needed: the stop lies on the next day, so the rest of this day
            // belongs to the event.
            if (event.endsNextDay && event.startTime < time) {
                event.stopDate = today + event.stopTime + 1.0;
                startEvent(p);
                return;
            }
        }
    }
}

void SchedulerEngine::startEvent(int position)
{
    if (!validPosition(position))
        return;
    const ScheduledEvent& event = m_events[index(position)];
    m_runningId = m_ids[index(position)];
    m_runDay = std::floor(toOleDate(m_clock.now()));
    if (m_view)
        m_view->selectEvent(position);
    setEventStatus(position, kRecording);
    m_controller.setBaseName(event.fileName);
    m_controller.setScheduled(true);
    // A file playing gives way as the controller starts (see RecordingController::setBeforeStart).
    m_controller.start();
    // The recording first: a task that is slow to start or fails holds nothing up.
    if (event.runsTask)
        startTask(event.taskCommand, event.taskParameter);
    reschedule();
    if (m_runChanged)
        m_runChanged();
}

void SchedulerEngine::completeRunningEvent()
{
    const int position = currentEvent();
    // The controller reports this stop as the user's; what follows overrules that.
    if (m_controller.facts().stoppable())
        m_controller.stop();
    ScheduledEvent& event = m_events[index(position)];
    event.cancelled = false;
    setEventStatus(position, kComplete);
    if (event.runsTask)
        closeTask();
    m_controller.setScheduled(false);
    endRun();
    if (m_runChanged)
        m_runChanged();
}

void SchedulerEngine::userStoppedRunningEvent()
{
    const int running = currentEvent();
    if (running < 1)
        return;
    m_events[index(running)].cancelled = true;
    setEventStatus(running, kCanceled);
    endRun();
    reschedule();
}

QString SchedulerEngine::runningEventName() const
{
    const int running = currentEvent();
    if (!m_controller.scheduled() || running < 1)
        return QString();
    return m_events[index(running)].name;
}

void SchedulerEngine::startTask(const QString& command, const QString& parameter)
{
    forgetEndedTasks();
    m_lastTask = nullptr;

    QString error;
    std::unique_ptr<TaskProcess> task;
    if (const auto words = splitCommandLine(command, &error)) {
        if (words->isEmpty() || words->front().isEmpty()) {
            error = QCoreApplication::translate("SchedulerEngine", "no program is given");
        } else {
            // The parameter text is one argument exactly as the event holds it, even when empty.
            task = TaskProcess::start(*words + QStringList{parameter}, &error);
            if (!task)
                error = QStringLiteral("%1: %2").arg(words->front(), error);
        }
    }
    if (!task) {
        // Later: a box here would hold the check that stops this event on time.
        QTimer::singleShot(0, &m_laterContext, [this, error] {
            m_messages.showMessage(UserMessages::Icon::Error, QString(),
                QCoreApplication::translate("SchedulerEngine", "Scheduler error: %1").arg(error));
        });
        return;
    }
    m_lastTask = task.get();
    m_tasks.push_back(std::move(task));
}

void SchedulerEngine::closeTask()
{
    // Blocks the calling thread while the task ends: up to m_taskCloseWaitMs after SIGTERM, then
    // up to a second after SIGKILL, so about 1.1 s with the default wait.
    if (m_lastTask)
        m_lastTask->close(m_taskCloseWaitMs);
    forgetEndedTasks();
}

void SchedulerEngine::forgetEndedTasks()
{
    std::erase_if(m_tasks, [this](const std::unique_ptr<TaskProcess>& task) {
        if (task->running())
            return false;
        // Cleared before erase_if destroys the task, so that m_lastTask does not dangle. The
        // running() call above also reaps a task that has ended.
        if (task.get() == m_lastTask)
            m_lastTask = nullptr;
        return true;
    });
}

} // namespace aurevant
