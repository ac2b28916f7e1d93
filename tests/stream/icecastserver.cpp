/*
 * Runs a private icecast2 and its ffmpeg sources as child processes for the stream tests, next to
 * free helpers for ports, waiting and curl requests. The constructor picks a port and writes the
 * configuration, start() launches the server and polls its status page, and startSource() then
 * adds a mount, so it has to come after start(). Port and folder last as long as the object:
 * stop() followed by start() brings the same address back, but without its sources.
 */
#include "icecastserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>
#include <QUrl>

#include <unistd.h>

namespace {

constexpr auto kSourcePassword = "sourcepass";
constexpr auto kAdminPassword = "adminpass";

} // namespace

quint16 freeLoopbackPort()
{
    QTcpServer server;
    // Port 0 lets the system choose. The number is read while the socket is still open; leaving
    // the scope then releases the port for the process that is to listen on it.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so it gets one try even with a timeout of 0. A
    // condition that blocks, as one calling fetch() does, can stretch the wait past timeoutMs.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QByteArray fetch(const QString& url, const QStringList& extraArguments)
{
    QProcess curl;
    // With -f an HTTP error gives a failing exit code, so its error page is not taken for a body.
    // The limit of 5 s set by -m ends curl before the wait of 10 s below does.
    curl.start(QStringLiteral("curl"),
        QStringList{QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-m"), QStringLiteral("5")} +
            extraArguments + QStringList{url});
    curl.waitForFinished(10000);
    return curl.exitCode() == 0 ? curl.readAllStandardOutput() : QByteArray();
}

QByteArray sample(const QString& url, int ms)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-m"), QString::number(ms / 1000.0), url});
    curl.waitForFinished(ms + 5000);
    // The exit code is not looked at: on an endless stream curl ends by its time limit, which it
    // reports as an error, and what came until then is the result.
    return curl.readAllStandardOutput();
}

IcecastServer::IcecastServer() : m_port(freeLoopbackPort())
{
    QDir(m_dir.path()).mkpath(QStringLiteral("log"));
    // Started as root, icecast2 changes to nobody, who must write its logs.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/log"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
            QFileDevice::WriteOther | QFileDevice::ExeOther);
    // A temporary folder is open to its owner alone; nobody must be able to pass through it to
    // reach the log folder.
    QFile::setPermissions(m_dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
            QFileDevice::ExeOther);
    const QString security = ::geteuid() == 0
        ? QStringLiteral("<security><chroot>0</chroot><changeowner><user>nobody</user><group>nogroup</group>"
                         "</changeowner></security>")
        : QStringLiteral("<security><chroot>0</chroot></security>");
    const QString config = QStringLiteral(
        "<icecast><location>test</location><admin>test@localhost</admin>"
        "<limits><clients>50</clients><sources>8</sources><burst-size>0</burst-size>"
        "<source-timeout>10</source-timeout></limits>"
        "<authentication><source-password>%1</source-password><admin-user>admin</admin-user>"
        "<admin-password>%2</admin-password></authentication>"
        "<hostname>127.0.0.1</hostname>"
        "<listen-socket><port>%3</port><bind-address>127.0.0.1</bind-address></listen-socket>"
        "<fileserve>1</fileserve>"
        "<paths><basedir>%4</basedir><logdir>%4/log</logdir><webroot>/usr/share/icecast2/web</webroot>"
        "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
        "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>"
        "%5</icecast>")
                               .arg(QLatin1String(kSourcePassword), QLatin1String(kAdminPassword))
                               .arg(m_port)
                               .arg(m_dir.path(), security);
    QFile file(m_dir.path() + QStringLiteral("/icecast.xml"));
    // The file is flushed and closed when it goes out of scope at the end of the constructor,
    // before start() can hand its path to icecast2.
    file.open(QIODevice::WriteOnly);
    file.write(config.toUtf8());
}

IcecastServer::~IcecastServer()
{
    stop();
}

bool IcecastServer::start()
{
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server->start(QStringLiteral("icecast2"), {QStringLiteral("-c"), m_dir.path() + QStringLiteral("/icecast.xml")});
    if (!m_server->waitForStarted(5000))
        return false;
    // A started process may not listen yet, so the status page is polled until it gives a body.
    return waitUntil([this] { return !fetch(url(QStringLiteral("/status-json.xsl"))).isEmpty(); }, 30000);
}

void IcecastServer::stop()
{
    // Sources go first, then the server gets 5 s to end by itself before it is killed. With
    // nothing running this does nothing, so the destructor may call it after a test did.
    for (auto& source : m_sources) {
        source->kill();
        source->waitForFinished(5000);
    }
    m_sources.clear();
    if (m_server) {
        m_server->terminate();
        if (!m_server->waitForFinished(5000)) {
            m_server->kill();
            m_server->waitForFinished(5000);
        }
        m_server.reset();
    }
}

QString IcecastServer::url(const QString& mount) const
{
    // The mount is filled in last, so percent signs in it, as in the encoded title from
    // setTitle(), are not taken for place markers.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(mount);
}

bool IcecastServer::startSource(const QString& mount)
{
    QStringList codec;
    if (mount.endsWith(QLatin1String(".mp3")))
        codec = {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"),
            QStringLiteral("-content_type"), QStringLiteral("audio/mpeg"), QStringLiteral("-f"), QStringLiteral("mp3")};
    else if (mount.endsWith(QLatin1String(".opus")))
        codec = {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("96k"),
            QStringLiteral("-content_type"), QStringLiteral("audio/ogg"), QStringLiteral("-f"), QStringLiteral("ogg")};
    else
        codec = {QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-q:a"), QStringLiteral("3"),
            QStringLiteral("-content_type"), QStringLiteral("application/ogg"), QStringLiteral("-f"),
            QStringLiteral("ogg")};
    auto source = std::make_unique<QProcess>();
    source->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The tone has no end, and -re makes ffmpeg send it at playing speed, as a live station would.
    source->start(QStringLiteral("ffmpeg"),
        QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=44100,aformat=channel_layouts=stereo")} +
            codec +
            QStringList{QStringLiteral("icecast://source:%1@127.0.0.1:%2%3")
                            .arg(QLatin1String(kSourcePassword))
                            .arg(m_port)
                            .arg(mount)});
    if (!source->waitForStarted(5000))
        return false;
    // Handed over before the wait, so that stop() also ends a source whose mount does not show up
    // in time.
    m_sources.push_back(std::move(source));
    return waitUntil([&] { return fetch(url(QStringLiteral("/status-json.xsl"))).contains(mount.toUtf8()); }, 30000);
}

QString IcecastServer::errorLog() const
{
    QFile file(m_dir.path() + QStringLiteral("/log/error.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000))
                                          : QStringLiteral("(no error log)");
}

bool IcecastServer::setTitle(const QString& mount, const QString& title)
{
    // Encoding keeps a space or "&" in the title from breaking the query. Both values go into one
    // arg() call, so a "%20" in the title is not replaced in turn.
    const QString address = url(QStringLiteral("/admin/metadata?mount=%1&mode=updinfo&song=%2")
                                    .arg(mount, QString::fromUtf8(QUrl::toPercentEncoding(title))));
    return fetch(address, {QStringLiteral("-u"), QStringLiteral("admin:%1").arg(QLatin1String(kAdminPassword))})
        .contains("success");
}
