#pragma once

#include "base/commands.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <array>

class QDBusMessage;

namespace aurevant {

// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), the way
// a Wayland desktop lets an application have keys that work in any window: one session, the
// commands bound to it with the user's combinations as the preferred ones (the desktop may ask
// the user, or choose others), and their presses reported. Everything is asked asynchronously, so
// a slow portal never holds up the window. User-interface thread.
class PortalShortcuts : public QObject {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    explicit PortalShortcuts(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalShortcuts() override;

    // Binds the commands' combinations (empty for a command without one); `unavailable` follows
    // when the portal does not offer global shortcuts.
    void bind(const std::array<QString, kHotkeyCommands>& shortcuts);
    // Gives the shortcuts back: the session is closed.
    void release();

    // A combination in the portal's notation ("CTRL+ALT+r"); empty when it has no key.
    static QString portalTrigger(const QString& portableKeys);

signals:
    void bound();
    void unavailable(const QString& why);
    void activated(Command command);

private slots:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void shortcutActivated(const QDBusMessage& signal);

private:
    // A call whose answer comes as the Response signal of a request object; `slot` takes it.
    void callWithResponse(const QString& method, QVariantList arguments, const char* slot);
    void sendBindings();

    QDBusConnection m_bus;
    std::array<QString, kHotkeyCommands> m_shortcuts;
    QString m_session;
    bool m_creating = false;
    int m_token = 0;
};

} // namespace aurevant
