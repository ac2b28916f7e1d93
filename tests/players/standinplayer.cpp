// A media player for the tests, shaped like a real one: owns org.mpris.MediaPlayer2.<name> on the
// bus given, with the Player interface's PlaybackStatus, Metadata and Position and its Seeked
// signal, and plays through a playback stream of the sound server of PULSE_SERVER that keeps a
// large buffer, so that what it writes is heard well after it is written. It tells each track
// as it writes the track's first samples into the stream, as players do.
//
// Arguments: the bus address, the player's name, the stream's buffer in milliseconds, then the
// steps it plays in order:
//   "trackid|title|artist|album|hz|ms"   a track, played as a tone of its own frequency;
//   the same with "|seeked" after it      the track told by Seeked to its start, as a player that
//                                          plays one track again tells it, rather than by its
//                                          Metadata;
//   "pause|ms"                            paused for that long, writing nothing.
// After the last step it plays silence until it is ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kPieceFrames = kRate / 100;

struct Step {
    bool pause = false;
    bool toldBySeek = false;
    QString id;
    QString title;
    QString artist;
    QString album;
    double hz = 0;
    int ms = 0;
};

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// What the bus sees; written by the audio thread, read by the main thread's property getters.
class Player : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(qlonglong Position READ position)

public:
    Player(QDBusConnection bus, pa_simple* stream) : m_bus(bus), m_stream(stream) { }

    QVariantMap metadata() const
    {
        std::lock_guard lock(m_mutex);
        if (!m_track)
            return {};
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(m_track->id))},
            {QStringLiteral("mpris:length"), qlonglong(m_track->ms) * 1000},
            {QStringLiteral("xesam:title"), m_track->title},
            {QStringLiteral("xesam:artist"), QStringList{m_track->artist}},
            {QStringLiteral("xesam:album"), m_track->album}};
    }
    QString playbackStatus() const
    {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    // What is heard of the track: what was written of it less what the stream still holds.
    qlonglong position() const
    {
        int error = 0;
        const auto queuedUs = static_cast<qlonglong>(pa_simple_get_latency(m_stream, &error));
        return std::max<qlonglong>(m_writtenFrames.load() * 1000000LL / kRate - queuedUs, 0);
    }

    // Audio thread, just before the step's first samples are written.
    void begin(const Step& step)
    {
        m_writtenFrames = 0;
        {
            std::lock_guard lock(m_mutex);
            m_status = step.pause ? QStringLiteral("Paused") : QStringLiteral("Playing");
            if (!step.pause)
                m_track = &step;
        }
        if (step.toldBySeek) {
            QDBusMessage seeked = QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
            seeked << qlonglong(0);
            m_bus.send(seeked);
            return;
        }
        QVariantMap changed{{QStringLiteral("PlaybackStatus"), playbackStatus()}};
        if (!step.pause)
            changed.insert(QStringLiteral("Metadata"), metadata());
        QDBusMessage signal = QDBusMessage::createSignal(
            kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << kPlayerInterface << changed << QStringList();
        m_bus.send(signal);
    }
    void wrote(int frames) { m_writtenFrames += frames; }

private:
    QDBusConnection m_bus;
    pa_simple* m_stream;
    mutable std::mutex m_mutex;
    QString m_status = QStringLiteral("Stopped");
    const Step* m_track = nullptr;
    std::atomic<qlonglong> m_writtenFrames{0};
};

bool parseStep(const QString& described, Step* step)
{
    const QStringList fields = described.split(QLatin1Char('|'));
    if (fields.size() == 2 && fields[0] == QLatin1String("pause")) {
        step->pause = true;
        step->ms = fields[1].toInt();
        return true;
    }
    if (fields.size() < 6 || fields.size() > 7)
        return false;
    *step = {false, fields.size() == 7 && fields[6] == QLatin1String("seeked"), fields[0], fields[1], fields[2],
        fields[3], fields[4].toDouble(), fields[5].toInt()};
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4)
        return 2;
    std::vector<Step> steps;
    for (const QString& described : arguments.mid(4)) {
        Step step;
        if (!parseStep(described, &step))
            return 2;
        steps.push_back(step);
    }
    const QString name = arguments.at(2);
    const int bufferMs = arguments.at(3).toInt();

    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kRate, 2};
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(pa_usec_t(bufferMs) * 1000, &sampleFormat));
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    buffer.minreq = static_cast<std::uint32_t>(-1);
    int error = 0;
    const QByteArray clientName = name.toUtf8();
    pa_simple* stream = pa_simple_new(
        nullptr, clientName.constData(), PA_STREAM_PLAYBACK, nullptr, "music", &sampleFormat, nullptr, &buffer, &error);
    if (!stream) {
        std::fprintf(stderr, "standinplayer: %s\n", pa_strerror(error));
        return 1;
    }

    QDBusConnection bus = QDBusConnection::connectToBus(arguments.at(1), QStringLiteral("player"));
    Player player(bus, stream);
    if (!bus.registerObject(kObjectPath, &player, QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + name)) {
        std::fprintf(stderr, "standinplayer: the bus refused the player\n");
        return 1;
    }

    std::thread audio([&] {
        std::vector<std::int16_t> piece(2 * kPieceFrames);
        double phase = 0;
        for (std::size_t s = 0; s <= steps.size(); ++s) {
            const bool silence = s == steps.size();
            if (!silence)
                player.begin(steps[s]);
            if (!silence && steps[s].pause) {
                std::this_thread::sleep_for(std::chrono::milliseconds(steps[s].ms));
                continue;
            }
            const int pieces = silence ? 1 << 30 : steps[s].ms / 10;
            for (int p = 0; p < pieces; ++p) {
                for (int i = 0; i < kPieceFrames; ++i) {
                    const double value = silence ? 0.0 : 0.3 * std::sin(phase);
                    if (!silence)
                        phase += 2 * std::numbers::pi * steps[s].hz / kRate;
                    piece[2 * i] = piece[2 * i + 1] = static_cast<std::int16_t>(std::lround(32767 * value));
                }
                if (pa_simple_write(stream, piece.data(), piece.size() * 2, &error) < 0)
                    return;
                player.wrote(kPieceFrames);
            }
        }
    });
    audio.detach();
    return application.exec();
}

#include "standinplayer.moc"
