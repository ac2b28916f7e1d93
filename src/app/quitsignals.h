#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace aurevant {

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the user-interface thread, so that the
// program closes the way its window closes. One instance per process; user-interface thread.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    static void handle(int signalNumber);
    void readPending();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace aurevant
