#pragma once

#include "recording/recordingview.h"
#include "settings/scheduledevent.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

class Clock;
struct Config;
class RecordingController;
class SchedulerView;
class TaskProcess;
class UserMessages;

// Starts and stops scheduled recordings: owns the event table and each event's status, checks
// the table once per captured block, drives the recording controller's Start and Stop, and
// starts and closes each event's additional task. Lives in the user-interface thread.
class SchedulerEngine final : public RecordingScheduler {
public:
    static constexpr int kCloseTaskWaitMs = 100;

    // Registers itself with the controller for the lifetime of the engine.
    SchedulerEngine(Config& config, RecordingController& controller, const Clock& clock, UserMessages& messages);
    ~SchedulerEngine() override;
    SchedulerEngine(const SchedulerEngine&) = delete;
    SchedulerEngine& operator=(const SchedulerEngine&) = delete;

    void setView(SchedulerView* view) { m_view = view; }
    // How long a task has to end after SIGTERM before it is killed.
    void setTaskCloseWait(int milliseconds) { m_taskCloseWaitMs = milliseconds; }

    EventTable& events() { return m_events; }
    const EventTable& events() const { return m_events; }
    // Position 1 to kMaxEvents.
    ScheduledEvent& eventAt(int position) { return m_events[index(position)]; }
    const QString& eventStatus(int position) const { return m_status[index(position)]; }
    // Keeps the status and shows it in the list.
    void setEventStatus(int position, const QString& status);
    // Position of the event started last; -1 before the first.
    int currentEvent() const { return m_current; }

    void checkSchedule() override;
    void userStoppedRunningEvent() override;
    QString runningEventName() const override;

    void startEvent(int position);
    void startTask(const QString& command, const QString& parameter);
    void closeTask();
    // The task launched last while it may still run; null when its start failed.
    TaskProcess* lastTask() const { return m_lastTask; }

private:
    static std::size_t index(int position) { return static_cast<std::size_t>(position - 1); }
    static bool validPosition(int position) { return position >= 1 && position <= kMaxEvents; }
    void startDueEvent(const QDateTime& now);
    void completeRunningEvent();
    void forgetEndedTasks();

    Config& m_config;
    RecordingController& m_controller;
    const Clock& m_clock;
    UserMessages& m_messages;
    SchedulerView* m_view = nullptr;
    EventTable m_events;
    std::array<QString, kMaxEvents> m_status;
    int m_current = -1;
    bool m_checking = false;
    // Every task that may still run, kept until it ends so its exit is reaped.
    std::vector<std::unique_ptr<TaskProcess>> m_tasks;
    TaskProcess* m_lastTask = nullptr;
    int m_taskCloseWaitMs = kCloseTaskWaitMs;
};
