/*
 * Asks the desktop over D-Bus for global shortcuts, one for each command, and turns the presses it
 * reports back into commands. The first bind() runs a chain of asynchronous steps: read the
 * interface's version, CreateSession, sessionCreated(), BindShortcuts, shortcutsBound().
 * m_shortcuts holds the newest combinations and is read only when the bindings are sent, so
 * changes made while the session is being created are not lost. m_session is empty unless a
 * session is open, and it decides which Activated signals count. A step that fails ends the chain
 * with unavailable().
 */
#include "app/portalshortcuts.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QKeySequence>

namespace aurevant {

namespace {

// One entry of BindShortcuts: the shortcut's id and its description and preferred trigger.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    // The begin and end calls make the two fields one D-Bus structure, (sa{sv}); without them they
    // would be written as two separate values.
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Reads the fields in the order the other operator writes them. Registering the type with QtDBus
// needs both directions, so the two must change together.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// What the user sees for each command in the desktop's list of shortcuts.
constexpr std::array<const char*, kHotkeyCommands> kDescriptions{
    QT_TRANSLATE_NOOP("aurevant::PortalShortcuts", "Start recording"),
    QT_TRANSLATE_NOOP("aurevant::PortalShortcuts", "Pause recording"),
    QT_TRANSLATE_NOOP("aurevant::PortalShortcuts", "Stop recording"),
    QT_TRANSLATE_NOOP("aurevant::PortalShortcuts", "Open the settings"),
    QT_TRANSLATE_NOOP("aurevant::PortalShortcuts", "Open the help"),
    QT_TRANSLATE_NOOP("aurevant::PortalShortcuts", "Open the recordings"),
    QT_TRANSLATE_NOOP("aurevant::PortalShortcuts", "Play the last recording"),
    QT_TRANSLATE_NOOP("aurevant::PortalShortcuts", "Save the last minutes"),
    QT_TRANSLATE_NOOP("aurevant::PortalShortcuts", "Mark the recording here")};

} // namespace

} // namespace aurevant

// Specialises a template of Qt's global namespace, so it has to stand outside aurevant and before
// the type's first use in a QVariant.
Q_DECLARE_METATYPE(aurevant::PortalShortcut)

namespace aurevant {

PortalShortcuts::PortalShortcuts(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    // The entry and its list are registered separately: BindShortcuts takes a(sa{sv}), and QtDBus
    // cannot send a custom type it has no registration for.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // One subscription serves every session, because shortcutActivated() compares the session
    // itself. The slot takes the whole message and unpacks the arguments by hand.
    m_bus.connect(
        kService, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(shortcutActivated(QDBusMessage)));
}

PortalShortcuts::~PortalShortcuts()
{
    release();
}

// "Ctrl+Alt+R" becomes "CTRL+ALT+r", and "Meta+Shift+F1" becomes "SHIFT+LOGO+F1", as the modifiers
// are added in a fixed order. Of a sequence such as "Ctrl+K, Ctrl+C" only the first combination is
// used.
QString PortalShortcuts::portalTrigger(const QString& portableKeys)
{
    const QKeySequence sequence = QKeySequence::fromString(portableKeys, QKeySequence::PortableText);
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
        return {};
    const QKeyCombination combination = sequence[0];
    QString trigger;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        trigger += QStringLiteral("CTRL+");
    if (modifiers & Qt::AltModifier)
        trigger += QStringLiteral("ALT+");
    if (modifiers & Qt::ShiftModifier)
        trigger += QStringLiteral("SHIFT+");
    if (modifiers & Qt::MetaModifier)
        trigger += QStringLiteral("LOGO+");
    // The key by its keysym name: letters in lower case, F1, Home, …
    const QString key = QKeySequence(combination.key()).toString(QKeySequence::PortableText);
    // Qt writes a letter key in upper case, so a name of one character is lowered; longer names
    // such as "Home" keep their case.
    return trigger + (key.size() == 1 ? key.toLower() : key);
}

void PortalShortcuts::bind(const std::array<QString, kHotkeyCommands>& shortcuts)
{
    // Stored before the early returns: when a session is already being created, sendBindings()
    // picks these up once it is open.
    m_shortcuts = shortcuts;
    if (!m_session.isEmpty()) {
        sendBindings();
        return;
    }
    if (m_creating)
        return;
    m_creating = true;
    // Whether the portal has the interface at all: its version property.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    // The watcher is a child of this object and the lambda has it as context, so nothing is called
    // back after destruction.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> version = *call;
        if (version.isError()) {
            // Cleared so that a later bind() can try again instead of waiting for a session that
            // will not come.
            m_creating = false;
            emit unavailable(version.error().message());
            return;
        }
        QVariantMap options{{QStringLiteral("session_handle_token"), QStringLiteral("aurevant")}};
        // The options have to be the last argument, since callWithResponse() adds its own
        // handle_token there.
        callWithResponse(QStringLiteral("CreateSession"), {options}, SLOT(sessionCreated(uint, QVariantMap)));
    });
}

