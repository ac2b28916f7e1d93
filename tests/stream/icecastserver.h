#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

#include <memory>
#include <vector>

// A private icecast2 on a free loopback port with its configuration in a folder of its own, and
// ffmpeg sources that stream a tone to its mounts. Runs as root too: it then changes to nobody.
class IcecastServer {
public:
    IcecastServer();
    ~IcecastServer();

    // Starts the server (again on the same port after stop()); false when it does not answer.
    bool start();
    void stop();
    // Streams a tone to a mount ("/x.mp3": MP3 at 128 kb/s, "/x.ogg": Vorbis, "/x.opus": Opus)
    // and waits until listeners get it.
    bool startSource(const QString& mount);
    // Sets a mount's title through the admin interface.
    bool setTitle(const QString& mount, const QString& title);

    quint16 port() const { return m_port; }
    QString url(const QString& mount) const;
    QString folder() const { return m_dir.path(); }
    // The server's own log of errors, for a test that failed.
    QString errorLog() const;

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_server;
    std::vector<std::unique_ptr<QProcess>> m_sources;
};

// A free TCP port on loopback, as the system hands one out.
quint16 freeLoopbackPort();
// Fetches an address with curl; the body, or empty.
QByteArray fetch(const QString& url, const QStringList& extraArguments = {});
// What a stream sends in its first `ms` milliseconds, with curl.
QByteArray sample(const QString& url, int ms);
// Waits, serving the event loop, until `done` holds or `timeoutMs` passed; whether it holds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);
