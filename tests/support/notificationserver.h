#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>

#include <vector>

namespace aurevant {

// The desktop's notification server as a stand-in: takes Notify(s app, u replaces, s icon,
// s summary, s body, as actions, a{sv} hints, i timeout) → u at /org/freedesktop/Notifications
// and keeps what it was given. Register it on a private bus with `serve`.
class NotificationServer : public QDBusVirtualObject {
public:
    struct Received {
        QString application, icon, summary, body;
    };
    std::vector<Received> received;

    bool serve(QDBusConnection bus, bool withName = true)
    {
        if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this))
            return false;
        return !withName || bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.Notifications") ||
            message.member() != QLatin1String("Notify") || message.arguments().size() != 8)
            return false;
        const QVariantList arguments = message.arguments();
        received.push_back(
            {arguments[0].toString(), arguments[2].toString(), arguments[3].toString(), arguments[4].toString()});
        connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(received.size()))));
        return true;
    }
};

} // namespace aurevant
