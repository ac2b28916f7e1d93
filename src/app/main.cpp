#include "app/application.h"
#include "app/busclient.h"
#include "app/busservice.h"
#include "app/commandline.h"
#include "app/darktheme.h"
#include "app/quitsignals.h"
#include "app/remotecontrol.h"
#include "app/singleinstance.h"
#include "app/sourcecommands.h"
#include "app/translation.h"
#include "base/clock.h"
#include "capture/pulsedevices.h"
#include "pulse/pulseconnection.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QSessionManager>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace aurevant;

namespace {

// On a Wayland session the X11 compatibility server, where there is one, lets the shaped window
// place itself, snap and take global hotkeys.
void preferX11()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// The meter redraws a small part of a small window 50 times a second. Through shared memory each
// redraw waits for the X server's completion event, which wakes two threads every frame; sending
// the few kilobytes over the connection costs less.
void preferPlainImageTransfer()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

QString text(const Translation& translation, const char* english)
{
    return translation.translate("main", english);
}

// Prints what the running instance answered; the exit status for it. The answer itself stays
// English: scripts read it.
int reportAnswer(const InstanceAnswer& answer, const Translation& translation)
{
    switch (answer.outcome) {
    case InstanceAnswer::Outcome::Answered:
        std::fputs(qPrintable(answer.text), answer.accepted ? stdout : stderr);
        return answer.accepted ? 0 : 1;
    case InstanceAnswer::Outcome::NotRunning:
        std::fprintf(
            stderr, "%s\n", qPrintable(text(translation, QT_TRANSLATE_NOOP("main", "Aurevant is not running."))));
        return 1;
    case InstanceAnswer::Outcome::NoAnswer:
        std::fprintf(stderr, "%s\n",
            qPrintable(text(translation, QT_TRANSLATE_NOOP("main", "Aurevant is running but does not answer."))));
        return 1;
    case InstanceAnswer::Outcome::OtherUser:
        std::fprintf(stderr, "%s\n",
            qPrintable(text(translation,
                QT_TRANSLATE_NOOP("main", "The Aurevant socket belongs to another user; nothing was sent."))));
        return 1;
    }
    return 1;
}

// A command for the running instance: over the session bus, or without one through the socket.
InstanceAnswer askRunningInstance(const QByteArray& request, QString* error)
{
    // A connection of its own, closed before the program may start and take the session bus.
    const QString connectionName = QStringLiteral("aurevant-command");
    std::optional<InstanceAnswer> answer;
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        if (bus.isConnected())
            answer = askInstanceOverBus(bus, request, SingleInstance::kAnswerLimitMs);
    }
    QDBusConnection::disconnectFromBus(connectionName);
    if (answer)
        return *answer;
    const QString socket = SingleInstance::socketPath(QStringLiteral("Aurevant"), error);
    if (socket.isEmpty())
        return {InstanceAnswer::Outcome::NoAnswer, false, {}};
    return sendInstanceRequest(socket, request, SingleInstance::kAnswerLimitMs);
}

// How long a command that starts the program waits for it to serve: it may wait for the sound
// server or show a message at its start.
constexpr int kStartWaitMs = 60000;
constexpr int kStartPollMs = 100;

