#pragma once

#include "writers/audiowriter.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The synchronous hand-over of a PCM block from the capture thread to the user-interface thread:
// the capture thread posts the block and waits until the target has returned on the UI thread.
// Unlike a blocking queued call, the wait can be cancelled from the UI thread, so closing never
// waits on an event loop that is busy closing. Owns the block buffer, which stays alive while a
// call that is already running on the UI thread uses it. Created on the UI thread.
class BlockHandOver {
public:
    using Target = std::function<void(const void* data, int size)>;
    static constexpr int kBlockBytes = kMaxPcmBlockBytes;

    BlockHandOver();
    ~BlockHandOver();

    // UI thread, while no capture thread runs.
    void setTarget(Target target);
    // Arms the hand-over for a new capture thread.
    void reset();
    // UI thread: a waiting deliver returns false at once, a posted block is dropped.
    void cancel();

    // Capture thread: where the next block is built, kBlockBytes long.
    std::int16_t* buffer();
    // Capture thread: runs the target with the block on the UI thread and waits for it to return.
    // False when cancelled; the block may then not have been delivered.
    bool deliver(int size);

    // Whether a delivered block waits for the target to be run; any thread.
    bool deliveryWaiting() const;

    // Runs `call` on the UI thread later, unless this hand-over is destroyed first. Any thread.
    void post(std::function<void()> call);

private:
    struct Shared;

    std::unique_ptr<QObject> m_receiver; // lives in the UI thread; its queued calls die with it
    std::shared_ptr<Shared> m_shared;
};
