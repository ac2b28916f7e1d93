// A media player for the tests: owns org.mpris.MediaPlayer2.standin on the bus given, tells its
// tracks through the MPRIS Player interface and plays each as a tone of its own frequency into
// the sound server of PULSE_SERVER, telling the change of track as its first samples are written.
// Arguments: the bus address, then one "trackid|title|artist|album|hz|ms" per track. After the
// last track it plays silence until it is ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <pulse/simple.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;

struct Track {
    QString id;
    QString title;
    QString artist;
    QString album;
    double hz = 0;
    int ms = 0;
};

// Answers property reads on the bus through its two Q_PROPERTYs, under the interface name given in
// Q_CLASSINFO. It belongs to the main thread: the audio thread reaches it by posted calls, so
// m_current needs no lock.
class Player : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)

public:
    Player(QDBusConnection bus, std::vector<Track> tracks) : m_bus(bus), m_tracks(std::move(tracks)) { }

    QVariantMap metadata() const
    {
        if (m_current < 0)
            return {};
        const Track& track = m_tracks[static_cast<std::size_t>(m_current)];
        // MPRIS wants the track id as a D-Bus object path and the artist as a list of strings.
        // With plain strings the values would travel as another D-Bus type.
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track.id))},
            {QStringLiteral("xesam:title"), track.title}, {QStringLiteral("xesam:artist"), QStringList{track.artist}},
            {QStringLiteral("xesam:album"), track.album}};
    }
    QString playbackStatus() const { return m_current < 0 ? QStringLiteral("Stopped") : QStringLiteral("Playing"); }

    // Main thread.
    void play(int index)
    {
        // Set first, because metadata() and playbackStatus() below read it for the signal.
        m_current = index;
        // Qt does not send PropertiesChanged for exported properties by itself, so the signal is
        // built by hand. Its arguments are the interface, the changed values and the names of
        // invalidated properties, here none.
        QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.mpris.MediaPlayer2.Player")
                << QVariantMap{{QStringLiteral("Metadata"), metadata()},
                       {QStringLiteral("PlaybackStatus"), playbackStatus()}}
                << QStringList();
        m_bus.send(changed);
    }

private:
    QDBusConnection m_bus;
    std::vector<Track> m_tracks;
    int m_current = -1;
};

} // namespace

// Exits with 2 on bad arguments and with 1 when the bus or the sound server refuses; otherwise it
// runs until it is killed.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The program name, the bus address and at least one track.
    if (arguments.size() < 3)
        return 2;
    std::vector<Track> tracks;
    for (const QString& described : arguments.mid(2)) {
        // A "|" inside a title would give more than six fields, and the track would be refused.
        const QStringList fields = described.split(QLatin1Char('|'));
        if (fields.size() != 6)
            return 2;
        tracks.push_back({fields[0], fields[1], fields[2], fields[3], fields[4].toDouble(), fields[5].toInt()});
    }
    QDBusConnection bus = QDBusConnection::connectToBus(arguments.at(1), QStringLiteral("player"));
    Player player(bus, tracks);
    // The object comes before the name, so a client that sees the name appear already finds the
    // properties.
    if (!bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player, QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.standin"))) {
        std::fprintf(stderr, "standinplayer: the bus refused the player\n");
        return 1;
    }

    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kRate, 2};
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    // In bytes: 48000 frames of 4 bytes are 192000 a second, and a 25th of that is 7680.
    buffer.tlength = kRate * 4 / 25; // 40 ms: the change is heard soon after it is told
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    buffer.minreq = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* stream =
        pa_simple_new(nullptr, "standin", PA_STREAM_PLAYBACK, nullptr, "music", &sampleFormat, nullptr, &buffer, &error);
    if (!stream) {
        std::fprintf(stderr, "standinplayer: %d\n", error);
        return 1;
    }
    // pa_simple_write blocks while the server's buffer is full, which paces the tones in real
    // time. The main thread has to stay free to serve the bus.
    std::thread audio([&] {
        // 480 frames, 10 ms, so a track of 2500 ms is 250 pieces.
        constexpr int kPieceFrames = kRate / 100;
        std::vector<std::int16_t> piece(2 * kPieceFrames);
        // Carried on from one track to the next, so the wave does not jump at a change.
        double phase = 0;
        // One round more than there are tracks: the last one is the silence.
        for (std::size_t t = 0; t <= tracks.size(); ++t) {
            const bool silence = t == tracks.size();
            // Called from this thread, the lambda is queued for the main thread. It copies t,
            // which may have moved on before it runs.
            if (!silence)
                QMetaObject::invokeMethod(&player, [&player, t] { player.play(static_cast<int>(t)); });
            const int pieces = silence ? 1 << 30 : tracks[t].ms / 10;
            for (int p = 0; p < pieces; ++p) {
                for (int i = 0; i < kPieceFrames; ++i) {
                    const double value = silence ? 0.0 : 0.3 * std::sin(phase);
                    if (!silence)
                        phase += 2 * std::numbers::pi * tracks[t].hz / kRate;
                    piece[2 * i] = piece[2 * i + 1] = static_cast<std::int16_t>(std::lround(32767 * value));
                }
                // On failure only the sound ends; the event loop goes on answering on the bus.
                if (pa_simple_write(stream, piece.data(), piece.size() * 2, &error) < 0)
                    return;
            }
        }
    });
    audio.detach();
    return application.exec();
}

#include "standinplayer.moc"
