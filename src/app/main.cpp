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
#include <QMessageBox>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>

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
    // A command for the running instance needs no display either; only --record starts the
    // program when none runs.
    QByteArray request = commandLine.request.toUtf8();
    if (commandLine.source)
        request += ' ' + sourceSpec(*commandLine.source).toUtf8();
    if (!request.isEmpty()) {
        QCoreApplication commandOnly(argc, argv);
        translation.install();
        QString error;
        const InstanceAnswer answer = askRunningInstance(request, &error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "Aurevant: %s\n", qPrintable(error));
            return 2;
        }
        if (answer.outcome != InstanceAnswer::Outcome::NotRunning || commandLine.request != QLatin1String("record")) {
            const int status = reportAnswer(answer, translation);
            std::fflush(nullptr);
            // Without the teardown at exit: Qt's bus thread may still take the bus's last messages
            // while the types it reads them with are unregistered, which prints warnings. A command
            // has nothing else to finish.
            std::_Exit(status);
        }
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
        if (request.isEmpty())
            return 0;
        // Another start took the name first: the command goes to it.
        return reportAnswer(
            askInstanceOverBus(QDBusConnection::sessionBus(), request, SingleInstance::kAnswerLimitMs), translation);
    case BusService::Claim::Failed:
        std::fprintf(stderr, "Aurevant: %s\n",
            qPrintable(
                QCoreApplication::translate("main", "%1; the command line reaches this instance through its socket.")
                    .arg(error)));
        instance.emplace();
        // A start for the schedule only asks the running one how it is.
        const QByteArray handOver = commandLine.scheduled ? QByteArrayLiteral("status") : SingleInstance::kShowRequest;
        switch (instance->claim(&error, request.isEmpty() ? handOver : request)) {
        case SingleInstance::Claim::Claimed:
            break;
        case SingleInstance::Claim::AlreadyRunning:
            return request.isEmpty() ? 0 : reportAnswer(instance->answer(), translation);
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
    if (commandLine.request == QLatin1String("record")) {
        if (commandLine.source)
            application.chooseSource(*commandLine.source);
        application.runButtonCommand(Command::Record);
    }
    return QApplication::exec();
}
