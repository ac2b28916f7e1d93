#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace aurevant {

class Clock;
class RecordingController;
class SchedulerEngine;

// Keeps the computer from suspending or idling while a take runs (recording, paused or waiting
// for sound) and while a scheduled recording is due within kDueAheadMinutes: through the desktop
// portal's Inhibit on the session bus, else logind's inhibitor lock on the system bus, given
// back as soon as nothing needs it. Every bus call is asynchronous, so the window never waits
// for a bus; a recording goes on whether or not an inhibitor is held. Lives in the
// user-interface thread.
class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    enum class Hold {
        None, // nothing needs it
        Asking,
        Held,
        Refused, // needed, but neither the portal nor logind gave one
    };

    static constexpr int kDueAheadMinutes = 5;
    // The schedule is looked at this often for an event coming due; the recorder's changes are
    // told through `update`.
    static constexpr int kCheckIntervalMs = 30000;
    static constexpr int kAnswerTimeoutMs = 10000;

    static inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
    static inline const QString kLogindService = QStringLiteral("org.freedesktop.login1");
    static inline const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString kLogindInterface = QStringLiteral("org.freedesktop.login1.Manager");
    // The portal's flags: suspend and idle.
    static constexpr uint kPortalFlags = 4 | 8;

    // `systemBus` is called on a pool thread, since connecting to a bus waits for it; only when
    // the portal does not answer.
    SleepInhibitor(const RecordingController& recorder, const SchedulerEngine& scheduler, const Clock& clock,
        QDBusConnection sessionBus, std::function<QDBusConnection()> systemBus, QObject* parent = nullptr);
    ~SleepInhibitor() override;

    // Asks for an inhibitor or gives it back, as the recorder's facts and the schedule need now.
    // The clock is looked at again every kCheckIntervalMs only while an event lies ahead.
    void update();
    Hold hold() const;
    bool watchingTheClock() const { return m_check.isActive(); }

signals:
    void holdChanged(aurevant::SleepInhibitor::Hold hold);

private:
    // Why the computer is to stay awake now, as the desktop shows it; empty when nothing needs it.
    QString neededFor() const;
    static QString reasonFor(const QString& eventName);
    void askPortal();
    void askLogind();
    void askLogindOn(QDBusConnection bus);
    void keepPortalRequest(const QString& handle);
    void keepLock(int descriptor);
    void release();
    void tellHold();
    bool holding() const { return !m_portalRequest.isEmpty() || m_lock >= 0; }

    const RecordingController& m_recorder;
    const SchedulerEngine& m_scheduler;
    const Clock& m_clock;
    QDBusConnection m_sessionBus;
    std::function<QDBusConnection()> m_connectSystemBus;
    std::optional<QDBusConnection> m_systemBus;
    QTimer m_check;

    bool m_needed = false;
    QString m_reason;
    enum class Asking { Nothing, Portal, Logind } m_asking = Asking::Nothing;
    bool m_refused = false;
    QString m_portalRequest; // the portal's request object while it holds the inhibitor
    int m_lock = -1; // logind's descriptor while it holds the lock
    Hold m_told = Hold::None;
    // What a pool thread hands back finds this object only while it lives.
    std::shared_ptr<SleepInhibitor*> m_alive;
};

} // namespace aurevant
