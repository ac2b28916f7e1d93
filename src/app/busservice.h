#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace aurevant {

class RemoteControl;

// The program's name, object and interface on the session bus.
inline const QString kBusName = QStringLiteral("org.velmora.Aurevant");
inline const QString kBusPath = QStringLiteral("/org/velmora/Aurevant");
inline const QString kBusInterface = QStringLiteral("org.velmora.Aurevant1");

// The running program on the session bus: owns the bus name, which keeps it to one instance per
// session, and carries out what callers (a second start, the command line, scripts, shortcut
// daemons) ask for through the remote control. Calls that arrive while the program is still
// starting, as when the bus started it for a call, wait until it serves. The bus only lets the
// user's own processes call. User-interface thread.
class BusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.Aurevant1")
public:
    enum class Claim {
        Claimed, // this process owns the name and listens
        AlreadyRunning, // another one owns it and was asked to come forward
        Failed, // no bus, or the bus refused; the reason is in `error`
    };
    // How long a second start waits for the first to take its Show().
    static constexpr int kShowWaitMs = 5000;

    explicit BusService(QDBusConnection bus, QObject* parent = nullptr);

    Claim claim(QString* error);
    // From now on calls are carried out, the ones that waited first.
    void serve(RemoteControl& control);
    // Sends StateChanged when the state or the file differs from the last one sent.
    void announceState();

public slots:
    // What the bus calls. Each command returns whether it was carried out and a text for the user,
    // the same as the command line's --record, --pause and --stop print.
    Q_SCRIPTABLE bool Record(QString& text);
    // Records from a source given as the command line's --source takes it ("output", "app:NAME", …).
    Q_SCRIPTABLE bool RecordFrom(const QString& source, QString& text);
    Q_SCRIPTABLE bool Pause(QString& text);
    Q_SCRIPTABLE bool Stop(QString& text);
    // Saves the last `seconds` the replay buffer kept as a file; answered once it is finished.
    Q_SCRIPTABLE bool SaveLast(int seconds, QString& text);
    // The state; the file being written or else the last one finished; the length in seconds and
    // the size in bytes of the file being written, −1 when none is.
    Q_SCRIPTABLE QString Status(QString& file, qlonglong& lengthSeconds, qlonglong& sizeBytes);
    Q_SCRIPTABLE void Show();

signals:
    Q_SCRIPTABLE void StateChanged(const QString& state, const QString& file);
    void showRequested();

private:
    using Answer = std::function<void(const QVariantList& arguments)>;
    // Answers the current call later, once `work` has run (with the answer to give) on a turn of
    // the event loop of its own: a command may open a dialog, which must not run inside the
    // bus's dispatch.
    void answerLater(std::function<void(const Answer&)> work);

    QDBusConnection m_bus;
    RemoteControl* m_control = nullptr;
    std::vector<std::function<void()>> m_waiting;
    QString m_announcedState;
    QString m_announcedFile;
};

} // namespace aurevant
