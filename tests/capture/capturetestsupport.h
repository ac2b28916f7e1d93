#pragma once

// What the capture tests against real sound servers share: serving the UI thread's events while
// waiting, and a source wired to a recording controller that writes WAV files.
#include "audio/ringreader.h"
#include "base/clock.h"
#include "capture/pulsesource.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "support/heldwriter.h"
#include "writers/wavwriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace aurevant {

constexpr int kHangGuardMs = 20000;

// Serves the UI thread's events (the hand-overs among them) until `done` or the hang guard.
inline bool pumpUntil(const std::function<bool()>& done, int guardMs = kHangGuardMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

inline void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    pumpUntil([&] { return timer.elapsed() >= ms; });
}

// Reads a source's ring on this thread, where the recorder reads it on its own: at each wake-up
// of the capture (seen while this thread serves its events) it hands what the ring holds to
// `handler`, in blocks of up to the capture's batch (just over a tenth of a second of `format`),
// gaps as silence.
class RingDrain {
public:
    RingDrain(PulseSource& source, const WaveFormat& format, RingReader::BlockHandler handler)
        : m_source(source), m_handler(std::move(handler)),
          m_blockBytes(static_cast<int>(
              (std::uint64_t{format.avgBytesPerSec} / 10 * 51 / 50) / format.blockAlign * format.blockAlign)),
          m_notifier(source.wakeUp()->fd(), QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { read(); });
    }

    // Hands over what the ring holds now.
    void read()
    {
        m_source.wakeUp()->acknowledge();
        if (!m_reader && m_source.ring()) {
            m_ring = m_source.ring();
            m_reader = std::make_unique<RingReader>(*m_ring, kMaxPcmBlockBytes);
        }
        if (m_reader)
            m_reader->drain(m_blockBytes, m_handler, [](const AudioRing::Gap&) {});
    }

private:
    PulseSource& m_source;
    RingReader::BlockHandler m_handler;
    int m_blockBytes;
    std::shared_ptr<AudioRing> m_ring;
    std::unique_ptr<RingReader> m_reader;
    QSocketNotifier m_notifier;
};

// A source wired to a recording controller that writes WAV files into a temporary folder, as the
// application wires them: the recorder reads the source's ring on its own thread. This thread
// watches the ring to count the capture's batches.
struct Recorder {
    explicit Recorder(const std::string& server) : source(messages, server), controller(config, view, messages, clock)
    {
        config.codec = 2;
        config.autoName = false;
        config.outputFolder = folder.path();
        controller.setCaptureState(&source);
        controller.setRecordingFormat(makePcmFormat(static_cast<std::uint32_t>(source.sampleRate()), 2));
        controller.setWriterFactory([this](int, const QString& path, const WriterContext& context) {
            // The next write can be made to stall, as on a slow disk: the recorder's thread, the
            // ring's reader, waits in it.
            return std::make_unique<HeldWavWriter>(path, context, [this] {
                if (const int ms = stallNextWriteMs.exchange(0))
                    QThread::msleep(static_cast<unsigned long>(ms));
            });
        });
        // Each batch the capture writes into the ring, seen between two of this thread's events.
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [this] { watchRing(); });
        watch.start();
    }

    bool open()
    {
        return source.selectDevice(source.defaultAdapter(), source.defaultEndpoint(), controller.recordingFormat());
    }

    QString start()
    {
        attach();
        const QString path = folder.filePath(QStringLiteral("take.wav"));
        view.saveAnswers.push_back(path);
        controller.start();
        controller.waitForRecorder();
        return path;
    }

    // Once the capture delivers (a sink that just woke takes a moment).
    QString startOnceDelivering()
    {
        pumpUntil([&] { return blocks >= 3; });
        return start();
    }

    // Serves events until the capture has delivered `ms` more of audio: the audio's time, which a
    // busy machine does not shorten as it does the clock's.
    bool waitForAudio(int ms)
    {
        const std::int64_t target = written() + std::int64_t{controller.recordingFormat().avgBytesPerSec} * ms / 1000;
        return pumpUntil([&] { return written() >= target; });
    }

    bool stop()
    {
        controller.stop();
        return pumpUntil([&] { return !view.finished.isEmpty(); });
    }

    // The recorder reads the ring the source made at its first open (or its wait for a server).
    void attach()
    {
        if (attached || !source.ring())
            return;
        controller.attachCapture(source.ring(), source.wakeUp(), source.tracks());
        attached = true;
    }

    std::int64_t written() const
    {
        return source.ring() ? static_cast<std::int64_t>(source.ring()->writtenBytes()) : 0;
    }

    void watchRing()
    {
        const std::int64_t now = written();
        if (now == seenBytes)
            return;
        ++blocks;
        const int size = static_cast<int>(now - seenBytes);
        largestBlock = std::max(largestBlock, size);
        blockSizes.push_back(size);
        seenBytes = now;
        if (std::max(controller.peakLeft(), controller.peakRight()) > 1000)
            ++loudBlocks;
        if (beforeBlock)
            beforeBlock();
    }

    QTemporaryDir folder;
    Config config;
    FakeRecordingView view;
    RecordedMessages messages;
    SystemClock clock;
    PulseSource source;
    RecordingController controller;
    bool attached = false;
    // The recorder's next write into the file waits this long.
    std::atomic<int> stallNextWriteMs{0};
    std::int64_t seenBytes = 0;
    int blocks = 0;
    int loudBlocks = 0;
    int largestBlock = 0;
    // Two batches written between two looks count as one; the median is what the capture writes.
    std::vector<int> blockSizes;
    int typicalBlock() const
    {
        std::vector<int> sizes = blockSizes;
        if (sizes.empty())
            return 0;
        std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
        return sizes[sizes.size() / 2];
    }
    // Runs on the user-interface thread when the capture has written another batch.
    std::function<void()> beforeBlock;
    QTimer watch;
};

} // namespace aurevant
