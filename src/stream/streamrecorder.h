#pragma once

#include "stream/streamtake.h"

#include <QObject>
#include <QThread>

#include <memory>

namespace aurevant {

// A take of a station on a thread of its own: StreamTake with its event loop, so that no other
// thread waits on the network or the disk. Its signals come queued to the receivers' threads.
// Created, started and stopped in one thread (the window's or the recorder's).
class StreamRecorder : public QObject {
    Q_OBJECT

public:
    explicit StreamRecorder(StreamSettings settings, QObject* parent = nullptr);
    // Stops a take that still runs and waits for its thread, which finishes the file.
    ~StreamRecorder() override;

    void start();
    // Asks the take to stop; `stopped` comes once its file is finished.
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }

signals:
    void formatKnown(aurevant::StreamFormat format);
    void fileOpened(const QString& path);
    void fileFinished(const QString& path, qint64 bytes);
    void fileGrew(qint64 bytes);
    void fileRenamed(const QString& path);
    void titleChanged(const QString& title);
    void stationLost(const QString& text);
    void stationBack(qint64 gapMs);
    void failed(const QString& text);
    void stopped();

private:
    QThread m_thread;
    StreamTake* m_take;
};

} // namespace aurevant
