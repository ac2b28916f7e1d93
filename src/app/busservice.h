#pragma once

#include "app/remotecontrol.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace aurevant {

// The program's name, object and interface on the session bus.
inline const QString kBusName = QStringLiteral("org.velmora.Aurevant");
inline const QString kBusPath = QStringLiteral("/org/velmora/Aurevant");
inline const QString kBusInterface = QStringLiteral("org.velmora.Aurevant1");

// The running program on the session bus: owns the bus name, which keeps it to one instance per
// session, and carries out what callers (a second start, the command line, scripts, shortcut
// daemons) ask for through the remote control. Calls that arrive while the program is still
// starting, as when the bus started it for a call, wait until it serves. Its properties are what
// the remote control's status says, told through org.freedesktop.DBus.Properties.PropertiesChanged
// when the status line, a file or the source changes, and while a file is written once a second
// for its length, size and marks; only what changed is told. The bus only lets the user's own
// processes call. User-interface thread.
class BusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.Aurevant1")
    // Written out so that every argument has its name, the answers' first ones too.
    Q_CLASSINFO("D-Bus Introspection",
        "  <interface name=\"org.velmora.Aurevant1\">\n"
        "    <method name=\"Record\">\n"
        "      <arg name=\"carriedOut\" type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"RecordFrom\">\n"
        "      <arg name=\"source\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"carriedOut\" type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"Pause\">\n"
        "      <arg name=\"carriedOut\" type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"Stop\">\n"
        "      <arg name=\"carriedOut\" type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"Mark\">\n"
        "      <arg name=\"title\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"carriedOut\" type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"SaveLast\">\n"
        "      <arg name=\"seconds\" type=\"i\" direction=\"in\"/>\n"
        "      <arg name=\"carriedOut\" type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"Status\">\n"
        "      <arg name=\"state\" type=\"s\" direction=\"out\"/>\n"
        "      <arg name=\"file\" type=\"s\" direction=\"out\"/>\n"
        "      <arg name=\"lengthSeconds\" type=\"x\" direction=\"out\"/>\n"
        "      <arg name=\"sizeBytes\" type=\"x\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"Show\"/>\n"
        "    <signal name=\"StateChanged\">\n"
        "      <arg name=\"state\" type=\"s\"/>\n"
        "      <arg name=\"file\" type=\"s\"/>\n"
        "    </signal>\n"
        "    <signal name=\"Alarm\">\n"
        "      <arg name=\"kind\" type=\"s\"/>\n"
        "      <arg name=\"text\" type=\"s\"/>\n"
        "    </signal>\n"
        "    <property name=\"State\" type=\"s\" access=\"read\"/>\n"
        "    <property name=\"File\" type=\"s\" access=\"read\"/>\n"
        "    <property name=\"Length\" type=\"x\" access=\"read\"/>\n"
        "    <property name=\"Size\" type=\"x\" access=\"read\"/>\n"
        "    <property name=\"Source\" type=\"s\" access=\"read\"/>\n"
        "    <property name=\"Marks\" type=\"i\" access=\"read\"/>\n"
        "  </interface>\n")
    // As the window shows it; the file being written (empty when none is); its length in seconds
    // and its size in bytes (−1 when none is written); what is recorded; the chapters set in it.
    Q_PROPERTY(QString State READ state)
    Q_PROPERTY(QString File READ file)
    Q_PROPERTY(qlonglong Length READ length)
    Q_PROPERTY(qlonglong Size READ size)
    Q_PROPERTY(QString Source READ source)
    Q_PROPERTY(int Marks READ marks)
public:
    enum class Claim {
        Claimed, // this process owns the name and listens
        AlreadyRunning, // another one owns it and was asked to come forward
        Failed, // no bus, or the bus refused; the reason is in `error`
    };
    // How long a second start waits for the first to take its Show().
    static constexpr int kShowWaitMs = 5000;
    // How often the length and size of a file being written are told at most.
    static constexpr int kLengthIntervalMs = 1000;

    explicit BusService(QDBusConnection bus, QObject* parent = nullptr);

    Claim claim(QString* error);
    // From now on calls are carried out, the ones that waited first, and the properties follow
    // the control's status.
    void serve(RemoteControl& control);

    QString state() const { return current().state; }
    QString file() const { return writtenFile(current()); }
    qlonglong length() const { return current().lengthSeconds; }
    qlonglong size() const { return current().sizeBytes; }
    QString source() const { return current().source; }
    int marks() const { return current().marks; }
    // Tells the take's alarm on the bus as Alarm.
    void tellAlarm(const QString& kind, const QString& text) { emit Alarm(kind, text); }

public slots:
    // What the bus calls. Each command returns whether it was carried out and a text for the user,
    // the same as the command line's --record, --pause, --stop and --mark print.
    Q_SCRIPTABLE bool Record(QString& text);
    // Records from a source given as the command line's --source takes it ("output", "app:NAME", …).
    Q_SCRIPTABLE bool RecordFrom(const QString& source, QString& text);
    Q_SCRIPTABLE bool Pause(QString& text);
    Q_SCRIPTABLE bool Stop(QString& text);
    // A mark in the file being written, titled `title` (numbered when empty).
    Q_SCRIPTABLE bool Mark(const QString& title, QString& text);
    // Saves the last `seconds` the replay buffer kept as a file; answered once it is finished.
    Q_SCRIPTABLE bool SaveLast(int seconds, QString& text);
    // The state; the file being written or else the last one finished; the length in seconds and
    // the size in bytes of the file being written, −1 when none is.
    Q_SCRIPTABLE QString Status(QString& file, qlonglong& lengthSeconds, qlonglong& sizeBytes);
    Q_SCRIPTABLE void Show();

signals:
    // The state changed, or a file was opened (each one, the next part's at a split too): the
    // state with the file being written, or else the last one finished.
    Q_SCRIPTABLE void StateChanged(const QString& state, const QString& file);
    // Something a take nobody watches needs: `kind` is "silence" (nothing heard for the set time),
    // "disk" (the free space will not last), "source" (no audio comes) or "loss" (audio was lost);
    // `text` says what, since when and the file, as the notice does.
    Q_SCRIPTABLE void Alarm(const QString& kind, const QString& text);
    void showRequested();

private:
    using Answer = std::function<void(const QVariantList& arguments)>;
    // Answers the current call later, once `work` has run (with the answer to give) on a turn of
    // the event loop of its own: a command may open a dialog, which must not run inside the
    // bus's dispatch.
    void answerLater(std::function<void(const Answer&)> work);
    RemoteStatus current() const;
    static QString writtenFile(const RemoteStatus& status) { return status.fileWritten() ? status.file : QString(); }
    // Tells the properties that changed since they were told last, and StateChanged when the
    // state did or a file was `opened` (then with that file).
    void tellChanges(const std::optional<QString>& opened = std::nullopt);

    QDBusConnection m_bus;
    RemoteControl* m_control = nullptr;
    std::vector<std::function<void()>> m_waiting;
    RemoteStatus m_told;
    // Runs while a file is written, for its length, size and marks.
    QTimer m_lengthTimer;
};

} // namespace aurevant
