/*
 * Runs a StreamTake on its own thread and passes its signals on. Calls go to the take as queued
 * invocations, so they run in its event loop in the order they were made. The take's `stopped`
 * ends that loop, and the end of the thread deletes the take.
 */
#include "stream/streamrecorder.h"

namespace aurevant {

StreamRecorder::StreamRecorder(StreamSettings settings, QObject* parent)
    : QObject(parent), m_take(new StreamTake(std::move(settings)))
{
    m_thread.setObjectName(QStringLiteral("stream"));
    // The take is created without a parent because Qt does not move an object that has one.
    m_take->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_take, &QObject::deleteLater);
    connect(m_take, &StreamTake::formatKnown, this, &StreamRecorder::formatKnown);
    connect(m_take, &StreamTake::fileOpened, this, &StreamRecorder::fileOpened);
    connect(m_take, &StreamTake::fileFinished, this, &StreamRecorder::fileFinished);
    connect(m_take, &StreamTake::fileGrew, this, &StreamRecorder::fileGrew);
    connect(m_take, &StreamTake::fileRenamed, this, &StreamRecorder::fileRenamed);
    connect(m_take, &StreamTake::titleChanged, this, &StreamRecorder::titleChanged);
    connect(m_take, &StreamTake::stationLost, this, &StreamRecorder::stationLost);
    connect(m_take, &StreamTake::stationBack, this, &StreamRecorder::stationBack);
    connect(m_take, &StreamTake::failed, this, &StreamRecorder::failed);
    connect(m_take, &StreamTake::stopped, this, &StreamRecorder::stopped);
    // The thread ends with the take, from the take's own thread.
    connect(m_take, &StreamTake::stopped, &m_thread, &QThread::quit, Qt::DirectConnection);
}

StreamRecorder::~StreamRecorder()
{
    // A running take gets a queued stop, and the wait lasts until its `stopped` has ended the
    // loop. A thread never started emits no `finished`, so the take is deleted by hand; after a
    // finished one deleteLater has seen to it.
    if (m_thread.isRunning()) {
        QMetaObject::invokeMethod(m_take, &StreamTake::stop, Qt::QueuedConnection);
        m_thread.wait();
    } else if (!m_thread.isFinished()) {
        delete m_take;
    }
}

void StreamRecorder::start()
{
    // A recorder serves for one take: once its thread has finished, the take is gone and cannot be
    // started again.
    if (m_thread.isRunning() || m_thread.isFinished())
        return;
    m_thread.start();
    QMetaObject::invokeMethod(m_take, &StreamTake::start, Qt::QueuedConnection);
}

void StreamRecorder::stop()
{
    if (m_thread.isRunning())
        QMetaObject::invokeMethod(m_take, &StreamTake::stop, Qt::QueuedConnection);
}

} // namespace aurevant
