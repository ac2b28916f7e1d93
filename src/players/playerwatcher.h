#pragma once

#include "base/tracktags.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <map>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace aurevant {

// Follows the media players on a session bus (MPRIS, org.mpris.MediaPlayer2.*) and tells what
// the recorded one plays: the player of the recorded application's process when there is one,
// else the one that plays. Every call to the bus is asynchronous, so nothing here ever waits on
// a player. Lives in the user-interface thread.
class PlayerWatcher : public QObject {
    Q_OBJECT

public:
    explicit PlayerWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    // The processes whose sound is recorded (one application's streams); empty when the program
    // records a device. Their player comes before one that plays.
    void setRecordedProcesses(const QSet<quint32>& processIds);
    // What the followed player plays; empty while none is followed or it tells nothing.
    TrackTags currentTrack() const;

signals:
    // The followed player went on to another track (its track id or its title changed).
    void trackChanged(const TrackTags& track);
    // What the followed player plays changed in any way, or another player is followed now.
    void currentTrackChanged(const TrackTags& track);

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void propertiesChanged(const QDBusMessage& message);

private:
    struct Player {
        QString owner; // the unique connection name, the sender of its signals
        quint32 processId = 0;
        bool playing = false;
        bool metadataKnown = false;
        QString trackId;
        TrackTags track;
    };

    void listPlayers();
    void addPlayer(const QString& name, const QString& owner);
    void removePlayer(const QString& name);
    // Takes what the properties say, all of them or the changed ones.
    void takeProperties(const QString& name, const QVariantMap& properties);
    void followBestPlayer();
    // Runs `handle` with the reply of an asynchronous call once it arrives.
    template <typename Handler> void whenAnswered(const QDBusPendingCall& call, Handler handle);

    QDBusConnection m_bus;
    std::map<QString, Player> m_players; // by the player's bus name
    QString m_followed; // bus name; empty for none
    QSet<quint32> m_recordedProcesses;
};

} // namespace aurevant
