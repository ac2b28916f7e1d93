/*
 * Puts the program on the session bus and turns incoming calls into work for the remote control.
 * claim() publishes the object and takes the name, then serve() supplies the control; calls that
 * come between the two wait in m_waiting. The command slots don't answer directly: answerLater()
 * keeps the call and replies once the work has a result. In the other direction, tellChanges()
 * compares the control's status with m_told, the status last announced, and signals the
 * difference.
 */
#include "app/busservice.h"

#include "app/remotecontrol.h"
#include "app/sourcecommands.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>
#include <QVariantMap>

namespace aurevant {

BusService::BusService(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    m_lengthTimer.setInterval(kLengthIntervalMs);
    connect(&m_lengthTimer, &QTimer::timeout, this, [this] { tellChanges(); });
}

BusService::Claim BusService::claim(QString* error)
{
    // `error` is written only on the paths that return Failed, and must not be null there.
    if (!m_bus.isConnected()) {
        *error = tr("there is no session bus");
        return Claim::Failed;
    }
    // The object first: a call that starts the program comes in as soon as the name is ours.
    if (!m_bus.registerObject(kBusPath, this,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals |
                QDBusConnection::ExportScriptableProperties)) {
        *error = tr("the object %1 is taken on the session bus").arg(kBusPath);
        return Claim::Failed;
    }
    // Without queueing, the bus decides at once: either the name is ours or another process keeps
    // it. Refusing replacement stops a later start from taking it over.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        kBusName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        m_bus.unregisterObject(kBusPath);
        *error = tr("the session bus did not give the name %1: %2").arg(kBusName, reply.error().message());
        return Claim::Failed;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Claim::Claimed;
    m_bus.unregisterObject(kBusPath);
    QDBusMessage show = QDBusMessage::createMethodCall(kBusName, kBusPath, kBusInterface, QStringLiteral("Show"));
    show.setAutoStartService(false);
    // The reply is not looked at: AlreadyRunning is returned even if the other instance does not
    // answer in time.
    m_bus.call(show, QDBus::Block, kShowWaitMs);
    return Claim::AlreadyRunning;
}

// The control is kept as a plain pointer, so it must outlive the calls and timer ticks that use
// it.
void BusService::serve(RemoteControl& control)
{
    m_control = &control;
    // Taken as the starting point before the signals are connected, so that only later differences
    // are announced.
    m_told = current();
    if (m_told.fileWritten())
        m_lengthTimer.start();
    connect(&control, &RemoteControl::fileOpened, this, [this](const QString& path) { tellChanges(path); });
    connect(&control, &RemoteControl::changed, this, [this] { tellChanges(); });
    // The queue is emptied before its entries run. Each one only posts its work to the event loop,
    // in the order the calls arrived.
    for (const auto& call : std::exchange(m_waiting, {}))
        call();
}

RemoteStatus BusService::current() const
{
    return m_control ? m_control->status() : RemoteStatus();
}

// Example: on a tick where the length goes from 12 to 13 and the size grows, PropertiesChanged
// carries just Length and Size, and StateChanged stays silent because the state is the same.
void BusService::tellChanges(const std::optional<QString>& opened)
{
    if (!m_control)
        return;
    const RemoteStatus now = current();
    QVariantMap changed;
    const auto compare = [&changed](const char* name, const auto& told, const auto& value) {
        if (told != value)
            changed.insert(QLatin1String(name), QVariant::fromValue(value));
    };
    compare("State", m_told.state, now.state);
    // The property is empty once nothing is written, although the status may still name the last
    // finished file.
    compare("File", writtenFile(m_told), writtenFile(now));
    compare("Length", qlonglong(m_told.lengthSeconds), qlonglong(now.lengthSeconds));
    compare("Size", qlonglong(m_told.sizeBytes), qlonglong(now.sizeBytes));
    compare("Source", m_told.source, now.source);
    compare("Marks", m_told.marks, now.marks);
    // Has to be worked out before m_told is overwritten on the next line.
    const bool stateChanged = now.state != m_told.state;
    m_told = now;
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(
            kBusPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        // The empty list is for properties told without a value; here the values are always sent
        // along.
        signal << kBusInterface << changed << QStringList();
        m_bus.send(signal);
    }
    if (opened || stateChanged)
        emit StateChanged(now.state, opened ? *opened : now.file);
    // The timer is started only when idle, since starting a running one would begin its interval
    // anew and frequent changes could keep putting off the tick.
    if (!now.fileWritten())
        m_lengthTimer.stop();
    else if (!m_lengthTimer.isActive())
        m_lengthTimer.start();
}

// Works only inside a slot called by the bus, as the delayed reply and message() belong to that
// call. The message and connection are copied into `answer`, so it can be used long after the slot
// has returned.
void BusService::answerLater(std::function<void(const Answer&)> work)
{
    setDelayedReply(true);
    const Answer answer = [bus = m_bus, call = message()](
                              const QVariantList& arguments) mutable { bus.send(call.createReply(arguments)); };
    auto run = [this, work = std::move(work), answer] {
        // With this object as context, the work is dropped if the service is destroyed first.
        QTimer::singleShot(0, this, [work, answer] { work(answer); });
    };
    // Work therefore runs only after serve() has set m_control, which is why the slots' lambdas
    // use it unchecked.
    if (m_control)
        run();
    else
        m_waiting.push_back(run);
}

namespace {

RemoteControl::Reply commandAnswer(const std::function<void(const QVariantList&)>& answer)
{
    return [answer](const RemoteAnswer& result) { answer({result.carriedOut, result.text}); };
}

} // namespace

// The returned false and the cleared text never reach the caller, because the reply is delayed;
// the real pair comes from commandAnswer(). The other commands do the same.
bool BusService::Record(QString& text)
{
    answerLater([this](const Answer& answer) { m_control->record(std::nullopt, commandAnswer(answer)); });
    text.clear();
    return false;
}

bool BusService::RecordFrom(const QString& source, QString& text)
{
    answerLater([this, source](const Answer& answer) {
        // Parsing yields nothing for a source it can't read; the length check then only chooses
        // which refusal the caller gets.
        const std::optional<SourceChoice> choice = parseSourceSpec(source);
        if (choice)
            m_control->record(choice, commandAnswer(answer));
        else if (sourceSpecNameTooLong(source))
            answer({false, longSourceNameReason() + QLatin1Char('\n')});
        else
            answer({false, QStringLiteral("Unknown source: %1\n").arg(source)});
    });
    text.clear();
    return false;
}

bool BusService::Pause(QString& text)
{
    answerLater([this](const Answer& answer) { m_control->pause(commandAnswer(answer)); });
    text.clear();
    return false;
}

bool BusService::Stop(QString& text)
{
    answerLater([this](const Answer& answer) { m_control->stop(commandAnswer(answer)); });
    text.clear();
    return false;
}

bool BusService::Mark(const QString& title, QString& text)
{
    answerLater([this, title](const Answer& answer) { m_control->mark(title, commandAnswer(answer)); });
    text.clear();
    return false;
}

bool BusService::SaveLast(int seconds, QString& text)
{
    answerLater([this, seconds](const Answer& answer) {
        if (seconds > 0)
            m_control->saveLast(seconds, commandAnswer(answer));
        else
            answer({false, QStringLiteral("Give the seconds to save as a whole number above 0.\n")});
    });
    text.clear();
    return false;
}

QString BusService::Status(QString& file, qlonglong& lengthSeconds, qlonglong& sizeBytes)
{
    answerLater([this](const Answer& answer) {
        // The state goes first because a slot's return value precedes its reference arguments in
        // the reply. The casts give the 64-bit type that the interface declares.
        const RemoteStatus status = m_control->status();
        answer({status.state, status.file, qlonglong(status.lengthSeconds), qlonglong(status.sizeBytes)});
    });
    file.clear();
    lengthSeconds = sizeBytes = -1;
    return {};
}

void BusService::Show()
{
    answerLater([this](const Answer& answer) {
        // The reply follows the signal, so directly connected slots have finished before a second
        // start waiting in claim() goes on.
        emit showRequested();
        answer({});
    });
}

} // namespace aurevant
