/*
 * Carries one command-line request to the running instance as a blocking D-Bus call and turns the
 * reply into an InstanceAnswer. methodCall() picks the method and its argument from the request
 * text; askInstanceOverBus() sends it, sorts errors into nobody there and no answer, then unpacks
 * the values. A status request needs a second call for the source, so it can block for up to twice
 * timeoutMs.
 */
#include "app/busclient.h"

#include "app/busservice.h"
#include "app/remotecontrol.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <algorithm>

namespace aurevant {

namespace {

QDBusMessage methodCall(const QByteArray& request)
{
    const auto call = [](const QString& method) {
        return QDBusMessage::createMethodCall(kBusName, kBusPath, kBusInterface, method);
    };
    if (request == "status")
        return call(QStringLiteral("Status"));
    if (request == "stop")
        return call(QStringLiteral("Stop"));
    if (request == "pause")
        return call(QStringLiteral("Pause"));
    if (request == "record")
        return call(QStringLiteral("Record"));
    if (request == "mark" || request.startsWith("mark ")) {
        QDBusMessage mark = call(QStringLiteral("Mark"));
        // sizeof counts the terminating zero, which stands in for the space: "mark Intro" loses 5
        // bytes and leaves "Intro". A bare "mark" has only 4, so min() keeps the cut within the
        // text and the title is empty.
        mark << QString::fromUtf8(request.sliced(std::min(request.size(), qsizetype(sizeof("mark")))));
        return mark;
    }
    if (request.startsWith("savelast ")) {
        QDBusMessage saveLast = call(QStringLiteral("SaveLast"));
        // Text that is not a number becomes 0, which SaveLast refuses with an explanation.
        saveLast << request.sliced(qsizetype(sizeof("savelast"))).toInt();
        return saveLast;
    }
    // Whatever matched nothing above is taken as "record CHOICE": 7 bytes are cut, so "record
    // output" gives "output". A request must be at least that long to get here.
    QDBusMessage recordFrom = call(QStringLiteral("RecordFrom"));
    recordFrom << QString::fromUtf8(request.sliced(qsizetype(sizeof("record"))));
    return recordFrom;
}

} // namespace

InstanceAnswer askInstanceOverBus(const QDBusConnection& bus, const QByteArray& request, int timeoutMs)
{
    using Outcome = InstanceAnswer::Outcome;
    QDBusMessage call = methodCall(request);
    call.setAutoStartService(false);
    const QDBusMessage reply = QDBusConnection(bus).call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Only these two errors mean that the name has no owner; others, a timeout included,
        // become NoAnswer.
        const bool nobody = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
        return {nobody ? Outcome::NotRunning : Outcome::NoAnswer, false, {}};
    }
    const QVariantList values = reply.arguments();
    if (request == "status") {
        if (values.size() != 4)
            return {Outcome::NoAnswer, false, {}};
        RemoteStatus status;
        status.state = values[0].toString();
        status.file = values[1].toString();
        status.lengthSeconds = values[2].toLongLong();
        status.sizeBytes = values[3].toLongLong();
        // The Source property is what the socket's status says of the source.
        QDBusMessage source = QDBusMessage::createMethodCall(
            kBusName, kBusPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        source << kBusInterface << QStringLiteral("Source");
        source.setAutoStartService(false);
        const QDBusMessage sourceReply = QDBusConnection(bus).call(source, QDBus::Block, timeoutMs);
        // The property comes wrapped in a D-Bus variant. If this second call fails, the source
        // stays empty and the rest of the status is still reported.
        if (sourceReply.type() == QDBusMessage::ReplyMessage && !sourceReply.arguments().isEmpty())
            status.source = sourceReply.arguments().constFirst().value<QDBusVariant>().variant().toString();
        return {Outcome::Answered, true, statusReport(status)};
    }
    if (values.size() != 2)
        return {Outcome::NoAnswer, false, {}};
    return {Outcome::Answered, values[0].toBool(), values[1].toString()};
}

} // namespace aurevant
