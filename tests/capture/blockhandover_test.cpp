/*
 * Checks the hand-over of sample blocks from a capture thread to a target run on the thread that
 * serves Qt events. Each test sets the target and calls reset() before its capture thread fills
 * the buffer or calls deliver(), which blocks until the target has run or cancel() frees it.
 */
#include "capture/blockhandover.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

void pumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    // Running out of time is not reported, so callers check the condition themselves afterwards.
    while (!done() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

TEST(BlockHandOver, RunsTheTargetOnTheUiThreadAndWaitsForIt)
{
    BlockHandOver handOver;
    std::vector<std::int16_t> seen;
    Qt::HANDLE targetThread = nullptr;
    handOver.setTarget([&](const void* data, int size) {
        targetThread = QThread::currentThreadId();
        const auto* samples = static_cast<const std::int16_t*>(data);
        // The size is in bytes: the 4 delivered below are two 16-bit samples.
        seen.assign(samples, samples + size / 2);
    });
    handOver.reset();
    std::atomic<int> delivered{0};
    std::thread capture([&] {
        for (int block = 0; block < 3; ++block) {
            handOver.buffer()[0] = static_cast<std::int16_t>(block);
            handOver.buffer()[1] = static_cast<std::int16_t>(-block);
            // The buffer is only touched again once the target has returned.
            if (handOver.deliver(4))
                ++delivered;
        }
    });
    pumpUntil([&] { return delivered == 3; });
    capture.join();
    EXPECT_EQ(delivered, 3);
    EXPECT_EQ(targetThread, QThread::currentThreadId());
    // Each call replaces the samples seen, so the last block remains: 2 and -2.
    EXPECT_EQ(seen, (std::vector<std::int16_t>{2, -2}));
}

TEST(BlockHandOver, CancelFreesAWaitingThreadAndDropsItsBlock)
{
    BlockHandOver handOver;
    int calls = 0;
    handOver.setTarget([&](const void*, int) { ++calls; });
    handOver.reset();
    std::atomic<bool> returned{false};
    // Starts as true so that the false expected later can only come from deliver(); it is read
    // after join().
    bool result = true;
    std::thread capture([&] {
        result = handOver.deliver(4);
        returned = true;
    });
    // The block stays queued: this thread does not serve events until after the cancel.
    QThread::msleep(100);
    EXPECT_FALSE(returned);
    handOver.cancel();
    capture.join();
    EXPECT_FALSE(result);
    handOver.reset();
    // Serving events now would run the target if the cancelled block were still queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

} // namespace
