#include "scheduler/scheduletimer.h"

#include "base/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace aurevant {

namespace {

constexpr int kExitWaitMs = 5000;
constexpr qint64 kStartPassingCheckMs = 3600 * 1000;

const QString& timerName()
{
    static const QString name = kScheduledStartName + QStringLiteral(".timer");
    return name;
}

const QString& serviceName()
{
    static const QString name = kScheduledStartName + QStringLiteral(".service");
    return name;
}

bool isControl(QChar letter)
{
    return letter.unicode() < 0x20 || letter.unicode() == 0x7f;
}

// Inside double quotes of a unit file: specifiers (%), variables ($) and C escapes (\) are
// expanded there.
QString systemdArgument(const QString& text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar letter : text) {
        if (letter == QLatin1Char('\\') || letter == QLatin1Char('"'))
            quoted += QLatin1Char('\\') + letter;
        else if (letter == QLatin1Char('%') || letter == QLatin1Char('$'))
            quoted += QString(2, letter);
        else if (isControl(letter))
            quoted += QStringLiteral("\\x%1").arg(letter.unicode(), 2, 16, QLatin1Char('0'));
        else
            quoted += letter;
    }
    return quoted + QLatin1Char('"');
}

bool writeText(const QString& path, const QString& text, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
        return true;
    *error = QCoreApplication::translate("aurevant::ScheduleTimer", "%1 cannot be written: %2")
                 .arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
}

bool sameFile(const QString& a, const QString& b)
{
    const QString first = QFileInfo(a).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(b).canonicalFilePath();
}

} // namespace

QString timerCalendar(const QDateTime& eventStart)
{
    QDateTime at = eventStart.addSecs(-kScheduledStartLeadSeconds);
    at = at.addMSecs(-at.time().msec());
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
}

QString timerUnitText(const QDateTime& eventStart)
{
    return QStringLiteral(
        "# Written by Aurevant, and rewritten or removed as its schedule changes: starts Aurevant a\n"
        "# minute before its next scheduled recording, at %1 local time. Persistent: a start missed\n"
        "# while nobody was logged in comes at login, and Aurevant records what is left of the event.\n"
        "[Unit]\n"
        "Description=Start Aurevant for its next scheduled recording\n"
        "\n"
        "[Timer]\n"
        "OnCalendar=%2\n"
        "Persistent=true\n"
        "AccuracySec=1s\n"
        "Unit=%3\n"
        "\n"
        "[Install]\n"
        "WantedBy=timers.target\n")
        .arg(eventStart.toString(QStringLiteral("ddd yyyy-MM-dd HH:mm:ss")), timerCalendar(eventStart), serviceName());
}

QString serviceUnitText(const QString& programPath)
{
    return QStringLiteral(
        "# Written by Aurevant with its timer: starts Aurevant hidden, in the tray, for its scheduled\n"
        "# recordings. A start while Aurevant runs hands over to it and ends.\n"
        "[Unit]\n"
        "Description=Aurevant, started for its scheduled recordings\n"
        "After=graphical-session.target\n"
        "StartLimitIntervalSec=10min\n"
        "StartLimitBurst=10\n"
        "\n"
        "[Service]\n"
        "Type=exec\n"
        "ExecStart=%1\n"
        "# At login the timer may come before the desktop has told systemd its display.\n"
        "Restart=on-failure\n"
        "RestartSec=30s\n"
        "# What Aurevant opens (the help in a browser, a folder) outlives it.\n"
        "KillMode=process\n")
        .arg(execStartLine(programPath));
}

QString autostartEntryText(const QString& programPath)
{
    return QStringLiteral(
        "# Written by Aurevant, and removed when no scheduled recording is ahead: this desktop has no\n"
        "# systemd for its user, so Aurevant starts hidden at login to record its schedule.\n"
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Aurevant\n"
        "Comment=Starts Aurevant hidden, in the tray, for its scheduled recordings\n"
        "Exec=%1\n"
        "Icon=" AUREVANT_APP_ID "\n"
        "Terminal=false\n"
        "NoDisplay=true\n")
        .arg(desktopExecLine(programPath));
}

QString execStartLine(const QString& programPath)
{
    // systemd runs no executable whose name holds quotes, backslashes or control characters.
    const bool runnable = std::none_of(programPath.cbegin(), programPath.cend(), [](QChar letter) {
        return letter == QLatin1Char('"') || letter == QLatin1Char('\'') || letter == QLatin1Char('\\') ||
            isControl(letter);
    });
    if (runnable) {
        QString path = programPath;
        return QLatin1Char('"') + path.replace(QLatin1Char('%'), QStringLiteral("%%")) + QStringLiteral("\" ") +
            kScheduledOption;
    }
    return QStringLiteral("/bin/sh -c \"exec \\\"$$0\\\" %1\" ").arg(kScheduledOption) + systemdArgument(programPath);
}

