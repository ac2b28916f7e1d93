#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class QProcess;

namespace aurevant {

class Clock;

// The name of the units and of the autostart entry that start the program for its schedule.
inline const QString kScheduledStartName = QStringLiteral(AUREVANT_APP_ID ".scheduled");
// The command-line option of such a start.
inline const QString kScheduledOption = QStringLiteral("--scheduled");
// The timer starts the program this long before the event, so that its capture is open in time.
constexpr int kScheduledStartLeadSeconds = 60;

// What starts the program for the next event while it is closed.
enum class StartMechanism {
    None, // no event ahead, or the scheduler is off
    SystemdTimer, // a timer of the user's systemd
    Autostart, // no systemd for the user: an autostart entry starts it at login
};

// OnCalendar= of the timer: a minute before `eventStart`, to the second, as a fixed time in UTC
// ("2026-03-02 06:29:00 UTC"), so that neither the time zone of the user's systemd nor a change
// of summer time moves it.
QString timerCalendar(const QDateTime& eventStart);
// The timer unit that starts the service at timerCalendar(eventStart), and at login when that time
// passed while nobody was logged in.
QString timerUnitText(const QDateTime& eventStart);
// The service unit that starts `programPath` (absolute) hidden, with kScheduledOption.
QString serviceUnitText(const QString& programPath);
// The XDG autostart entry that starts `programPath` (absolute) hidden at login.
QString autostartEntryText(const QString& programPath);
// ExecStart= for `programPath` with kScheduledOption: the path quoted for systemd, or, for a path
// that systemd refuses to run (quotes, backslashes, control characters), through /bin/sh.
QString execStartLine(const QString& programPath);
// Exec= of a desktop entry for `programPath` with kScheduledOption.
QString desktopExecLine(const QString& programPath);

// Where the program writes what starts it, and whom it asks to take it.
struct ScheduleTimerPlaces {
    // $XDG_CONFIG_HOME, or ~/.config.
    QString configHome;
    // $XDG_RUNTIME_DIR: a running user manager of systemd has its folder "systemd" there.
    QString runtimeDir;
    // The systemctl program; empty where there is none.
    QString systemctl;
    // The absolute path of the program to start.
    QString programPath;

    static ScheduleTimerPlaces ofThisSession();
    QString timerFile() const;
    QString serviceFile() const;
    QString autostartFile() const;
    // A user manager of systemd runs for this session.
    bool userSystemdRuns() const;
};

// Keeps what starts the program for its next event in step with the schedule: the timer and
// service units of the user's systemd, or where the user has no systemd an autostart entry; both
// removed when no event is ahead. Writes the files at once and asks systemctl without waiting for
// it (one call after the other). Lives in the user-interface thread.
class ScheduleTimer : public QObject {
    Q_OBJECT
public:
    struct State {
        StartMechanism mechanism = StartMechanism::None;
        // The event the program is started for.
        QDateTime eventStart;
        // What went wrong (a file not written, a refusal of systemctl); empty when nothing did.
        QString problem;

        bool operator==(const State&) const = default;
    };

    ScheduleTimer(ScheduleTimerPlaces places, const Clock& clock, QObject* parent = nullptr);
    // Waits for a systemctl call that runs and makes those still to come: the timer stays as
    // the schedule was last.
    ~ScheduleTimer() override;
    ScheduleTimer(const ScheduleTimer&) = delete;
    ScheduleTimer& operator=(const ScheduleTimer&) = delete;

    // The next event starts at `eventStart`; none is ahead when it is empty.
    void keepInStep(const std::optional<QDateTime>& eventStart);
    const State& state() const { return m_state; }
    const ScheduleTimerPlaces& places() const { return m_places; }
    // A call of systemctl runs or waits.
    bool busy() const { return m_running != nullptr || !m_queue.empty(); }

signals:
    void stateChanged();
    // The start it was set for has passed and nothing moved the schedule on (an event the user
    // stopped waits for the next start of the program): time to set it for the next one.
    void startPassed();
    // The last call of systemctl has ended.
    void settled();

private:
    struct Call {
        QStringList arguments;
        // Gets whether systemctl succeeded and what it printed; not called when a later
        // keepInStep has overtaken the call.
        std::function<void(bool succeeded, const QByteArray& output)> then;
        std::uint64_t generation = 0;
    };

    void setUpTimer(const QDateTime& eventStart);
    void setUpAutostart(const QDateTime& eventStart, const QString& problem);
    // Stops and disables the timer where it is ours, then deletes its files.
    void removeTimer();
    void removeTimerFiles();
    void removeAutostart();
    void systemctl(const QStringList& arguments, std::function<void(bool, const QByteArray&)> then = {});
    void startNextCall();
    void setState(const State& state);
    void watchStartPassing();
    void fail(const QString& problem);

    ScheduleTimerPlaces m_places;
    const Clock& m_clock;
    // Looks again at least every hour: a suspended computer stops its count.
    QTimer m_startPassing;
    State m_state;
    // The timer text systemd took last; empty until it took one in this run of the program.
    QString m_timerTaken;
    std::deque<Call> m_queue;
    QProcess* m_running = nullptr;
    Call m_runningCall;
    std::uint64_t m_generation = 0;
    // The user's systemd found no timer of ours where we write it: the autostart entry stands in
    // for the rest of this run.
    bool m_systemdReadsElsewhere = false;
};

} // namespace aurevant
