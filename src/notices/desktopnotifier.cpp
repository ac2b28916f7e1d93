#include "notices/desktopnotifier.h"

#include "base/programinfo.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace aurevant {

void DesktopNotifier::notify(const QString& caption, const QString& text)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    const QString summary = caption.isEmpty() ? QStringLiteral("Aurevant") : caption;
    // Our texts break lines with CR LF; the body takes plain LF.
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    call << QStringLiteral("Aurevant") << 0u << QStringLiteral(AUREVANT_APP_ID) << summary << body << QStringList()
         << QVariantMap() << -1;
    // Sent, not waited for: the reply (the notification's number) is of no use here.
    call.setAutoStartService(false);
    m_bus.send(call);
}

} // namespace aurevant