void PortalShortcuts::release()
{
    if (m_session.isEmpty())
        return;
    // Sent without waiting for an answer, which lets the destructor use it too. With m_session
    // cleared afterwards, late presses are ignored and a second release() does nothing.
    m_bus.asyncCall(QDBusMessage::createMethodCall(
        kService, m_session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
    m_session.clear();
}

// The request object's path is known before the call (from our name and a token), so its
// Response cannot come before we listen for it.
void PortalShortcuts::callWithResponse(const QString& method, QVariantList arguments, const char* slot)
{
    // A new number for each call gives each request its own path, so one call's Response cannot
    // reach another's slot.
    const QString token = QStringLiteral("aurevant%1").arg(++m_token);
    // The bus name ":1.42" becomes "1_42", as an object path allows neither colon nor dot; the
    // first request is then ".../request/1_42/aurevant1".
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    m_bus.connect(kService, request, kRequestInterface, QStringLiteral("Response"), this, slot);
    auto options = arguments.last().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.last() = options;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Only an error of the call itself is handled here. A call that was accepted gets its outcome
    // later, through the Response signal and `slot`.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        if (answer->isError()) {
            m_creating = false;
            emit unavailable(QStringLiteral("%1: %2").arg(method, answer->error().message()));
        }
    });
}

void PortalShortcuts::sessionCreated(uint response, const QVariantMap& results)
{
    m_creating = false;
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // The handle is accepted both as an object path and as a plain string.
    m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    if (response != 0 || m_session.isEmpty()) {
        // Undoes the assignment above, so that a filled m_session always means an open session.
        m_session.clear();
        emit unavailable(tr("the desktop did not open a shortcut session"));
        return;
    }
    sendBindings();
}

void PortalShortcuts::sendBindings()
{
    QList<PortalShortcut> shortcuts;
    for (int i = 0; i < kHotkeyCommands; ++i) {
        // The same index reads kDescriptions, m_shortcuts and kShortcutNames, and is cast to
        // Command on a press, so all of them must keep the order of the enum.
        const auto at = static_cast<std::size_t>(i);
        QVariantMap properties{{QStringLiteral("description"), tr(kDescriptions[at])}};
        const QString trigger = portalTrigger(m_shortcuts[at]);
        // A command without a combination is still sent, with its description only.
        if (!trigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), trigger);
        shortcuts.append({QString::fromLatin1(kShortcutNames[at]), properties});
    }
    // The session path is kept as a string but has to travel as an object path; a plain QString
    // would be sent as D-Bus type s instead of o.
    callWithResponse(QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(), QVariantMap()},
        SLOT(shortcutsBound(uint, QVariantMap)));
}

void PortalShortcuts::shortcutsBound(uint response, const QVariantMap&)
{
    if (response == 0)
        emit bound();
    else
        emit unavailable(tr("the desktop did not bind the shortcuts"));
}

// Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
void PortalShortcuts::shortcutActivated(const QDBusMessage& signal)
{
    const QVariantList arguments = signal.arguments();
    // The size is checked before the arguments are indexed. Presses of another session are
    // dropped, as are those that arrive after release().
    if (arguments.size() < 2 || qvariant_cast<QDBusObjectPath>(arguments[0]).path() != m_session)
        return;
    const QString id = arguments[1].toString();
    for (int i = 0; i < kHotkeyCommands; ++i) {
        if (id == QLatin1String(kShortcutNames[static_cast<std::size_t>(i)]))
            emit activated(static_cast<Command>(i));
    }
}

} // namespace aurevant
