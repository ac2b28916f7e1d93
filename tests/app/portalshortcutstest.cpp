#include "app/portalshortcuts.h"
#include "support/privatebus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace aurevant;

namespace {

// Runs the event loop until the condition holds or 5000 ms have passed. The condition is evaluated
// once more at the end, so a change made by the last round of events still counts.
bool waitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The desktop portal's global shortcuts as a desktop offers them: each request answered by a
// Response signal on the request object the caller predicted, the bound shortcuts kept.
class StandInPortal : public QDBusVirtualObject {
public:
    // The connection is kept for press(), which sends signals unasked; answers to calls go out on
    // the connection that handleMessage() is given.
    explicit StandInPortal(QDBusConnection bus) : m_bus(std::move(bus)) { }

    std::vector<std::pair<QString, QString>> bound; // id and preferred trigger
    QString session;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            // Any Properties call, whichever property it names, gets a variant holding the
            // unsigned number 1.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (message.interface() != PortalShortcuts::kInterface)
            return false;
        // Both requests carry their options as the last argument. constLast() needs at least one
        // argument, so a call without any must not get this far.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        // Builds the path by the portal's rule: the caller's unique name without its colon and
        // with dots turned into underscores, then its token. Caller ":1.5" with token "t1" gives
        // ".../request/1_5/t1".
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // The method reply goes out before the Response signal, so the caller has the request path
        // in hand when the result comes.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        if (message.member() == QLatin1String("CreateSession")) {
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            results.insert(QStringLiteral("session_handle"), session);
        } else if (message.member() == QLatin1String("BindShortcuts")) {
            // The list is const on purpose: QDBusArgument's const overloads of beginArray() and
            // beginStructure() read, while the others write.
            const QDBusArgument list = message.arguments().at(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                // A shortcut sent without a preferred trigger is kept with an empty string, so it
                // still shows up in `bound`.
                bound.emplace_back(id, properties.value(QStringLiteral("preferred_trigger")).toString());
            }
            list.endArray();
        }
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        // Code 0 is the portal's success. The results hold the session handle after CreateSession
        // and are empty after BindShortcuts.
        response << 0u << results;
        connection.send(response);
        return true;
    }
    void press(const QString& sessionPath, const QString& id)
    {
        QDBusMessage activated = QDBusMessage::createSignal(
            PortalShortcuts::kPath, PortalShortcuts::kInterface, QStringLiteral("Activated"));
        activated << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << qulonglong(1) << QVariantMap();
        m_bus.send(activated);
    }

private:
    QDBusConnection m_bus;
};

TEST(PortalShortcuts, BindsTheUsersCombinationsAndRunsThePressedCommand)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
    QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
    StandInPortal portal(desktop);
    // The object is registered before the service name, so whoever finds the name on the bus also
    // finds something that answers.
    ASSERT_TRUE(desktop.registerVirtualObject(PortalShortcuts::kPath, &portal));
    ASSERT_TRUE(desktop.registerService(PortalShortcuts::kService));

    PortalShortcuts shortcuts(bus.connect(QStringLiteral("program")));
    bool bound = false;
    QString unavailable;
    std::vector<Command> pressed;
    QObject::connect(&shortcuts, &PortalShortcuts::bound, [&] { bound = true; });
    QObject::connect(&shortcuts, &PortalShortcuts::unavailable, [&](const QString& why) { unavailable = why; });
    QObject::connect(&shortcuts, &PortalShortcuts::activated, [&](Command command) { pressed.push_back(command); });

    std::array<QString, kHotkeyCommands> keys = defaultShortcuts();
    // Covers both special cases of the translation: a changed combination with the Meta key, which
    // has to arrive as SHIFT+LOGO+F9, and an empty one at index 6, "play", which is still bound
    // but without a trigger.
    keys[0] = QStringLiteral("Meta+Shift+F9");
    keys[6].clear();
    shortcuts.bind(keys);
    // Waits for either outcome, so a refusal ends the test at once and with its reason, not after
    // the full time limit.
    ASSERT_TRUE(waitFor([&] { return bound || !unavailable.isEmpty(); }));
    ASSERT_TRUE(bound) << unavailable.toStdString();
    const std::vector<std::pair<QString, QString>> expected{{QStringLiteral("record"), QStringLiteral("SHIFT+LOGO+F9")},
        {QStringLiteral("pause"), QStringLiteral("CTRL+ALT+u")}, {QStringLiteral("stop"), QStringLiteral("CTRL+ALT+s")},
        {QStringLiteral("settings"), QStringLiteral("CTRL+ALT+o")},
        {QStringLiteral("help"), QStringLiteral("CTRL+ALT+h")},
        {QStringLiteral("browser"), QStringLiteral("CTRL+ALT+f")}, {QStringLiteral("play"), QString()},
        {QStringLiteral("savelast"), QStringLiteral("CTRL+ALT+l")},
        {QStringLiteral("mark"), QStringLiteral("CTRL+ALT+m")}};
    // Compares order as well as content: the shortcuts must arrive in the order of the keys array,
    // with letters in lower case and F9 as it is.
    EXPECT_EQ(portal.bound, expected);

    // Presses of another application's session are not ours.
    portal.press(portal.session + QStringLiteral("_other"), QStringLiteral("record"));
    // Sent second on the same connection, and D-Bus keeps that order. Once Stop has arrived, the
    // foreign press has been through too, so a list holding Stop alone proves that it was ignored.
    portal.press(portal.session, QStringLiteral("stop"));
    ASSERT_TRUE(waitFor([&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed, std::vector<Command>{Command::Stop});
}

TEST(PortalShortcuts, ABusWithoutThePortalIsToldAsUnavailable)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
    // Nobody has registered the portal's service name on this private bus, so bind() must end in
    // the unavailable signal, with a reason that is not empty, and not leave the caller waiting.
    PortalShortcuts shortcuts(bus.connect(QStringLiteral("program")));
    QString unavailable;
    QObject::connect(&shortcuts, &PortalShortcuts::unavailable, [&](const QString& why) { unavailable = why; });
    shortcuts.bind(defaultShortcuts());
    EXPECT_TRUE(waitFor([&] { return !unavailable.isEmpty(); }));
}

} // namespace
