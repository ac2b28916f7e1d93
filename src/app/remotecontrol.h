#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace aurevant {

class Application;
class Clock;

// Carries out the requests of the command line (--record, --stop, --pause, --status) that
// another start passes to this instance, through the application's button commands, and words
// the answers. A stop is answered once the file is finished. Lives in the user-interface
// thread; `main` creates one beside the application.
class RemoteControl : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QByteArray& answer)>;
    // How long a stop waits for the file to be finished before it answers anyway.
    static constexpr int kStopWaitMs = 10000;

    RemoteControl(Application& application, const Clock& clock, QObject* parent = nullptr);

    void handle(const QByteArray& request, const Reply& reply);
    // State, file and length, one "Name: value" line each.
    QString statusText() const;

private:
    void answerWhenHandled(const Reply& reply);
    void answerWhenStopped(const Reply& reply, int waitedMs);
    static QByteArray accepted(const QString& text);
    static QByteArray refused(const QString& text);

    Application& m_application;
    const Clock& m_clock;
};

} // namespace aurevant
