/*
 * Keeps a map of the media players on the bus and picks the one whose track is reported. Names
 * come from the start-up listing or from owner changes; both lead to addPlayer(), which asks for
 * the process id and the properties in separate calls. Replies and property signals update the
 * player's entry, and followBestPlayer() runs when something that bears on the choice changes.
 * Replies can arrive in any order, even after a player has left, so their handlers look at the map
 * again before writing to it.
 */
#include "players/playerwatcher.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace aurevant {

namespace {

const QString kNamePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// What a variant from the bus holds, unwrapped from QDBusVariant and QDBusArgument.
QVariant plainValue(QVariant value)
{
    // A loop, since a variant can hold another variant; a single pass could leave a wrapper in
    // place.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QVariantMap mapOf(const QVariant& value)
{
    const QVariant plain = plainValue(value);
    // Qt leaves nested containers marshalled in a QDBusArgument. toMap() would give an empty map
    // for one, so it has to be streamed out.
    if (plain.userType() == qMetaTypeId<QDBusArgument>()) {
        QVariantMap map;
        plain.value<QDBusArgument>() >> map;
        return map;
    }
    return plain.toMap();
}

// A plain string works too: toStringList() turns it into a list of one, so an artist sent as text
// is still read.
QStringList stringsOf(const QVariant& value)
{
    const QVariant plain = plainValue(value);
    if (plain.userType() == qMetaTypeId<QDBusArgument>()) {
        QStringList strings;
        plain.value<QDBusArgument>() >> strings;
        return strings;
    }
    return plain.toStringList();
}

QString textOf(const QVariant& value)
{
    const QVariant plain = plainValue(value);
    // An object path has a type of its own that toString() does not convert; a track id sent as
    // one would come out empty.
    if (plain.userType() == qMetaTypeId<QDBusObjectPath>())
        return plain.value<QDBusObjectPath>().path();
    return plain.toString();
}

} // namespace

PlayerWatcher::PlayerWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    m_bus.connect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), this,
        SLOT(nameOwnerChanged(QString, QString, QString)));
    // One rule for every player: the sender tells which one changed.
    m_bus.connect(QString(), kObjectPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QDBusMessage)));
    // Comes after the subscriptions, so that a player appearing while the list is on its way is
    // not missed. One reported both ways is caught by the checks on m_players.
    listPlayers();
}

template <typename Handler> void PlayerWatcher::whenAnswered(const QDBusPendingCall& call, Handler handle)
{
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, handle = std::move(handle)] {
        // The deletion waits for the event loop, so the handler can still read the reply. As a
        // child of this object, the watcher also goes away with it if no answer comes.
        watcher->deleteLater();
        handle(*watcher);
    });
}

void PlayerWatcher::listPlayers()
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("ListNames"));
    whenAnswered(m_bus.asyncCall(call), [this](QDBusPendingCallWatcher& answer) {
        const QDBusPendingReply<QStringList> names = answer;
        if (names.isError())
            return;
        for (const QString& name : names.value()) {
            if (!name.startsWith(kNamePrefix) || m_players.count(name))
                continue;
            const QDBusMessage ownerCall =
                QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetNameOwner"))
                << name;
            whenAnswered(m_bus.asyncCall(ownerCall), [this, name](QDBusPendingCallWatcher& ownerAnswer) {
                const QDBusPendingReply<QString> owner = ownerAnswer;
                // Looked up a second time because nameOwnerChanged() may have added the player
                // while this answer was awaited.
                if (!owner.isError() && !m_players.count(name))
                    addPlayer(name, owner.value());
            });
        }
    });
}

void PlayerWatcher::nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner)
{
    if (!name.startsWith(kNamePrefix))
        return;
    // Both steps run when a name passes straight from one connection to another, say from :1.5 to
    // :1.9. The old entry goes first, so that the new owner starts without its process id, status
    // or track.
    if (!oldOwner.isEmpty())
        removePlayer(name);
    if (!newOwner.isEmpty())
        addPlayer(name, newOwner);
}

