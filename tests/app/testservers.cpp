/*
 * Runs private D-Bus, X and PulseAudio servers as child processes for tests and ends them with
 * their objects. Each constructor blocks until its server proves usable: the bus by printing its
 * address, the other two by answering a client tool started through runTool. Failure throws
 * nothing; the address, display or ready flag stays unset, so callers check running() first.
 */
#include "testservers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

namespace aurevant {

namespace {

// SIGTERM comes first so that a server can remove its sockets and lock files; one that ignores it
// for five seconds is killed.
void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

// The condition is tested before the deadline, so a timeout of 0 still tests it once. Time is
// looked at only between tests: a condition that blocks for 5 s can stretch a 20 s limit to about
// 25 s.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Delivers the events a condition may depend on. This returns at once when none are
        // pending, so the sleep below keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

SessionBus::SessionBus(const QString& serviceFolder, const QProcessEnvironment& environment)
{
    const QString config = m_folder.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The daemon picks the socket's name inside %1, so the address is known only once it is
    // printed. The policy lets any client own any name and reach any other.
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(m_folder.path(), serviceFolder)
                   .toUtf8());
    // Flushes the text to disk before the daemon reads it.
    file.close();
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without forking, the daemon stays the direct child that stop() can end.
    m_process.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (m_process.waitForStarted(5000) && m_process.waitForReadyRead(5000))
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
}

SessionBus::~SessionBus()
{
    stop(m_process);
}

XvfbServer::XvfbServer()
{
    // The server picks a free display number itself and writes it to its standard output. It keeps
    // its state when its last client leaves (-noreset), so the check below and the tools that come
    // and go never make it start over under the program.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-noreset")});
    if (!m_process.waitForStarted(5000))
        return;
    QByteArray number;
    // The number can arrive in pieces, and half of "12\n" would name display 1, so the text is
    // gathered up to the newline. A server that exits ends the wait early.
    waitFor(
        [&] {
            number += m_process.readAllStandardOutput();
            return number.contains('\n') || m_process.state() != QProcess::Running;
        },
        30000);
    if (!number.contains('\n') || m_process.state() != QProcess::Running)
        return;
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    // Only a display that a client can open counts as started.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    // The wait also succeeds when the server dies, hence the second look at its state.
    if (waitFor(
            [&] {
                return m_process.state() != QProcess::Running ||
                    runTool(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, env, 5000) == 0;
            },
            20000) &&
        m_process.state() == QProcess::Running)
        m_display = display;
}

XvfbServer::~XvfbServer()
{
    stop(m_process);
}

PulseServer::PulseServer()
{
    ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
    start();
}

void PulseServer::kill()
{
    m_ready = false;
    m_process.kill();
    // start() needs the old process gone, because QProcess refuses to start while one is running.
    m_process.waitForFinished(5000);
}

bool PulseServer::start()
{
    m_process.setProcessEnvironment(environment());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With -n the default script is skipped, so just the two modules named here are loaded; the
    // idle time of -1 keeps the server up without clients.
    m_process.start(QStringLiteral("pulseaudio"),
        {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
            QStringLiteral("--log-level=error"), QStringLiteral("--load=module-native-protocol-unix"),
            QStringLiteral("--load=module-null-sink sink_name=speakers rate=48000")});
    if (!m_process.waitForStarted(5000))
        return false;
    m_ready = waitFor(
                  [this] {
                      return m_process.state() != QProcess::Running ||
                          runTool(QStringLiteral("pactl"), {QStringLiteral("info")}, environment(), 5000) == 0;
                  },
                  20000) &&
        m_process.state() == QProcess::Running;
    return m_ready;
}

PulseServer::~PulseServer()
{
    stop(m_process);
}

QProcessEnvironment PulseServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_runtime.path() + QStringLiteral("/pulse"));
    env.insert(QStringLiteral("HOME"), m_runtime.path());
    // An inherited PULSE_SERVER would override the runtime path and lead clients to another
    // server.
    env.remove(QStringLiteral("PULSE_SERVER"));
    return env;
}

int runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that cannot start, runs out of time or crashes gives -1; kill() does nothing if it
    // never started.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString toolOutput(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // The result is not checked: a program that fails to start gives an empty string, and one
    // still running after 20 s gives what it has printed so far.
    process.waitForFinished(20000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace aurevant
