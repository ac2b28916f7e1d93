/*
 * Records through a writer that waits on a future while the test feeds five seconds of audio, and
 * checks that the last audio time keeps up with the capture. Each block moves the fake clock on
 * and then enters the ring, so the lag may be one block at most. Afterwards the clock runs on
 * alone, and the lag must pass the limit.
 */
#include "recording/recordingcontroller.h"

#include "settings/config.h"
#include "support/fakes.h"
#include "support/heldwriter.h"
#include "support/ringfeed.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <vector>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
// 4800 frames of 4 bytes, two 16-bit channels: 19200 bytes.
constexpr int kBlockBytes = kRate / 10 * 4;
constexpr qint64 kNoAudioMs = 2000; // as the window tells it

// The disk stalls under the recorder while the capture goes on filling the ring: audio arrives,
// and "No audio" would be untrue. When the capture itself stops, it is true.
TEST(AudioArrival, ARecorderHeldUpByTheDiskStillSeesTheCaptureDeliver)
{
    QTemporaryDir dir;
    Config config;
    config.outputFolder = dir.path();
    config.programFolder = dir.path() + QLatin1Char('/');
    config.codec = 2;
    config.autoName = true;
    config.expression = QStringLiteral("held");
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    FakeCaptureState capture;
    RecordingController recorder{config, view, messages, clock};
    recorder.setRecordingFormat(makePcmFormat(kRate, 2));
    recorder.setCaptureState(&capture);
    // Declared after the recorder and so destroyed before it: if the assertion in the loop returns
    // early, the abandoned promise still makes the future ready and ends the writer's wait.
    std::promise<void> diskBack;
    std::shared_future<void> released = diskBack.get_future().share();
    recorder.setWriterFactory([released](int, const QString& path, const WriterContext& context) {
        return std::make_unique<HeldWavWriter>(path, context, [released] { released.wait(); });
    });
    RingFeed feed{recorder};
    recorder.start();
    recorder.waitForRecorder();

    const std::vector<std::int16_t> loud(kBlockBytes / 2, 3000);
    const auto capture100ms = [&] {
        clock.advanceMs(100);
        feed.ring().write(loud.data(), kBlockBytes, 0);
    };
    for (int tenth = 0; tenth < 50; ++tenth) {
        capture100ms();
        ASSERT_LE(clock.monotonicMs() - recorder.lastAudioTime(), 100) << "at " << tenth * 100 << " ms";
    }
    clock.advanceMs(kNoAudioMs + 100);
    EXPECT_GT(clock.monotonicMs() - recorder.lastAudioTime(), kNoAudioMs);

    diskBack.set_value();
    recorder.stop();
    recorder.waitForRecorder();
}

} // namespace
