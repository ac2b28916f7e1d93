#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace aurevant {

// A private PulseAudio or PipeWire (with its pulse server) for one test: started in a temporary
// runtime folder, with null sinks added on request, stopped with the test. Lives in the test thread.
class SoundServer {
public:
    enum class Kind { PulseAudio, PipeWire };

    explicit SoundServer(Kind kind);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts the server and waits until it answers; false (see error()) when it does not.
    bool start();
    // Adds a null sink; the first one added becomes the default.
    bool addSink(const QString& name, const QString& description, int rate, int channels);
    bool setDefaultSink(const QString& name);
    bool setDefaultSource(const QString& name);
    // An input of the server's own making that takes one channel of another source (a sink's
    // monitor), so that tests have inputs that hear what they play.
    bool addRemappedInput(const QString& name, const QString& description, const QString& master);
    // Moves the playback streams named `streamName` (see play) to the sink: the servers move the
    // streams of the old default output to the new one.
    bool moveStreams(const QString& streamName, const QString& sink);
    // Ends every process of the server at once, as a crash would.
    void kill();
    void stop();

    // The sink's state as the server reports it ("RUNNING", "IDLE", "SUSPENDED"), empty if unknown.
    QString sinkState(const QString& name);
    // How many streams the server's clients have open, recording and playing; -1 if unknown.
    int streamCount();
    // Loads a module into the running server; false (see error()) when it cannot.
    bool loadModule(const QStringList& arguments);
    // Unloads every module of that name, and what it made goes with it.
    bool unloadModule(const QString& name);

    // The address libpulse clients take.
    std::string address() const;
    QString error() const { return m_error; }
    // pacat playing raw 16-bit little-endian samples from a file into the sink; running when
    // returned. Its stream is named after the file, without folder and extension.
    // applicationName: the client's name, which its stream's application.name takes.
    std::unique_ptr<QProcess> play(const QString& rawFile, const QString& sink, int rate, int channels,
        const QString& applicationName = QString());

    static const char* name(Kind kind) { return kind == Kind::PulseAudio ? "PulseAudio" : "PipeWire"; }
    static QString channelMap(int channels);

private:
    QProcess* launch(const QString& program, const QStringList& arguments);
    // Runs a client tool to its end; false and error() set when it fails.
    bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr);
    // pactl's `command` with `name`, then waits until `pactl info` shows `infoLine` with it.
    bool setDefault(const QString& command, const QString& infoLine, const QString& name);
    bool waitUntil(const std::function<bool()>& ready, int timeoutMs);

    Kind m_kind;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QString m_error;
    bool m_hasSink = false;
};

// Names the kind in test names and messages.
inline void PrintTo(SoundServer::Kind kind, std::ostream* out)
{
    *out << SoundServer::name(kind);
}

} // namespace aurevant
