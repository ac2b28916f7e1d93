#include "app/busservice.h"

#include "app/remotecontrol.h"
#include "app/sourcecommands.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

namespace aurevant {

BusService::BusService(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{ }

BusService::Claim BusService::claim(QString* error)
{
    if (!m_bus.isConnected()) {
        *error = tr("there is no session bus");
        return Claim::Failed;
    }
    // The object first: a call that starts the program comes in as soon as the name is ours.
    if (!m_bus.registerObject(
            kBusPath, this, QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)) {
        *error = tr("the object %1 is taken on the session bus").arg(kBusPath);
        return Claim::Failed;
    }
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
    m_bus.call(show, QDBus::Block, kShowWaitMs);
    return Claim::AlreadyRunning;
}

void BusService::serve(RemoteControl& control)
{
    m_control = &control;
    for (const auto& call : std::exchange(m_waiting, {}))
        call();
}

void BusService::announceState()
{
    if (!m_control)
        return;
    const RemoteStatus status = m_control->status();
    if (status.state == m_announcedState && status.file == m_announcedFile)
        return;
    m_announcedState = status.state;
    m_announcedFile = status.file;
    emit StateChanged(status.state, status.file);
}

void BusService::answerLater(std::function<void(const Answer&)> work)
{
    setDelayedReply(true);
    const Answer answer = [bus = m_bus, call = message()](
                              const QVariantList& arguments) mutable { bus.send(call.createReply(arguments)); };
    auto run = [this, work = std::move(work), answer] {
        QTimer::singleShot(0, this, [work, answer] { work(answer); });
    };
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

bool BusService::Record(QString& text)
{
    answerLater([this](const Answer& answer) { m_control->record(std::nullopt, commandAnswer(answer)); });
    text.clear();
    return false;
}

bool BusService::RecordFrom(const QString& source, QString& text)
{
    answerLater([this, source](const Answer& answer) {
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
        emit showRequested();
        answer({});
    });
}

} // namespace aurevant
