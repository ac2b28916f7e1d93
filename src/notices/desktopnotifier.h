#pragma once

#include <QDBusConnection>
#include <QString>

namespace aurevant {

// Passes a notice to the desktop's notification server (org.freedesktop.Notifications on the
// session bus). The call is sent and never waited for; without a server nothing happens.
// Lives in the user-interface thread.
class DesktopNotifier {
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus()) : m_bus(std::move(bus)) { }

    void notify(const QString& caption, const QString& text);

private:
    QDBusConnection m_bus;
};

} // namespace aurevant
