#include "app/sleepinhibitor.h"

#include "base/clock.h"
#include "recording/recordingcontroller.h"
#include "scheduler/schedulerengine.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

namespace aurevant {

SleepInhibitor::SleepInhibitor(const RecordingController& recorder, const SchedulerEngine& scheduler,
    const Clock& clock, QDBusConnection sessionBus, std::function<QDBusConnection()> systemBus, QObject* parent)
    : QObject(parent), m_recorder(recorder), m_scheduler(scheduler), m_clock(clock),
      m_sessionBus(std::move(sessionBus)), m_connectSystemBus(std::move(systemBus)),
      m_alive(std::make_shared<SleepInhibitor*>(this))
{
    m_check.setTimerType(Qt::VeryCoarseTimer);
    m_check.setInterval(kCheckIntervalMs);
    connect(&m_check, &QTimer::timeout, this, &SleepInhibitor::update);
    m_check.start();
}

// An answer that comes after this is dropped with its watcher, and what it would have held goes
// with it (the portal's when our connection to the bus closes).
SleepInhibitor::~SleepInhibitor()
{
    m_needed = false;
    release();
}

SleepInhibitor::Hold SleepInhibitor::hold() const
{
    if (!m_needed)
        return Hold::None;
    if (holding())
        return Hold::Held;
    if (m_asking != Asking::Nothing)
        return Hold::Asking;
    return m_refused ? Hold::Refused : Hold::None;
}

QString SleepInhibitor::reasonFor(const QString& eventName)
{
    return eventName.isEmpty() ? tr("Recording") : tr("Recording '%1'").arg(eventName);
}

QString SleepInhibitor::neededFor() const
{
    if (m_recorder.facts().takeRuns() || m_scheduler.currentEvent() > 0)
        return reasonFor(m_scheduler.runningEventName());
    if (!m_scheduler.enabled())
        return QString();
    const QDateTime now = m_clock.now();
    const std::optional<SchedulerEngine::NextStart> next = m_scheduler.nextStart(now);
    if (next && now.secsTo(next->start) <= kDueAheadMinutes * 60)
        return reasonFor(m_scheduler.events()[static_cast<std::size_t>(next->position - 1)].name);
    return QString();
}

void SleepInhibitor::update()
{
    const QString reason = neededFor();
    if (reason.isEmpty()) {
        m_needed = false;
        m_refused = false;
        release();
    } else if (!m_needed) {
        // A need that begins tries again, whoever refused the last time.
        m_needed = true;
        m_refused = false;
        m_reason = reason;
        if (!holding() && m_asking == Asking::Nothing)
            askPortal();
    }
    tellHold();
    // Only an event ahead comes within reach as time passes; a take's end and a change of the
    // schedule call this anyway.
    const bool eventAhead = m_scheduler.enabled() && m_scheduler.nextStart(m_clock.now()).has_value();
    if (eventAhead && !m_check.isActive())
        m_check.start();
    else if (!eventAhead)
        m_check.stop();
}

void SleepInhibitor::tellHold()
{
    const Hold now = hold();
    if (now == m_told)
        return;
    m_told = now;
    emit holdChanged(now);
}

// Inhibit(s window, u flags, a{sv} options) → o handle; the inhibitor lasts until the handle's
// request is closed.
void SleepInhibitor::askPortal()
{
    m_asking = Asking::Portal;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Inhibit"));
    call << QString() << kPortalFlags << QVariantMap{{QStringLiteral("reason"), m_reason}};
    auto* watcher = new QDBusPendingCallWatcher(m_sessionBus.asyncCall(call, kAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *answer;
        if (reply.isError()) {
            if (m_needed) {
                askLogind();
            } else {
                m_asking = Asking::Nothing;
                tellHold();
            }
            return;
        }
        m_asking = Asking::Nothing;
        keepPortalRequest(reply.value().path());
        tellHold();
    });
}

void SleepInhibitor::keepPortalRequest(const QString& handle)
{
    m_portalRequest = handle;
    if (!m_needed)
        release();
}

void SleepInhibitor::askLogind()
{
    m_asking = Asking::Logind;
    if (m_systemBus) {
        askLogindOn(*m_systemBus);
        return;
    }
    QThreadPool::globalInstance()->start([connect = m_connectSystemBus, alive = std::weak_ptr(m_alive)] {
        QDBusConnection bus = connect();
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [alive, bus] {
                if (const std::shared_ptr<SleepInhibitor*> self = alive.lock())
                    (*self)->askLogindOn(bus);
            },
            Qt::QueuedConnection);
    });
}

// Inhibit(s what, s who, s why, s mode) → h: the lock lasts while the descriptor is open.
void SleepInhibitor::askLogindOn(QDBusConnection bus)
{
    if (bus.isConnected())
        m_systemBus = bus;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Aurevant") << m_reason << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        m_asking = Asking::Nothing;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answer;
        if (reply.isError() || !reply.value().isValid()) {
            m_refused = m_needed;
        } else {
            // Our own copy: the reply's closes with the watcher. Kept from the programs we start,
            // which would otherwise hold the lock as long as they run.
            keepLock(fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0));
            m_refused = m_needed && m_lock < 0;
        }
        tellHold();
    });
}

void SleepInhibitor::keepLock(int descriptor)
{
    m_lock = descriptor;
    if (!m_needed)
        release();
}

void SleepInhibitor::release()
{
    if (!m_portalRequest.isEmpty()) {
        m_sessionBus.asyncCall(QDBusMessage::createMethodCall(kPortalService, m_portalRequest,
            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close")));
        m_portalRequest.clear();
    }
    if (m_lock >= 0) {
        ::close(m_lock);
        m_lock = -1;
    }
}

} // namespace aurevant