QString desktopExecLine(const QString& programPath)
{
    // The argument is quoted first, then the whole value is escaped as a string value.
    QString argument = QStringLiteral("\"");
    for (const QChar letter : programPath) {
        if (letter == QLatin1Char('"') || letter == QLatin1Char('`') || letter == QLatin1Char('$') ||
            letter == QLatin1Char('\\'))
            argument += QLatin1Char('\\');
        argument += letter == QLatin1Char('%') ? QStringLiteral("%%") : QString(letter);
    }
    argument += QStringLiteral("\" ") + kScheduledOption;
    QString value;
    for (const QChar letter : argument) {
        if (letter == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (letter == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (letter == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (letter == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += letter;
    }
    return value;
}

ScheduleTimerPlaces ScheduleTimerPlaces::ofThisSession()
{
    ScheduleTimerPlaces places;
    places.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    places.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    places.systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    places.programPath = QCoreApplication::applicationFilePath();
    return places;
}

QString ScheduleTimerPlaces::timerFile() const
{
    return configHome + QStringLiteral("/systemd/user/") + timerName();
}

QString ScheduleTimerPlaces::serviceFile() const
{
    return configHome + QStringLiteral("/systemd/user/") + serviceName();
}

QString ScheduleTimerPlaces::autostartFile() const
{
    return configHome + QStringLiteral("/autostart/") + kScheduledStartName + QStringLiteral(".desktop");
}

bool ScheduleTimerPlaces::userSystemdRuns() const
{
    return !systemctl.isEmpty() && !runtimeDir.isEmpty() && QFileInfo(runtimeDir + QStringLiteral("/systemd")).isDir();
}

ScheduleTimer::ScheduleTimer(ScheduleTimerPlaces places, const Clock& clock, QObject* parent)
    : QObject(parent), m_places(std::move(places)), m_clock(clock)
{
    m_startPassing.setSingleShot(true);
    connect(&m_startPassing, &QTimer::timeout, this, [this] {
        if (m_state.mechanism != StartMechanism::None && m_clock.now() > m_state.eventStart)
            emit startPassed();
        else
            watchStartPassing();
    });
}

ScheduleTimer::~ScheduleTimer()
{
    // The window is gone by now; a few calls of systemctl more hold nobody up.
    while (m_running) {
        if (!m_running->waitForFinished(kExitWaitMs)) {
            m_running->kill();
            m_running->waitForFinished(kExitWaitMs);
            break;
        }
    }
}

void ScheduleTimer::keepInStep(const std::optional<QDateTime>& eventStart)
{
    // What is still to be asked was for an older schedule.
    ++m_generation;
    m_queue.clear();
    if (!eventStart) {
        removeAutostart();
        removeTimer();
        setState({});
    } else if (m_places.userSystemdRuns() && !m_systemdReadsElsewhere) {
        setUpTimer(*eventStart);
    } else {
        removeTimer();
        setUpAutostart(*eventStart,
            m_systemdReadsElsewhere
                ? tr("your systemd does not read %1").arg(QFileInfo(m_places.timerFile()).absolutePath())
                : QString());
    }
    watchStartPassing();
    if (!busy())
        emit settled();
}

void ScheduleTimer::watchStartPassing()
{
    if (m_state.mechanism == StartMechanism::None) {
        m_startPassing.stop();
        return;
    }
    const qint64 untilPassed = m_clock.now().msecsTo(m_state.eventStart) + 1000;
    m_startPassing.start(static_cast<int>(std::clamp<qint64>(untilPassed, 1000, kStartPassingCheckMs)));
}

void ScheduleTimer::setUpTimer(const QDateTime& eventStart)
{
    const QString timer = timerUnitText(eventStart);
    QString error;
    if (!writeText(m_places.serviceFile(), serviceUnitText(m_places.programPath), &error) ||
        !writeText(m_places.timerFile(), timer, &error)) {
        removeTimer();
        setUpAutostart(eventStart, error);
        return;
    }
    removeAutostart();
    setState({StartMechanism::SystemdTimer, eventStart, {}});
    if (timer == m_timerTaken)
        return;
    systemctl({QStringLiteral("daemon-reload")}, [this, timer, eventStart](bool reloaded, const QByteArray&) {
        if (!reloaded)
            return;
        // A manager that finds the timer elsewhere, or not at all, does not read our folder: it
        // would start another timer of this name, or none.
        systemctl(
            {QStringLiteral("show"), QStringLiteral("--property=FragmentPath"), QStringLiteral("--value"), timerName()},
            [this, timer, eventStart](bool, const QByteArray& output) {
                if (!sameFile(QString::fromLocal8Bit(output.trimmed()), m_places.timerFile())) {
                    m_systemdReadsElsewhere = true;
                    removeTimerFiles();
                    setUpAutostart(eventStart,
                        tr("your systemd does not read %1").arg(QFileInfo(m_places.timerFile()).absolutePath()));
                    return;
                }
                systemctl({QStringLiteral("enable"), timerName()}, [this, timer](bool enabled, const QByteArray&) {
                    if (!enabled)
                        return;
                    // A restart sets a timer that runs already to its new time.
                    systemctl({QStringLiteral("restart"), timerName()}, [this, timer](bool started, const QByteArray&) {
                        if (started)
                            m_timerTaken = timer;
                    });
                });
            });
    });
}

void ScheduleTimer::setUpAutostart(const QDateTime& eventStart, const QString& problem)
{
    QString error;
    writeText(m_places.autostartFile(), autostartEntryText(m_places.programPath), &error);
    setState({StartMechanism::Autostart, eventStart, error.isEmpty() ? problem : error});
}

void ScheduleTimer::removeTimer()
{
    m_timerTaken.clear();
    if (!QFileInfo::exists(m_places.timerFile()) && !QFileInfo::exists(m_places.serviceFile()))
        return;
    if (!m_places.userSystemdRuns()) {
        removeTimerFiles();
        return;
    }
    systemctl(
        {QStringLiteral("show"), QStringLiteral("--property=FragmentPath"), QStringLiteral("--value"), timerName()},
        [this](bool, const QByteArray& output) {
            // Another timer of this name is not ours to stop.
            if (!sameFile(QString::fromLocal8Bit(output.trimmed()), m_places.timerFile())) {
                removeTimerFiles();
                return;
            }
            systemctl(
                {QStringLiteral("disable"), QStringLiteral("--now"), timerName()}, [this](bool, const QByteArray&) {
                    removeTimerFiles();
                    systemctl({QStringLiteral("daemon-reload")});
                });
        });
}

void ScheduleTimer::removeTimerFiles()
{
    const QString timer = m_places.timerFile();
    const QFileInfo wanted(QFileInfo(timer).absolutePath() + QStringLiteral("/timers.target.wants/") + timerName());
    if (wanted.isSymLink() && wanted.symLinkTarget() == QFileInfo(timer).absoluteFilePath())
        QFile::remove(wanted.filePath());
    QFile::remove(timer);
    QFile::remove(m_places.serviceFile());
}

void ScheduleTimer::removeAutostart()
{
    if (QFileInfo::exists(m_places.autostartFile()))
        QFile::remove(m_places.autostartFile());
}

void ScheduleTimer::systemctl(const QStringList& arguments, std::function<void(bool, const QByteArray&)> then)
{
    m_queue.push_back({QStringList{QStringLiteral("--user")} + arguments, std::move(then), m_generation});
    startNextCall();
}

void ScheduleTimer::startNextCall()
{
    if (m_running || m_queue.empty())
        return;
    m_runningCall = std::move(m_queue.front());
    m_queue.pop_front();
    m_running = new QProcess(this);
    const auto finish = [this](bool started) {
        QProcess* process = std::exchange(m_running, nullptr);
        const bool succeeded = started && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        const QByteArray output = started ? process->readAllStandardOutput() : QByteArray();
        QString detail = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        if (detail.isEmpty())
            detail = started ? tr("exit status %1").arg(process->exitCode()) : process->errorString();
        process->deleteLater();
        Call call = std::move(m_runningCall);
        if (call.generation == m_generation) {
            if (!succeeded)
                fail(tr("systemctl %1 failed: %2").arg(call.arguments.join(QLatin1Char(' ')), detail));
            if (call.then)
                call.then(succeeded, output);
        }
        startNextCall();
        if (!busy())
            emit settled();
    };
    connect(m_running, &QProcess::finished, this, [finish] { finish(true); });
    connect(m_running, &QProcess::errorOccurred, this, [this, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && m_running)
            finish(false);
    });
    m_running->start(m_places.systemctl, m_runningCall.arguments);
}

void ScheduleTimer::setState(const State& state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void ScheduleTimer::fail(const QString& problem)
{
    State failed = m_state;
    failed.problem = problem;
    setState(failed);
}

} // namespace aurevant