// The program, started as a process of its own: in a session of its own, away from the terminal
// and with none of this process's standard files, so that neither a closed terminal nor a script
// that reads what this command prints waits for it or ends it. Its process id; 0 when it could not
// be started.
pid_t startDetachedProgram()
{
    QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* arguments[] = {program.data(), nullptr};
    pid_t child = 0;
    const int failed = posix_spawn(&child, program.constData(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : 0;
}

// What became of a command that had to start the program first.
struct StartedAnswer {
    enum class Outcome { Asked, NotStarted, EndedAtStart, NoAnswer } outcome = Outcome::NotStarted;
    InstanceAnswer answer;
};

// Starts the program, waits until it answers as a running instance does (a start over the bus
// waits there until the program serves; the socket answers "still starting" until then), and asks
// it then: answered once the recording runs, as a running instance answers.
StartedAnswer startInstanceAndAsk(const QByteArray& request, QString* error)
{
    using Outcome = StartedAnswer::Outcome;
    const pid_t child = startDetachedProgram();
    if (child == 0)
        return {Outcome::NotStarted, {}};
    const QDeadlineTimer deadline(kStartWaitMs);
    for (;;) {
        const InstanceAnswer status = askRunningInstance(QByteArrayLiteral("status"), error);
        if (!error->isEmpty() || status.outcome == InstanceAnswer::Outcome::OtherUser)
            return {Outcome::Asked, status};
        if (status.outcome == InstanceAnswer::Outcome::Answered && status.accepted)
            return {Outcome::Asked, askRunningInstance(request, error)};
        // Ended: a start that failed, or one that found another instance first and handed over;
        // that one answers the next question.
        int childStatus = 0;
        if (::waitpid(child, &childStatus, WNOHANG) == child) {
            if (!(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0))
                return {Outcome::EndedAtStart, {}};
        }
        if (deadline.hasExpired())
            return {Outcome::NoAnswer, {}};
        QThread::msleep(kStartPollMs);
    }
}

// --list-sources: what the sound server offers now.
int listSources(const Translation& translation)
{
    try {
        std::fputs(qPrintable(sourceOptionLines(listSourceOptions(std::string()))), stdout);
        return 0;
    } catch (const PulseError& error) {
        std::fprintf(stderr, "%s\n",
            qPrintable(
                text(translation, QT_TRANSLATE_NOOP("main", "No sound server answers (PulseAudio or PipeWire): %1"))
                    .arg(QString::fromLocal8Bit(error.what()))));
        return 1;
    }
}

// --source: a device the server does not have is refused here, before anything is sent or started.
// Without a server nothing can be checked; the program then falls back to the default device.
std::optional<int> refuseUnknownSource(const SourceChoice& choice, const Translation& translation)
{
    QString reason;
    try {
        reason = unknownSourceReason(choice, listSourceOptions(std::string()), &translation);
    } catch (const PulseError&) {
        return std::nullopt;
    }
    if (reason.isEmpty())
        return std::nullopt;
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("Aurevant"));
    QApplication::setApplicationVersion(QStringLiteral(AUREVANT_VERSION));
    Translation translation;
    // Before the display is opened: --help and --version work without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = readCommandLine(arguments, &translation);
    if (commandLine.exitStatus)
        return *commandLine.exitStatus;
    if (commandLine.listSources)
        return listSources(translation);
    if (commandLine.source) {
        if (const std::optional<int> refused = refuseUnknownSource(*commandLine.source, translation))
            return *refused;
    }
    // A command for the running instance needs no display either. --record starts the program
    // when none runs, and returns once it records, as with a running one.
    QByteArray request = commandLine.request.toUtf8();
    if (commandLine.source)
        request += ' ' + sourceSpec(*commandLine.source).toUtf8();
    if (!request.isEmpty()) {
        QCoreApplication commandOnly(argc, argv);
        translation.install();
        QString error;
        InstanceAnswer answer = askRunningInstance(request, &error);
        if (error.isEmpty() && answer.outcome == InstanceAnswer::Outcome::NotRunning &&
            commandLine.request == QLatin1String("record")) {
            const StartedAnswer started = startInstanceAndAsk(request, &error);
            answer = started.answer;
            const char* problem = nullptr;
            switch (started.outcome) {
            case StartedAnswer::Outcome::Asked:
                break;
            case StartedAnswer::Outcome::NotStarted:
                problem = QT_TRANSLATE_NOOP("main", "Aurevant could not be started.");
                break;
            case StartedAnswer::Outcome::EndedAtStart:
                problem =
                    QT_TRANSLATE_NOOP("main", "Aurevant ended while it started; start it without --record to see why.");
                break;
            case StartedAnswer::Outcome::NoAnswer:
                problem = QT_TRANSLATE_NOOP("main", "Aurevant was started but does not answer.");
                break;
            }
            if (problem && error.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(text(translation, problem)));
                std::fflush(nullptr);
                std::_Exit(1);
            }
        }
        if (!error.isEmpty()) {
            std::fprintf(stderr, "Aurevant: %s\n", qPrintable(error));
            return 2;
        }
        const int status = reportAnswer(answer, translation);
        std::fflush(nullptr);
        // Without the teardown at exit: Qt's bus thread may still take the bus's last messages
        // while the types it reads them with are unregistered, which prints warnings. A command
        // has nothing else to finish.
        std::_Exit(status);
    }

    preferX11();
    preferPlainImageTransfer();
    QApplication qtApplication(argc, argv);
    translation.install();
    // The launcher entry's name: the desktop shows its icon and name for the window and the tray.
    QGuiApplication::setDesktopFileName(QStringLiteral(AUREVANT_APP_ID));
    applyDarkTheme();
    // The window hides to the tray and message boxes may be the only window for a moment; the
    // program ends when its main window closes.
    QApplication::setQuitOnLastWindowClosed(false);

    // A start for the schedule leaves a running instance alone, its window where it is: that one
    // records the schedule itself.
    if (commandLine.scheduled && QDBusConnection::sessionBus().isConnected() &&
        QDBusConnection::sessionBus().interface()->isServiceRegistered(kBusName))
        return 0;
    // Before anything is read or opened: a second start only brings the first one forward. The
    // session bus's name decides who is first; without a bus, the single-instance socket does.
    BusService bus(QDBusConnection::sessionBus());
    std::optional<SingleInstance> instance;
    QString error;
    switch (bus.claim(&error)) {
    case BusService::Claim::Claimed:
        break;
    case BusService::Claim::AlreadyRunning:
        return 0;
    case BusService::Claim::Failed:
        std::fprintf(stderr, "Aurevant: %s\n",
            qPrintable(
                QCoreApplication::translate("main", "%1; the command line reaches this instance through its socket.")
                    .arg(error)));
        instance.emplace();
        // A start for the schedule only asks the running one how it is.
        const QByteArray handOver = commandLine.scheduled ? QByteArrayLiteral("status") : SingleInstance::kShowRequest;
        switch (instance->claim(&error, handOver)) {
        case SingleInstance::Claim::Claimed:
            break;
        case SingleInstance::Claim::AlreadyRunning:
            return 0;
        case SingleInstance::Claim::Failed:
            const QString message = QCoreApplication::translate("main", "Aurevant cannot start: %1").arg(error);
            std::fprintf(stderr, "%s\n", qPrintable(message));
            QMessageBox::critical(nullptr, QStringLiteral("Aurevant"), message);
            return 2;
        }
        break;
    }

    SystemClock clock;
    Application application(clock);
    QObject::connect(&bus, &BusService::showRequested, &application, &Application::bringToFront);
    QObject::connect(&application, &Application::alarmRaised, &bus, &BusService::tellAlarm);
    if (instance)
        QObject::connect(&*instance, &SingleInstance::activationRequested, &application, &Application::bringToFront);
    // Before the first message box of the start-up, so that a quit signal ends a start too.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &application, &Application::closeWithoutQuestion);
    QObject::connect(&qtApplication, &QGuiApplication::commitDataRequest, &application, &Application::commitData);
    if (!application.start())
        return application.quitRequested() ? 0 : 1;

    application.showAtStart(commandLine.scheduled);
    RemoteControl remoteControl(application);
    if (instance) {
        instance->setRequestHandler(
            [&remoteControl](const QByteArray& line, const auto& reply) { remoteControl.handle(line, reply); });
    } else {
        bus.serve(remoteControl);
    }
    return QApplication::exec();
}
