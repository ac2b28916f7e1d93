#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace aurevant {

// An X server of the test's own (Xvfb on a free display number), stopped with the object.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    bool running() const { return m_process.state() == QProcess::Running && !m_display.isEmpty(); }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// A PulseAudio server of the test's own with one null sink "speakers" at 48000 Hz, in a private
// runtime folder, stopped with the object.
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    bool running() const { return m_process.state() == QProcess::Running && m_ready; }
    // Ends the server at once, as a crash would; its clients lose it.
    void kill();
    // Starts it (again) in the same folder, where its clients find it; false when it does not answer.
    bool start();
    QString runtimeDir() const { return m_runtime.path(); }
    // The environment that reaches this server.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_runtime;
    QProcess m_process;
    bool m_ready = false;
};

// A session bus of the test's own (dbus-daemon), which starts the services of `serviceFolder`
// with `environment`, stopped with the object.
class SessionBus {
public:
    SessionBus(const QString& serviceFolder, const QProcessEnvironment& environment);
    ~SessionBus();
    bool running() const { return m_process.state() == QProcess::Running && !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_address;
};

// Runs a program to its end with the given environment; its exit code, or −1 when it did not run.
int runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
    int timeoutMs = 20000);
// The standard output of a program run to its end.
QString toolOutput(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
// Waits, while Qt keeps running, until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int timeoutMs);

} // namespace aurevant
