/*
 * Runs a private sound server as child processes and drives it through command-line tools such as
 * pactl. The constructor builds one environment around a temporary folder, and servers and tools
 * alike get it, so that they meet at the sockets in that folder. start() has to succeed before
 * sinks, inputs, default devices or players are asked for. A tool can succeed before its change
 * shows, so adding a device or choosing a default also polls the server's own listings. Failed
 * launches and tool runs leave their reason in m_error, and stop() or the destructor ends the
 * server processes.
 */
#include "soundserver.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <QElapsedTimer>

#include <sys/stat.h>

#include <functional>

namespace aurevant {

namespace {

// An upper bound, not a delay: waitUntil returns as soon as its check holds.
constexpr int kStartTimeoutMs = 15000;

// Must list the speakers in the same order as channelMap: a PipeWire sink is created with these
// names, while play() labels its samples with the other ones. For 6 channels both put the rear
// pair before the centre and end with the LFE.
QString pipewirePositions(int channels)
{
    switch (channels) {
    case 1:
        return QStringLiteral("[MONO]");
    case 6:
        return QStringLiteral("[FL FR RL RR FC LFE]");
    default:
        return QStringLiteral("[FL FR]");
    }
}

} // namespace

SoundServer::SoundServer(Kind kind) : m_kind(kind), m_runtime(QStringLiteral("/tmp/aurevant-sound-XXXXXX"))
{
    // The XDG rules want a runtime folder that only its owner can enter.
    chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // The servers keep their cookie and state under HOME; a private one keeps tests apart.
    m_environment.insert(QStringLiteral("HOME"), m_runtime.path());
    // Points pactl and pacat at this server's socket instead of the user's own server.
    m_environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(address()));
    // The same path that start() hands to dbus-daemon, so the children stay off the user's session
    // bus. The PulseAudio kind starts no daemon, and nothing listens there.
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + m_runtime.path() + QStringLiteral("/bus"));
    m_environment.remove(QStringLiteral("DISPLAY"));
}

// The folder is removed by m_runtime's destructor, which runs after this body, so the processes
// end while their files still exist.
SoundServer::~SoundServer()
{
    stop();
}

// Counts other than 1 and 6 get the stereo map, which fits 2 channels only.
QString SoundServer::channelMap(int channels)
{
    switch (channels) {
    case 1:
        return QStringLiteral("mono");
    case 6:
        return QStringLiteral("front-left,front-right,rear-left,rear-right,front-center,lfe");
    default:
        return QStringLiteral("front-left,front-right");
    }
}

// Both kinds put their PulseAudio socket at this place under XDG_RUNTIME_DIR. The folder stays the
// same for the object's life, so the address holds across a restart.
std::string SoundServer::address() const
{
    return "unix:" + m_runtime.path().toStdString() + "/pulse/native";
}

// Starts a long-running process and keeps it in m_processes, whose order stop() later reverses.
// The returned pointer stays valid until stop() clears the list: growing the vector moves the
// unique_ptrs, not the processes. A program that does not start within 5 s gives null and is not
// kept.
QProcess* SoundServer::launch(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(m_environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A file rather than a pipe: a pipe is drained only while Qt handles the process's events, and
    // a chatty server could block on a full one. Starting the program again overwrites its log.
    process->setStandardOutputFile(m_runtime.filePath(program + QStringLiteral(".log")));
    process->start(program, arguments);
    if (!process->waitForStarted(5000)) {
        m_error = program + QStringLiteral(": ") + process->errorString();
        return nullptr;
    }
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

QString SoundServer::sinkState(const QString& name)
{
    QString sinks;
    if (!runTool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")},
            &sinks))
        return {};
    // The short listing has tab-separated fields: index, name, driver, sample format, state. A
    // line such as "0, music, module-null-sink.c, s16le 2ch 48000Hz, IDLE" gives IDLE. The size
    // check also passes over the empty piece after the last newline.
    for (const QString& line : sinks.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 5 && fields[1] == name)
            return fields[4].trimmed();
    }
    return {};
}

int SoundServer::streamCount()
{
    int count = 0;
    // pactl lists recording and playing streams separately. If either listing fails the result is
    // -1, not half a count.
    for (const char* kind : {"source-outputs", "sink-inputs"}) {
        QString streams;
        if (!runTool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QLatin1String(kind)},
                &streams))
            return -1;
        // One line is one stream. Without skipping empty parts, two lines would count as 3 because
        // of the final newline, and no streams as 1.
        count += static_cast<int>(streams.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }
    return count;
}

// The first argument is the module's name, the rest its settings, one per item. The index that
// pactl prints is dropped, which is why unloadModule goes by name.
bool SoundServer::loadModule(const QStringList& arguments)
{
    return runTool(QStringLiteral("pactl"), QStringList{QStringLiteral("load-module")} + arguments);
}

bool SoundServer::unloadModule(const QString& name)
{
    return runTool(QStringLiteral("pactl"), {QStringLiteral("unload-module"), name});
}