void PlayerWatcher::addPlayer(const QString& name, const QString& owner)
{
    // Stored before the calls go out: the handlers compare it with the owner they asked about, and
    // propertiesChanged() finds the player by it.
    m_players[name].owner = owner;
    const QDBusMessage processCall =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetConnectionUnixProcessID"))
        << owner;
    whenAnswered(m_bus.asyncCall(processCall), [this, name, owner](QDBusPendingCallWatcher& answer) {
        const QDBusPendingReply<quint32> processId = answer;
        const auto player = m_players.find(name);
        // An answer about a former owner is dropped. find() is used because operator[] would bring
        // back a player that has left.
        if (processId.isError() || player == m_players.end() || player->second.owner != owner)
            return;
        player->second.processId = processId.value();
        followBestPlayer();
    });
    const QDBusMessage propertiesCall =
        QDBusMessage::createMethodCall(name, kObjectPath, kPropertiesInterface, QStringLiteral("GetAll"))
        << kPlayerInterface;
    whenAnswered(m_bus.asyncCall(propertiesCall), [this, name, owner](QDBusPendingCallWatcher& answer) {
        const QDBusPendingReply<QVariantMap> properties = answer;
        const auto player = m_players.find(name);
        if (properties.isError() || player == m_players.end() || player->second.owner != owner)
            return;
        takeProperties(name, properties.value());
    });
}

void PlayerWatcher::removePlayer(const QString& name)
{
    m_players.erase(name);
    // m_followed may still name the erased player; this moves it to another one or empties it.
    followBestPlayer();
}

void PlayerWatcher::propertiesChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).toString() != kPlayerInterface)
        return;
    for (const auto& [name, player] : m_players) {
        // Signals carry the sender's unique name, not the name that keys the map, so the owners
        // are searched.
        if (player.owner == message.service()) {
            takeProperties(name, mapOf(arguments.at(1)));
            return;
        }
    }
}

void PlayerWatcher::takeProperties(const QString& name, const QVariantMap& properties)
{
    Player& player = m_players[name];
    // A missing property means unchanged, not empty: a signal with only the status leaves the
    // track alone. The status is taken first so that the m_followed test below already reflects
    // it.
    if (const auto status = properties.find(QStringLiteral("PlaybackStatus")); status != properties.end()) {
        player.playing = textOf(*status) == QLatin1String("Playing");
        followBestPlayer();
    }
    const auto metadata = properties.find(QStringLiteral("Metadata"));
    if (metadata == properties.end())
        return;
    const QVariantMap fields = mapOf(*metadata);
    TrackTags track;
    track.title = textOf(fields.value(QStringLiteral("xesam:title")));
    track.artist = stringsOf(fields.value(QStringLiteral("xesam:artist"))).join(QStringLiteral(", "));
    track.album = textOf(fields.value(QStringLiteral("xesam:album")));
    const QString trackId = textOf(fields.value(QStringLiteral("mpris:trackid")));
    // The first metadata is never a new track, only a change. After that, the same id with title
    // "B" instead of "A" is a new track, while an album filled in later is just a change.
    const bool newTrack = player.metadataKnown && (trackId != player.trackId || track.title != player.track.title);
    const bool changed = !player.metadataKnown || newTrack || track != player.track;
    player.metadataKnown = true;
    player.trackId = trackId;
    player.track = track;
    // The entry is updated even for a player not followed, so that its track is at hand if the
    // choice falls on it later.
    if (name != m_followed)
        return;
    if (newTrack)
        emit trackChanged(track);
    if (changed)
        emit currentTrackChanged(track);
}

void PlayerWatcher::setRecordedProcesses(const QSet<quint32>& processIds)
{
    m_recordedProcesses = processIds;
    followBestPlayer();
}

void PlayerWatcher::followBestPlayer()
{
    QString best;
    for (const auto& [name, player] : m_players) {
        // A process id of 0 means that the bus has not told it yet; such a player cannot match.
        if (player.processId != 0 && m_recordedProcesses.contains(player.processId)) {
            best = name;
            break;
        }
    }
    if (best.isEmpty()) {
        // The one followed stays while it plays, or while no other does.
        const auto followed = m_players.find(m_followed);
        // With A followed but paused, B takes over when it starts; if A then resumes, B stays as
        // long as it plays.
        if (followed != m_players.end() && followed->second.playing)
            best = m_followed;
        // Takes the first playing one in the order of bus names, and is skipped when the followed
        // player was kept.
        for (auto it = m_players.begin(); best.isEmpty() && it != m_players.end(); ++it) {
            if (it->second.playing)
                best = it->first;
        }
        if (best.isEmpty() && followed != m_players.end())
            best = m_followed;
    }
    if (best == m_followed)
        return;
    // Set before the signal, since currentTrack() reads it.
    m_followed = best;
    emit currentTrackChanged(currentTrack());
}

TrackTags PlayerWatcher::currentTrack() const
{
    const auto followed = m_players.find(m_followed);
    return followed == m_players.end() ? TrackTags() : followed->second.track;
}

} // namespace aurevant
