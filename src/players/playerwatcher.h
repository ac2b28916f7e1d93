#pragma once

#include "base/tracktags.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>

#include <map>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace aurevant {

// Follows the media players on a session bus (MPRIS, org.mpris.MediaPlayer2.*) and tells what
// the recorded one plays: the player of the recorded application's process when there is one,
// else the one that plays. A player that is paused or stopped tells nothing unless its process
// is the one recorded: what is recorded then is not its track. Every call to the bus is
// asynchronous, so nothing here ever waits on a player. Lives in the user-interface thread.
class PlayerWatcher : public QObject {
    Q_OBJECT

public:
    explicit PlayerWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    // The processes whose sound is recorded (one application's streams); empty when the program
    // records a device. Their player comes before one that plays.
    void setRecordedProcesses(const QSet<quint32>& processIds);
    // What the followed player plays; empty while none is followed, it tells nothing, or it
    // neither plays nor is the recorded process's player.
    TrackTags currentTrack() const;
    // The process of the followed player, as the bus knows it; 0 while unknown or none is followed.
    quint32 followedProcessId() const;

signals:
    // The followed player went on to another track (its track id or its title changed) or began
    // the same one again from its start, as it wrote the track's first samples; a change while it
    // is paused is told when it plays again.
    void trackChanged(const TrackTags& track);
    // What the followed player plays changed in any way, or another player is followed now.
    void currentTrackChanged(const TrackTags& track);

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void propertiesChanged(const QDBusMessage& message);
    void seeked(const QDBusMessage& message);

private:
    struct Player {
        QString owner; // the unique connection name, the sender of its signals
        quint32 processId = 0;
        bool playing = false;
        bool metadataKnown = false;
        QString trackId;
        TrackTags track;
        // How long the track has played since it began, while the player played.
        qint64 playedBeforeMs = 0;
        QElapsedTimer playingFor;
        // The track changed while nothing of it was heard; told once the player plays.
        bool changeUntold = false;
    };

    void listPlayers();
    void addPlayer(const QString& name, const QString& owner);
    void removePlayer(const QString& name);
    // Takes what the properties say, all of them or the changed ones.
    void takeProperties(const QString& name, const QVariantMap& properties);
    void setPlaying(Player& player, bool playing);
    static qint64 playedMs(const Player& player);
    // The player is at `positionUs` of its track: back at its start after playing it for a while,
    // it plays the track again.
    void notePosition(const QString& name, qint64 positionUs);
    // Asks the player where it is in its track, for notePosition.
    void askPosition(const QString& name);
    // The player begins a track, another or the same one again.
    void beginTrack(const QString& name, Player& player);
    // Whether what the player plays is what is recorded.
    bool heard(const Player& player) const;
    // The player whose sender is `sender`; nullptr and an empty name for none.
    Player* playerOf(const QString& sender, QString* name);
    void followBestPlayer();
    // Tells currentTrackChanged when currentTrack() is no longer what was told last.
    void tellCurrentTrack();
    // Runs `handle` with the reply of an asynchronous call once it arrives.
    template <typename Handler> void whenAnswered(const QDBusPendingCall& call, Handler handle);

    QDBusConnection m_bus;
    std::map<QString, Player> m_players; // by the player's bus name
    QString m_followed; // bus name; empty for none
    QSet<quint32> m_recordedProcesses;
    TrackTags m_toldTrack;
};

} // namespace aurevant
