#pragma once

#include "audio/ringreader.h"
#include "recording/takerecorder.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

class QSocketNotifier;

namespace aurevant {

class AudioRing;
class TrackRing;
class WakeUpSignal;

// The thread that records: reads the capture's ring when the capture wakes it, hands each block
// to the TakeRecorder, which it then owns, and runs the commands the window's thread sends. After
// each block and command it publishes the recorder's facts for the window to copy, and calls
// `changed` (on this thread) when more than the levels and lengths changed; it never waits for
// the window's thread (the facts are published only when their lock is free at once, and again
// later otherwise). Created and destroyed on the window's thread; destroying it runs the
// commands already sent, destroys the recorder on its own thread and joins.
class RecorderThread {
public:
    RecorderThread(std::unique_ptr<TakeRecorder> recorder, std::function<void()> changed);
    ~RecorderThread();
    RecorderThread(const RecorderThread&) = delete;
    RecorderThread& operator=(const RecorderThread&) = delete;

    // Window's thread: from now on the recorder reads its blocks from `ring` when `wakeUp` is
    // signalled.
    void attachCapture(std::shared_ptr<AudioRing> ring, std::shared_ptr<WakeUpSignal> wakeUp,
        std::shared_ptr<TrackRing> tracks = nullptr);
    // Window's thread: runs `command` with the recorder on the recorder thread, in the order sent.
    void post(std::function<void(TakeRecorder&)> command);
    // Window's thread: runs `command` between the audio the capture had written when it was sent
    // and what it wrote after, whenever the recorder reads that far: the block there is split.
    // Never before a command sent earlier (it then runs late, once that one has run). Without a
    // capture, as a command.
    void postAtCapturedAudio(std::function<void(TakeRecorder&)> command);
    // Window's thread: as postAtCapturedAudio, at `position` of the ring's stream (a position
    // capturedPosition() gave, moved on by what is heard later than it was captured).
    void postAt(std::uint64_t position, std::function<void(TakeRecorder&)> command);
    // Window's thread: the bytes the capture has written so far; 0 without a capture.
    std::uint64_t capturedPosition() const;
    // Window's thread: waits until every command sent so far has run and what the capture wrote
    // before this call has been handled. For closing and tests.
    void waitUntilIdle();
    // Window's thread: copies the latest published state into `into` and its latest block into
    // `block` (kMaxPcmBlockBytes long); false when nothing new was published since the last copy.
    bool copyState(RecorderFacts& into, std::vector<std::uint8_t>& block);

private:
    void startAndWaitForEventLoop();
    // Window's thread: runs `work` on the recorder thread after everything queued there so far,
    // and returns when it has.
    void runThereAndWait(const std::function<void()>& work);
    // Recorder thread: the commands sent so far, each after what the capture wrote before it.
    void runCommands();
    void readRing();
    // Recorder thread: hands one block read from the ring to the recorder, with the commands
    // placed in it run at their places.
    void processBlock(const std::uint8_t* data, int size);
    void takeArrivedPlacedCommands();
    void runDuePlacedCommands();
    // Whether the commands sent before `placed` have run.
    struct PlacedCommand;
    bool mayRun(const PlacedCommand& placed) const;
    void publish();
    bool changedBeyondLevels(const RecorderFacts& facts);

    std::unique_ptr<TakeRecorder> m_recorder;
    std::function<void()> m_changed;
    // Recorder thread, from attachCapture on.
    std::shared_ptr<AudioRing> m_ring;
    std::shared_ptr<WakeUpSignal> m_wakeUp;
    std::shared_ptr<TrackRing> m_tracks;
    std::vector<std::int16_t> m_trackBlock; // the sides of the block handed on, once tracks are kept
    std::unique_ptr<RingReader> m_reader;
    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives in the recorder thread
    std::unique_ptr<QSocketNotifier> m_notifier; // created and destroyed in the recorder thread

    // Commands pass under a lock that the window's thread holds only to append one, so that the
    // hand-over is plain to see (and to ThreadSanitizer); a queued call then wakes the thread.
    std::mutex m_commandsMutex;
    std::vector<std::function<void(TakeRecorder&)>> m_commands;
    std::uint64_t m_commandsSent = 0; // under m_commandsMutex
    std::uint64_t m_commandsRun = 0; // recorder thread
    struct Waiting {
        const std::function<void()>* work = nullptr;
        std::promise<void>* done = nullptr;
    };
    Waiting m_waiting; // under m_commandsMutex

    // Commands placed in the audio, in the order sent, and where in the ring's stream each goes.
    struct PlacedCommand {
        std::uint64_t position = 0;
        std::uint64_t commandsBefore = 0; // the commands sent before it, which run first
        std::function<void(TakeRecorder&)> command;
    };
    std::vector<PlacedCommand> m_arrivingPlacedCommands; // under m_commandsMutex
    std::atomic<bool> m_placedCommandsArrived{false};
    std::vector<PlacedCommand> m_placedCommands; // recorder thread
    std::uint64_t m_blockEnd = 0; // recorder thread: the ring position after the last block handed on

    std::mutex m_publishedMutex;
    RecorderFacts m_published;
    std::vector<std::uint8_t> m_publishedBlock;
    std::atomic<bool> m_fresh{false};
    bool m_publishPending = false; // recorder thread
    RecorderFacts m_told; // recorder thread: the facts as `changed` was last called for
};

} // namespace aurevant
