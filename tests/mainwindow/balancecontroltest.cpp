/*
 * Puts a real MainWindow and RecordingController over fakes and checks when the balance slider is
 * offered and which of its moves reach balanceChanged. The table's rows share one config, recorder
 * and window, so each row that records ends its take before the next begins. The last part sets
 * the balance from code and then through the slider, and compares what was signalled.
 */
#include "mainwindow/mainwindow.h"

#include "base/clock.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "support/ringfeed.h"
#include "writers/codectable.h"

#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace aurevant;

namespace {

// The mix's balance is at hand in the main window while a mix records, and only then; moving it
// is told at once, and a balance set elsewhere shows without being told back.
TEST(BalanceControl, ShowsWhileAMixRecordsAndTellsItsMoves)
{
    QTemporaryDir dir;
    Config config;
    config.outputFolder = dir.path();
    config.codec = kCodecWav;
    config.autoName = true;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    RecordingController recorder{config, view, messages, clock};
    recorder.setRecordingFormat(makePcmFormat(48000, 2));
    RingFeed feed{recorder};
    MainWindow window(config, clock);
    window.setRecorder(&recorder);
    auto* balance = window.findChild<QSlider*>(QStringLiteral("balanceSlider"));
    ASSERT_NE(balance, nullptr);
    std::vector<int> moved;
    QObject::connect(&window, &MainWindow::balanceChanged, [&moved](int value) { moved.push_back(value); });

    const struct {
        SourceChoice::Kind kind;
        bool recording;
        bool shown;
    } cases[] = {{SourceChoice::Kind::OutputAndInput, false, false}, {SourceChoice::Kind::OutputAndInput, true, true},
        {SourceChoice::Kind::Output, true, false}};
    std::vector<std::int16_t> block(4800 * 2, 0);
    for (const auto& c : cases) {
        config.source.kind = c.kind;
        if (c.recording) {
            recorder.start();
            recorder.waitForRecorder();
            // The length is in bytes: 9600 samples of two bytes make 19200, which is 4800 stereo
            // frames or 0.1 s.
            feed(block.data(), static_cast<int>(block.size() * 2));
        }
        window.showRecorderState();
        // isHidden() rather than isVisible(): the window is never shown here, so isVisible() would
        // be false for every row.
        EXPECT_EQ(!balance->isHidden(), c.shown) << static_cast<int>(c.kind) << c.recording;
        if (c.recording) {
            recorder.stop();
            recorder.waitForRecorder();
        }
    }

    window.setBalance(-30);
    EXPECT_EQ(balance->value(), -30);
    EXPECT_TRUE(moved.empty());
    balance->setValue(45);
    // Exactly one entry: the -30 set from code must not appear, nor the 45 twice.
    EXPECT_EQ(moved, std::vector<int>{45});
}

} // namespace
