#pragma once

#include "recording/recordingview.h"
#include "settings/scheduledevent.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace aurevant {

class Clock;
struct Config;
class RecordingController;
class SchedulerView;
class TaskProcess;
class UserMessages;
class WallClockWatch;

// Starts and stops scheduled recordings: owns the event table and each event's status, checks
// the table on a timer of its own, set for the next start or stop that is due (none while the
// scheduler is off or nothing lies ahead), drives the recording controller's Start and Stop, and
// starts and closes each event's additional task. Lives in the user-interface thread.
class SchedulerEngine final : public RecordingScheduler {
public:
    // A start ahead of the clock: when, and which event.
    struct NextStart {
        QDateTime start;
        int position = 0;
    };

    static constexpr int kCloseTaskWaitMs = 100;
    // Events start and stop to the second. Within kNearMs of a start or a stop the table is
    // checked once a second, this long after the second began; before that the check sleeps
    // until then, kLongestWaitMs at most.
    static constexpr int kCheckIntervalMs = 1000;
    static constexpr int kCheckDelayMs = 5;
    static constexpr qint64 kNearMs = 2 * 60 * 1000;
    static constexpr qint64 kLongestWaitMs = 10 * 60 * 1000;

    // Registers itself with the controller for the lifetime of the engine.
    SchedulerEngine(Config& config, RecordingController& controller, const Clock& clock, UserMessages& messages);
    ~SchedulerEngine() override;
    SchedulerEngine(const SchedulerEngine&) = delete;
    SchedulerEngine& operator=(const SchedulerEngine&) = delete;

    void setView(SchedulerView* view) { m_view = view; }
    // Called once an event has started and once its run has ended: the next start moves on.
    void setRunChangedHandler(std::function<void()> handler) { m_runChanged = std::move(handler); }
    // How long a task has to end after SIGTERM before it is killed.
    void setTaskCloseWait(int milliseconds) { m_taskCloseWaitMs = milliseconds; }

    EventTable& events() { return m_events; }
    const EventTable& events() const { return m_events; }
    // Position 1 to kMaxEvents.
    ScheduledEvent& eventAt(int position) { return m_events[index(position)]; }
    const QString& eventStatus(int position) const { return m_status[index(position)]; }
    // The event waits for its time ("Wait..."): not started since it was added or edited.
    bool isWaiting(int position) const;
    // Keeps the status and shows it in the list.
    void setEventStatus(int position, const QString& status);
    // The events in use, positions 1 to eventCount().
    int eventCount() const;
    // Position of the event whose run is followed; -1 when none runs.
    int currentEvent() const;
    // The identity of the event at a position, which stays with it when rows move; and back.
    std::uint64_t eventId(int position) const { return validPosition(position) ? m_ids[index(position)] : 0; }
    // -1 when no event has that identity any more.
    int positionOf(std::uint64_t id) const;

    // Edits of the table, as the scheduler window makes them. The running event is followed by
    // an identity that moves with its row, never by its position: moving or deleting other rows
    // never retargets its stop, its task or its status, and each status moves with its row.
    // Appends an event with the status "Wait..."; its position, or 0 when all kMaxEvents are used.
    int addEvent(const ScheduledEvent& event);
    // Stores an edited event in place: its status is "Wait..." again and `cancelled` is cleared.
    // When it is the running event its run goes on, and its new stop counts from the day the run
    // started (a fixed-date event keeps the stop moment of its date).
    void replaceEvent(int position, const ScheduledEvent& event);
    // Moves the event at `from` to `to`; the events between shift by one.
    void moveEvent(int from, int to);
    // Removes an event; the later ones move up. Deleting the running event stops its recording
    // and closes its task, as a user's Stop would, without marking any other row.
    void deleteEvent(int position);
    // Switches the scheduler on or off. Switching off while an event runs ends its run as
    // "Canceled"; the recording goes on as the user's own and no later check stops it.
    void setEnabled(bool enabled);
    bool enabled() const;
    // At program start nothing is cancelled any more.
    void clearCancelled();

    // The first start after `now` that the checks would make, whether or not the scheduler is on:
    // the earliest, the upper row on a tie. A run under way is not a next start, and a cancelled
    // event waits for the next program start or an edit.
    std::optional<NextStart> nextStart(const QDateTime& now) const;
    // The first start after `now` that a new start of the program would make, with every event
    // afresh (none cancelled); none while the scheduler is off. The start timer is set for it.
    std::optional<NextStart> nextStartAtProgramStart(const QDateTime& now) const;
    // For the Timer indicator: "Next: Mon 07:30, Morning show", or that none is scheduled.
    QString nextStartText() const;

    // Starts a due event and stops one whose time is over, then sets the timer, which calls it,
    // for the next moment due.
    void checkSchedule();
    // Sets the check for the next moment due again, after a change the engine's own edits did
    // not make (the table or the switch read from the files) or a wall clock that was set.
    void reschedule();
    // When the next check comes, on the engine's clock; none while nothing is due.
    std::optional<QDateTime> nextCheck() const { return m_nextCheck; }
    void userStoppedRunningEvent() override;
    QString runningEventName() const override;

    void startEvent(int position);
    void startTask(const QString& command, const QString& parameter);
    void closeTask();
    // The task launched last while it may still run; null when its start failed.
    TaskProcess* lastTask() const { return m_lastTask; }

private:
    void armCheckTimer();
    // The first moment from `now` on at which a check would start or stop an event.
    std::optional<QDateTime> nextDueMoment(const QDateTime& now) const;
    std::optional<OleDate> firstStartWindowFrom(OleDate moment, const QDate& today) const;
    static std::size_t index(int position) { return static_cast<std::size_t>(position - 1); }
    static bool validPosition(int position) { return position >= 1 && position <= kMaxEvents; }
    void endRun() { m_runningId = 0; }
    void startDueEvent(const QDateTime& now);
    void completeRunningEvent();
    void forgetEndedTasks();
    std::optional<NextStart> firstStartAfter(const QDateTime& now, bool skipCancelled) const;

    Config& m_config;
    RecordingController& m_controller;
    const Clock& m_clock;
    UserMessages& m_messages;
    SchedulerView* m_view = nullptr;
    std::function<void()> m_runChanged;
    EventTable m_events;
    std::array<QString, kMaxEvents> m_status;
    // Each slot's identity moves with its event; 0 is no event.
    std::array<std::uint64_t, kMaxEvents> m_ids{};
    std::uint64_t m_nextId = 1;
    std::uint64_t m_runningId = 0;
    // The day the running event started, whole days.
    OleDate m_runDay = 0;
    bool m_checking = false;
    // Every task that may still run, kept until it ends so its exit is reaped.
    std::vector<std::unique_ptr<TaskProcess>> m_tasks;
    TaskProcess* m_lastTask = nullptr;
    int m_taskCloseWaitMs = kCloseTaskWaitMs;
    QTimer m_checkTimer;
    std::optional<QDateTime> m_nextCheck;
    std::unique_ptr<WallClockWatch> m_wallClock;
    QObject m_laterContext; // messages shown later die with the engine
};

} // namespace aurevant