// Blocks the calling thread until the tool ends. The channels are merged so that a failure message
// holds what the tool wrote to stderr; on success `output` would contain such text too.
bool SoundServer::runTool(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Fails on a timeout, a crash or a non-zero exit code. waitForFinished is also false when the
    // program could not be started, and then nothing follows the colon in m_error. A tool still
    // running after 10 s is killed when `process` goes out of scope.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
            QString::fromLocal8Bit(process.readAll());
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return true;
}

// Calls `ready` at least once, whatever the timeout. The limit is checked only between calls, so a
// slow check can overrun it: with 15000 ms, a runTool begun at 14.9 s may hold on until about 25
// s.
bool SoundServer::waitUntil(const std::function<bool()>& ready, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool SoundServer::start()
{
    if (!m_runtime.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (m_kind == Kind::PulseAudio) {
        // --daemonize=no keeps the server our own child, within reach of stop() and kill(). With
        // -n it skips its default script, so no modules for real hardware are loaded and the
        // socket module has to be named here. The idle time of -1 keeps it alive while no client
        // is connected.
        if (!launch(QStringLiteral("pulseaudio"),
                {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                    QStringLiteral("--load=module-native-protocol-unix")}))
            return false;
    } else {
        // A server killed before leaves its sockets behind: the wait for pipewire-0 below would
        // then end at once, and WirePlumber, started before PipeWire listens, would give up.
        for (const char* stale :
            {"bus", "pipewire-0", "pipewire-0.lock", "pipewire-0-manager", "pipewire-0-manager.lock"})
            QFile::remove(m_runtime.filePath(QLatin1String(stale)));
        // The bus comes first, then PipeWire, since the programs started after them connect to
        // them. --nofork keeps the daemon our child, and the || stops at the first launch that
        // fails.
        if (!launch(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--address=unix:path=") + m_runtime.path() + QStringLiteral("/bus")}) ||
            !launch(QStringLiteral("pipewire"), {}))
            return false;
        // launch() only tells that the process runs; the socket file is the sign that PipeWire has
        // come far enough for its clients.
        waitUntil([this] { return QFile::exists(m_runtime.filePath(QStringLiteral("pipewire-0"))); }, kStartTimeoutMs);
        if (!launch(QStringLiteral("wireplumber"), {}) || !launch(QStringLiteral("pipewire-pulse"), {}))
            return false;
    }
    // pactl fails while the server is still coming up, and each attempt overwrites m_error. The
    // last reason goes into the final message. After a success m_error may still hold an early
    // attempt's text, so only the return value counts.
    QString lastError;
    const bool ready = waitUntil(
        [&] {
            if (runTool(QStringLiteral("pactl"), {QStringLiteral("info")}))
                return true;
            lastError = m_error;
            return false;
        },
        kStartTimeoutMs);
    if (!ready)
        m_error = QStringLiteral("server did not answer: ") + lastError;
    return ready;
}

// On PipeWire a rate other than 48000 is forced on the whole graph, so it also affects sinks added
// earlier.
bool SoundServer::addSink(const QString& name, const QString& description, int rate, int channels)
{
    if (m_kind == Kind::PulseAudio) {
        if (!runTool(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                    QStringLiteral("rate=%1").arg(rate), QStringLiteral("channels=%1").arg(channels),
                    QStringLiteral("channel_map=") + channelMap(channels),
                    QStringLiteral("sink_properties=device.description=") + description}))
            return false;
    } else {
        // object.linger keeps the node alive after pw-cli, which created it, has exited. Name and
        // description are filled in by one call, so a "%1" inside one is not replaced by the
        // other; the later calls fill %3, %4 and %5 in turn.
        const QString properties =
            QStringLiteral("{ factory.name=support.null-audio-sink node.name=%1 node.description=%2 "
                           "media.class=Audio/Sink object.linger=true audio.channels=%3 audio.position=%4 "
                           "audio.rate=%5 }")
                .arg(name, description)
                .arg(channels)
                .arg(pipewirePositions(channels))
                .arg(rate);
        if (!runTool(QStringLiteral("pw-cli"), {QStringLiteral("create-node"), QStringLiteral("adapter"), properties}))
            return false;
        // The graph runs at one clock rate; a sink at another rate would be resampled twice.
        if (rate != 48000 &&
            !runTool(QStringLiteral("pw-metadata"),
                {QStringLiteral("-n"), QStringLiteral("settings"), QStringLiteral("0"),
                    QStringLiteral("clock.force-rate"), QString::number(rate)}))
            return false;
    }
    // The tabs on both sides match the whole name field, so "music" is not found in "music2".
    const bool listed = waitUntil(
        [&] {
            QString sinks;
            return runTool(QStringLiteral("pactl"),
                       {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}, &sinks) &&
                sinks.contains(QLatin1Char('\t') + name + QLatin1Char('\t'));
        },
        kStartTimeoutMs);
    if (!listed)
        return false;
    // Comes after the wait because pactl names the default sink, and the server has to know that
    // name.
    if (!m_hasSink) {
        m_hasSink = true;
        return setDefaultSink(name);
    }
    return true;
}

bool SoundServer::moveStreams(const QString& streamName, const QString& sink)
{
    QString streams;
    if (!runTool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")}, &streams))
        return false;
    // Compared with a whole trimmed line, quotes included, so "tone" does not match "tone2".
    const QString nameLine = QStringLiteral("media.name = \"%1\"").arg(streamName);
    QString index;
    // A block's heading precedes its properties, so `index` belongs to the name line that follows:
    // "Sink Input #42" loses its first 12 characters and leaves 42. Every matching stream is
    // moved, and finding none still returns true.
    for (const QString& line : streams.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Sink Input #")))
            index = line.mid(12).trimmed();
        else if (line.trimmed() == nameLine &&
            !runTool(QStringLiteral("pactl"), {QStringLiteral("move-sink-input"), index, sink}))
            return false;
    }
    return true;
}

bool SoundServer::setDefaultSink(const QString& name)
{
    return setDefault(QStringLiteral("set-default-sink"), QStringLiteral("Default Sink: "), name);
}

bool SoundServer::setDefaultSource(const QString& name)
{
    return setDefault(QStringLiteral("set-default-source"), QStringLiteral("Default Source: "), name);
}

bool SoundServer::setDefault(const QString& command, const QString& infoLine, const QString& name)
{
    // PipeWire refuses ("Not supported") until its session manager has published its metadata,
    // which after a restart can take a moment on a busy machine.
    if (!waitUntil([&] { return runTool(QStringLiteral("pactl"), {command, name}); }, kStartTimeoutMs))
        return false;
    // The newline ends the name: without it "music" would pass while the default is "music2". This
    // wait has its own timeout, on top of the one above.
    return waitUntil(
        [&] {
            QString info;
            return runTool(QStringLiteral("pactl"), {QStringLiteral("info")}, &info) &&
                info.contains(infoLine + name + QLatin1Char('\n'));
        },
        kStartTimeoutMs);
}

bool SoundServer::addRemappedInput(const QString& name, const QString& description, const QString& master)
{
    // Mapping the mono channel to the master's front-left takes that channel alone instead of a
    // mix of both.
    if (!loadModule({QStringLiteral("module-remap-source"), QStringLiteral("source_name=") + name,
            QStringLiteral("master=") + master, QStringLiteral("channels=1"),
            QStringLiteral("master_channel_map=front-left"), QStringLiteral("channel_map=mono"),
            QStringLiteral("source_properties=device.description=") + description}))
        return false;
    return waitUntil(
        [&] {
            QString sources;
            return runTool(QStringLiteral("pactl"),
                       {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}, &sources) &&
                sources.contains(QLatin1Char('\t') + name + QLatin1Char('\t'));
        },
        kStartTimeoutMs);
}

// The caller owns the player: it is not in m_processes, so stop() and kill() leave it running.
std::unique_ptr<QProcess> SoundServer::play(
    const QString& rawFile, const QString& sink, int rate, int channels, const QString& applicationName)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(m_environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(rawFile);
    // Raw samples carry no header, so format, rate and channels must be given and must fit the
    // file. The stream name is what moveStreams looks for; "/tmp/tone.left.raw" becomes
    // "tone.left".
    QStringList arguments{QStringLiteral("--playback"), QStringLiteral("--device=") + sink,
        QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate),
        QStringLiteral("--channels=%1").arg(channels), QStringLiteral("--channel-map=") + channelMap(channels),
        QStringLiteral("--raw"), QStringLiteral("--stream-name=") + QFileInfo(rawFile).completeBaseName(),
        // PipeWire 0.3's pulse server lets a long-buffered stream underrun now and then
        // (silence in what the sink plays); a moderate buffer keeps it fed.
        QStringLiteral("--latency-msec=200")};
    if (!applicationName.isEmpty())
        arguments << QStringLiteral("--client-name=") + applicationName;
    process->start(QStringLiteral("pacat"), arguments);
    process->waitForStarted(5000);
    return process;
}

// All are killed before any is waited for, so that none has time to shut down in order after
// another's end. The finished processes stay in the list, and their files stay in the folder,
// until stop() and start() deal with them.
void SoundServer::kill()
{
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
        (*it)->kill();
    for (auto& process : m_processes)
        process->waitForFinished(5000);
}

// Goes backwards so that clients end before what they depend on: pipewire-pulse and WirePlumber,
// then PipeWire, then the bus. Each gets 3 s to leave by itself before it is killed.
void SoundServer::stop()
{
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
        QProcess& process = **it;
        if (process.state() == QProcess::NotRunning)
            continue;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    // Makes every pointer that launch() returned invalid, and lets start() begin with an empty
    // list.
    m_processes.clear();
}

} // namespace aurevant
