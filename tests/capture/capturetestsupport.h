#pragma once

// What the capture tests against real sound servers share: serving the UI thread's events while
// waiting, and a source wired to a recording controller that writes WAV files.
#include "base/clock.h"
#include "capture/pulsesource.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <string>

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

// A source wired to a recording controller that writes WAV files into a temporary folder, as the
// main window wires them.
struct Recorder {
    explicit Recorder(const std::string& server) : source(messages, server), controller(config, view, messages, clock)
    {
        config.codec = 2;
        config.autoName = false;
        config.outputFolder = folder.path();
        controller.setCaptureState(&source);
        controller.setRecordingFormat(makePcmFormat(static_cast<std::uint32_t>(source.sampleRate()), 2));
        source.setBlockTarget([this](const void* data, int size) {
            ++blocks;
            deliveredBytes += size;
            largestBlock = std::max(largestBlock, size);
            if (beforeBlock)
                beforeBlock();
            controller.processBlock(data, size);
            if (std::max(controller.peakLeft(), controller.peakRight()) > 1000)
                ++loudBlocks;
        });
        source.setAudioLostHandler([this](const AudioLoss& loss) { controller.audioLost(loss); });
    }

    bool open()
    {
        return source.selectDevice(source.defaultAdapter(), source.defaultEndpoint(), controller.recordingFormat());
    }

    QString start()
    {
        const QString path = folder.filePath(QStringLiteral("take.wav"));
        view.saveAnswers.push_back(path);
        controller.start();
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
        const std::int64_t target =
            deliveredBytes + std::int64_t{controller.recordingFormat().avgBytesPerSec} * ms / 1000;
        return pumpUntil([&] { return deliveredBytes >= target; });
    }

    bool stop()
    {
        controller.stop();
        return pumpUntil([&] { return !view.finished.isEmpty(); });
    }

    QTemporaryDir folder;
    Config config;
    FakeRecordingView view;
    RecordedMessages messages;
    SystemClock clock;
    PulseSource source;
    RecordingController controller;
    int blocks = 0;
    std::int64_t deliveredBytes = 0;
    int loudBlocks = 0;
    int largestBlock = 0;
    // Runs on the user-interface thread before each block is recorded.
    std::function<void()> beforeBlock;
};

} // namespace aurevant
