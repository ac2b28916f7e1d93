/*
 * Keeps a table of the media players on a session bus, fed by D-Bus signals and asynchronous
 * replies, chooses one to follow and emits signals about its track. A player enters through
 * listPlayers or nameOwnerChanged, and addPlayer then asks for its process and its properties.
 * GetAll replies and PropertiesChanged signals both end in takeProperties, which updates the play
 * clock before the track. Replies may come late and in either order, so their handlers look the
 * player up again by name instead of keeping a pointer to it. followBestPlayer runs again whenever
 * a player, its process, its status or the recorded set changes.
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
// A track that is back this near its start after it has played for longer than that and this
// margin is played again. A player may tell its track more than once as it begins it.
constexpr qint64 kNearStartUs = 1000000;
constexpr qint64 kReplayMarginMs = 1000;

// What a variant from the bus holds, unwrapped from QDBusVariant and QDBusArgument.
QVariant plainValue(QVariant value)
{
    // A loop, because one variant may be wrapped inside another.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QVariantMap mapOf(const QVariant& value)
{
    const QVariant plain = plainValue(value);
    // A map nested in a variant can arrive still marshalled; toMap() would then give an empty map,
    // so it is streamed out here.
    if (plain.userType() == qMetaTypeId<QDBusArgument>()) {
        QVariantMap map;
        plain.value<QDBusArgument>() >> map;
        return map;
    }
    return plain.toMap();
}

QStringList stringsOf(const QVariant& value)
{
    const QVariant plain = plainValue(value);
    if (plain.userType() == qMetaTypeId<QDBusArgument>()) {
        QStringList strings;
        plain.value<QDBusArgument>() >> strings;
        return strings;
    }
    // A lone string also works: toStringList() makes it a list of one entry.
    return plain.toStringList();
}

QString textOf(const QVariant& value)
{
    const QVariant plain = plainValue(value);
    if (plain.userType() == qMetaTypeId<QDBusObjectPath>())
        return plain.value<QDBusObjectPath>().path();
    return plain.toString();
}

} // namespace

PlayerWatcher::PlayerWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    // The signals are connected before the players are listed, so that one which appears while the
    // list is on its way is not missed. It may then turn up in both, which listPlayers checks for.
    m_bus.connect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), this,
        SLOT(nameOwnerChanged(QString, QString, QString)));
    // One rule for every player: the sender tells which one changed.
    m_bus.connect(QString(), kObjectPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QDBusMessage)));
    m_bus.connect(QString(), kObjectPath, kPlayerInterface, QStringLiteral("Seeked"), this, SLOT(seeked(QDBusMessage)));
    listPlayers();
}

template <typename Handler> void PlayerWatcher::whenAnswered(const QDBusPendingCall& call, Handler handle)
{
    // The call's watcher is a child of this object, which is also the context of the connection,
    // so no handler runs once the PlayerWatcher is gone.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, handle = std::move(handle)] {
        // Deleted later, not at once: the watcher is still emitting its signal, and the handler
        // reads the reply from it.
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
                // Checked a second time because nameOwnerChanged may have added the player since
                // the list arrived. An error here means the name has no owner to follow, for
                // example because the player quit in between.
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
    // When a name passes straight from one connection to another, both owners are set. The player
    // is then removed and added afresh, so that the new one does not inherit the old one's
    // process, track or play time.
    if (!oldOwner.isEmpty())
        removePlayer(name);
    if (!newOwner.isEmpty())
        addPlayer(name, newOwner);
}

void PlayerWatcher::addPlayer(const QString& name, const QString& owner)
{
    // The entry exists before the replies do, so playerOf can already match signals from this
    // owner. Until the replies come, the process is 0 and the metadata counts as unknown.
    m_players[name].owner = owner;
    const QDBusMessage processCall =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetConnectionUnixProcessID"))
        << owner;
    whenAnswered(m_bus.asyncCall(processCall), [this, name, owner](QDBusPendingCallWatcher& answer) {
        const QDBusPendingReply<quint32> processId = answer;
        const auto player = m_players.find(name);
        // The name may have gone or changed hands while the call was under way; comparing the
        // owner keeps an old connection's answer out of the new one's entry.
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
    // m_followed may still hold the erased name, so a new choice is made at once; with no player
    // left, listeners are told an empty track.
    followBestPlayer();
}

PlayerWatcher::Player* PlayerWatcher::playerOf(const QString& sender, QString* name)
{
    // The table is keyed by bus name, but a signal carries the unique connection name of its
    // sender, hence the search by owner.
    for (auto& [playerName, player] : m_players) {
        if (player.owner == sender) {
            *name = playerName;
            return &player;
        }
    }
    name->clear();
    return nullptr;
}

void PlayerWatcher::propertiesChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).toString() != kPlayerInterface)
        return;
    QString name;
    if (playerOf(message.service(), &name))
        takeProperties(name, mapOf(arguments.at(1)));
}

void PlayerWatcher::seeked(const QDBusMessage& message)
{
    QString name;
    if (message.interface() != kPlayerInterface || message.arguments().isEmpty() || !playerOf(message.service(), &name))
        return;
    notePosition(name, plainValue(message.arguments().at(0)).toLongLong());
}

void PlayerWatcher::takeProperties(const QString& name, const QVariantMap& properties)
{
    Player& player = m_players[name];
    // The status is taken before the metadata, so that a message with both "Playing" and a new
    // track lets beginTrack see a playing player and tell the change at once.
    if (const auto status = properties.find(QStringLiteral("PlaybackStatus")); status != properties.end()) {
        setPlaying(player, textOf(*status) == QLatin1String("Playing"));
        followBestPlayer();
        // Tells a change that beginTrack held back. This comes after followBestPlayer, since
        // starting to play can be what makes this player the followed one. The flag is cleared
        // first, so the change is told once.
        if (name == m_followed && player.changeUntold && heard(player)) {
            player.changeUntold = false;
            emit trackChanged(player.track);
        }
        tellCurrentTrack();
    }
    const auto position = properties.find(QStringLiteral("Position"));
    const auto metadata = properties.find(QStringLiteral("Metadata"));
    if (metadata == properties.end()) {
        if (position != properties.end())
            notePosition(name, plainValue(*position).toLongLong());
        return;
    }
    const QVariantMap fields = mapOf(*metadata);
    TrackTags track;
    track.title = textOf(fields.value(QStringLiteral("xesam:title")));
    track.artist = stringsOf(fields.value(QStringLiteral("xesam:artist"))).join(QStringLiteral(", "));
    track.album = textOf(fields.value(QStringLiteral("xesam:album")));
    const QString trackId = textOf(fields.value(QStringLiteral("mpris:trackid")));
    const bool known = player.metadataKnown;
    // The first metadata describes a track that may be well under way, so it does not count as a
    // change. After that a new title is enough even under the same id, as with a radio stream; a
    // new artist or album alone only reaches currentTrackChanged.
    const bool newTrack = known && (trackId != player.trackId || track.title != player.track.title);
    player.metadataKnown = true;
    player.trackId = trackId;
    player.track = track;
    if (!known) {
        // Play time is counted from the first metadata, because how long the track ran before that
        // is unknown.
        player.playedBeforeMs = 0;
        if (player.playing)
            player.playingFor.start();
    }
    // The new tags are already stored, so trackChanged carries them, and for a followed player
    // that is heard it goes out before currentTrackChanged.
    if (newTrack)
        beginTrack(name, player);
    tellCurrentTrack();
    // The same track told again: perhaps it begins again.
    if (known && !newTrack) {
        if (position != properties.end())
            notePosition(name, plainValue(*position).toLongLong());
        else
            askPosition(name);
    }
}

void PlayerWatcher::setPlaying(Player& player, bool playing)
{
    // A repeated status must not restart the timer, which would lose the time played since the
    // last start.
    if (playing == player.playing)
        return;
    if (playing) {
        player.playingFor.start();
    } else {
        // Read while `playing` is still true and the timer still valid. With 3000 ms stored and
        // 2000 ms running, 5000 ms is kept for the next start; in the other order the 2000 ms
        // would be lost.
        player.playedBeforeMs = playedMs(player);
        player.playingFor.invalidate();
    }
    player.playing = playing;
}

qint64 PlayerWatcher::playedMs(const Player& player)
{
    return player.playedBeforeMs + (player.playing && player.playingFor.isValid() ? player.playingFor.elapsed() : 0);
}

void PlayerWatcher::notePosition(const QString& name, qint64 positionUs)
{
    const auto player = m_players.find(name);
    if (player == m_players.end() || !player->second.metadataKnown)
        return;
    // The position is in microseconds, the play time in milliseconds. At 400000 us, or 400 ms, the
    // track must have played for more than 1400 ms to count as begun again. A track that has just
    // begun and reports 200 ms after 300 ms of play does not pass. beginTrack sets the play time
    // to 0, so a second report right after a replay does not count as another.
    if (positionUs >= 0 && positionUs < kNearStartUs && playedMs(player->second) > positionUs / 1000 + kReplayMarginMs)
        beginTrack(name, player->second);
}

void PlayerWatcher::askPosition(const QString& name)
{
    const auto asked = m_players.find(name);
    if (asked == m_players.end())
        return;
    const QString owner = asked->second.owner;
    const QString trackId = asked->second.trackId;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(name, kObjectPath, kPropertiesInterface, QStringLiteral("Get"))
        << kPlayerInterface << QStringLiteral("Position");
    whenAnswered(m_bus.asyncCall(call), [this, name, owner, trackId](QDBusPendingCallWatcher& answer) {
        const QDBusPendingReply<QDBusVariant> position = answer;
        const auto player = m_players.find(name);
        // The track id must also be the one asked about: a position near the start that belongs to
        // an earlier track would say nothing about the present one.
        if (position.isError() || player == m_players.end() || player->second.owner != owner ||
            player->second.trackId != trackId)
            return;
        notePosition(name, position.value().variant().toLongLong());
    });
}

void PlayerWatcher::beginTrack(const QString& name, Player& player)
{
    player.playedBeforeMs = 0;
    if (player.playing)
        player.playingFor.start();
    // The play clock is reset for every player, but only the followed one's change is told or
    // remembered.
    if (name != m_followed)
        return;
    // Several changes during a pause leave one flag, and what is told later is the track stored by
    // then.
    player.changeUntold = !heard(player);
    if (!player.changeUntold)
        emit trackChanged(player.track);
}

bool PlayerWatcher::heard(const Player& player) const
{
    // A process of 0 means unknown and must not match, whatever the recorded set holds. A recorded
    // player counts as heard even while paused.
    return player.playing || (player.processId != 0 && m_recordedProcesses.contains(player.processId));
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
        // The map is sorted by bus name, so of several recorded players the first by name is
        // taken, whether it plays or not.
        if (player.processId != 0 && m_recordedProcesses.contains(player.processId)) {
            best = name;
            break;
        }
    }
    if (best.isEmpty()) {
        // The one followed stays while it plays, or while no other does.
        const auto followed = m_players.find(m_followed);
        if (followed != m_players.end() && followed->second.playing)
            best = m_followed;
        for (auto it = m_players.begin(); best.isEmpty() && it != m_players.end(); ++it) {
            if (it->second.playing)
                best = it->first;
        }
        if (best.isEmpty() && followed != m_players.end())
            best = m_followed;
    }
    m_followed = best;
    // Needed even when the choice is the same, since a change of status or of the recorded set can
    // alter what heard() answers for it.
    tellCurrentTrack();
}

void PlayerWatcher::tellCurrentTrack()
{
    const TrackTags track = currentTrack();
    if (track == m_toldTrack)
        return;
    // Stored before the signal, so that a slot which leads back here finds the track already told.
    m_toldTrack = track;
    emit currentTrackChanged(track);
}

TrackTags PlayerWatcher::currentTrack() const
{
    const auto followed = m_players.find(m_followed);
    return followed == m_players.end() || !heard(followed->second) ? TrackTags() : followed->second.track;
}

quint32 PlayerWatcher::followedProcessId() const
{
    const auto followed = m_players.find(m_followed);
    return followed == m_players.end() ? 0 : followed->second.processId;
}

} // namespace aurevant
