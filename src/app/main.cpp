#include "app/application.h"
#include "app/commandline.h"
#include "app/darktheme.h"
#include "app/quitsignals.h"
#include "app/singleinstance.h"
#include "base/clock.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>

#include <cstdio>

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

} // namespace

int main(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("Aurevant"));
    QApplication::setApplicationVersion(QStringLiteral(AUREVANT_VERSION));
    // Before the display is opened: --help and --version work without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const CommandLine commandLine = readCommandLine(arguments); commandLine.exitStatus)
        return *commandLine.exitStatus;

    preferX11();
    preferPlainImageTransfer();
    QApplication qtApplication(argc, argv);
    applyDarkTheme();
    // The window hides to the tray and message boxes may be the only window for a moment; the
    // program ends when its main window closes.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before anything is read or opened: a second start only brings the first one forward.
    SingleInstance instance;
    QString error;
    switch (instance.claim(&error)) {
    case SingleInstance::Claim::Claimed:
        break;
    case SingleInstance::Claim::AlreadyRunning:
        return 0;
    case SingleInstance::Claim::Failed:
        std::fprintf(stderr, "Aurevant cannot start: %s\n", qPrintable(error));
        QMessageBox::critical(nullptr, QStringLiteral("Aurevant"), QStringLiteral("Aurevant cannot start: ") + error);
        return 2;
    }

    SystemClock clock;
    Application application(clock);
    QObject::connect(&instance, &SingleInstance::activationRequested, &application, &Application::bringToFront);
    // Before the first message box of the start-up, so that a quit signal ends a start too.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &application, &Application::closeWithoutQuestion);
    QObject::connect(&qtApplication, &QGuiApplication::commitDataRequest, &application, &Application::commitData);
    if (!application.start())
        return application.quitRequested() ? 0 : 1;

    application.showAtStart();
    return QApplication::exec();
}
