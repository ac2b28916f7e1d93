#include "scheduler/schedulerengine.h"

#include "base/clock.h"
#include "base/messages.h"
#include "recording/recordingcontroller.h"
#include "scheduler/commandline.h"
#include "scheduler/schedulerview.h"
#include "scheduler/taskprocess.h"
#include "settings/config.h"

#include <algorithm>
#include <cmath>

namespace {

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
    m_controller.setScheduler(this);
}

SchedulerEngine::~SchedulerEngine()
{
    m_controller.setScheduler(nullptr);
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
    if (!m_config.schedulerEnabled)
        return;
    // A message box shown while an event starts runs the event loop, and blocks keep arriving
    // inside it; checking again there would start the same event again, box upon box.
    if (m_checking)
        return;
    struct Checking {
        bool& flag;
        explicit Checking(bool& f) : flag(f) { flag = true; }
        ~Checking() { flag = false; }
    } checking(m_checking);

    if (!m_controller.scheduled())
        startDueEvent(m_clock.now());

    if (m_controller.scheduled() && validPosition(m_current) &&
        toOleDate(m_clock.now()) > m_events[index(m_current)].stopDate)
        completeRunningEvent();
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
            if (event.startDate <= moment && moment <= event.stopDate) {
                startEvent(p);
                return;
            }
        } else if (event.repeatMode == 0 && weekday < event.days.size() && event.days[weekday]) {
            if (!event.endsNextDay && event.startTime < time && time < event.stopTime) {
                event.stopDate = today + event.stopTime;
                startEvent(p);
                return;
            }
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
    if (event.runsTask)
        startTask(event.taskCommand, event.taskParameter);
    m_current = position;
    if (m_view)
        m_view->selectEvent(position);
    setEventStatus(position, kRecording);
    m_controller.setBaseName(event.fileName);
    m_controller.setScheduled(true);
    if (m_controller.isButtonEnabled(RecordingView::Button::Start))
        m_controller.start();
}

void SchedulerEngine::completeRunningEvent()
{
    const int position = m_current;
    // The controller reports this stop as the user's; what follows overrules that.
    if (m_controller.isButtonEnabled(RecordingView::Button::Stop))
        m_controller.stop();
    ScheduledEvent& event = m_events[index(position)];
    event.cancelled = false;
    setEventStatus(position, kComplete);
    if (event.runsTask)
        closeTask();
    m_controller.setScheduled(false);
}

void SchedulerEngine::userStoppedRunningEvent()
{
    if (!validPosition(m_current))
        return;
    m_events[index(m_current)].cancelled = true;
    setEventStatus(m_current, kCanceled);
}

QString SchedulerEngine::runningEventName() const
{
    if (!m_controller.scheduled() || !validPosition(m_current))
        return QString();
    return m_events[index(m_current)].name;
}

void SchedulerEngine::startTask(const QString& command, const QString& parameter)
{
    forgetEndedTasks();
    m_lastTask = nullptr;

    QString error;
    std::unique_ptr<TaskProcess> task;
    if (const auto words = splitCommandLine(command, &error)) {
        if (words->isEmpty() || words->front().isEmpty()) {
            error = QStringLiteral("no program is given");
        } else {
            // The parameter text is one argument exactly as the event holds it, even when empty.
            task = TaskProcess::start(*words + QStringList{parameter}, &error);
        }
    }
    if (!task) {
        m_messages.showMessage(UserMessages::Icon::Error, QString(), QStringLiteral("Scheduler error: ") + error);
        return;
    }
    m_lastTask = task.get();
    m_tasks.push_back(std::move(task));
}

void SchedulerEngine::closeTask()
{
    if (m_lastTask)
        m_lastTask->close(m_taskCloseWaitMs);
    forgetEndedTasks();
}

void SchedulerEngine::forgetEndedTasks()
{
    std::erase_if(m_tasks, [this](const std::unique_ptr<TaskProcess>& task) {
        if (task->running())
            return false;
        if (task.get() == m_lastTask)
            m_lastTask = nullptr;
        return true;
    });
}
