/*
 * Drives VisualRefresh by hand: blocks of samples go through a ring feed into a recorder, and a
 * call of tick() carries the recorder's state to the controls, whose texts, tooltips, pictures and
 * paint counts are then compared. Two tests leave the window hidden and collect the signals that
 * tell whether the capture is needed or may slow down. Calls that start or pause the recorder are
 * followed by waitForRecorder(), so that the next check sees their result. The last two tests
 * check the functions that turn seconds into text.
 */
#include "mainwindow/visualrefresh.h"

#include "controls/digittimedisplay.h"
#include "controls/skinnedslider.h"
#include "controls/spectrumdisplay.h"
#include "controls/vumeter.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "support/ringfeed.h"
#include "writers/codectable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

using namespace aurevant;

namespace {

// The order of the members matters. The recorder is built from config, view, messages and clock
// and the feed from the recorder, so each stands after what it uses. The refresh comes last and is
// destroyed first, while the controls its targets point to still exist.
class VisualRefreshTest : public testing::Test {
protected:
    void SetUp() override
    {
        config.outputFolder = dir.path();
        config.codec = kCodecWav;
        config.autoName = true;
        recorder.setRecordingFormat(makePcmFormat(44100, 2));
        spectrum.show();
        refresh = std::make_unique<VisualRefresh>(config, controlTargets());
        refresh->setRecorder(&recorder);
    }
    // No window is set here; a test about hiding adds its own to the returned targets.
    VisualRefresh::Targets controlTargets()
    {
        VisualRefresh::Targets targets;
        targets.time = &time;
        targets.position = &position;
        targets.meter = &meter;
        targets.spectrum = &spectrum;
        targets.showFileSize = [this](const QString& text) { fileSize = text; };
        return targets;
    }
    // Gives both channels the same constant value. A frame is two 16-bit samples, so 4410 frames
    // are 17640 bytes, or 100 ms at 44100 Hz.
    void deliver(int frames, std::int16_t value)
    {
        std::vector<std::int16_t> block(static_cast<std::size_t>(frames) * 2, value);
        feed(block.data(), frames * 4);
    }

    QTemporaryDir dir;
    Config config;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    RecordingController recorder{config, view, messages, clock};
    RingFeed feed{recorder};
    DigitTimeDisplay time;
    SkinnedSlider position;
    VuMeter meter;
    SpectrumDisplay spectrum;
    QString fileSize;
    std::unique_ptr<VisualRefresh> refresh;
};

TEST_F(VisualRefreshTest, TheLatestBlockGoesToTheSpectrumAtTheRecordingRate)
{
    deliver(4410, 8000);
    refresh->tick();
    const SpectrumPicture::Input& input = spectrum.picture().lastInput();
    EXPECT_EQ(input.length, 4410 * 4);
    // 20 ms at 44100 Hz are 882 frames of 4 bytes, which makes 3528 bytes, although the whole
    // block of 17640 bytes is handed over.
    EXPECT_EQ(input.analysed, 3528) << "one 20 ms period";
    EXPECT_EQ(input.rate, 44100);
    EXPECT_EQ(input.channels, 2);
    EXPECT_EQ(meter.displayedLeft(), meter.displayedRight());
    EXPECT_GT(meter.displayedLeft(), 0);
}

// The VU meter's tooltip tells the loudness of the latest 3 seconds, once there are 3 seconds.
TEST_F(VisualRefreshTest, TheMetersTooltipTellsTheShortTermLoudness)
{
    // The control's own text must survive as the first line, with the loudness added below it and
    // not in its place.
    meter.setToolTip(QStringLiteral("VU-meter"));
    meter.show();
    // The help event is sent directly to the meter, so the text is read back the way a resting
    // mouse pointer would bring it up, without moving the real pointer.
    const auto tooltip = [this] {
        refresh->tick();
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), meter.mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(&meter, &help);
        return QToolTip::text();
    };
    std::vector<std::int16_t> block(4410 * 2);
    // The peak lies 23 dB below full scale, about 2320. A sine's mean power is 3 dB below its
    // peak, and two equal channels add those 3 dB again, so a 1 kHz tone at this level reads -23.0
    // LUFS.
    const double amplitude = 32767.0 * std::pow(10.0, -23.0 / 20.0);
    for (int b = 0; b < 30; ++b) {
        // The tooltip is read before the block is fed, so the last pass of the loop sees 29
        // blocks, or 2.9 seconds, and must still show no loudness.
        EXPECT_EQ(tooltip(), QStringLiteral("VU-meter")) << b;
        // The sample index runs on from block to block, which keeps the sine free of jumps that
        // would add energy of their own.
        for (int i = 0; i < 4410; ++i)
            block[2 * i] = block[2 * i + 1] = static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2 * std::numbers::pi * 1000.0 * (b * 4410 + i) / 44100)));
        feed(block.data(), 4410 * 4);
    }
    EXPECT_EQ(tooltip(), QStringLiteral("VU-meter\nLoudness: -23.0 LUFS"));
    // Three seconds of silence push the whole tone out of the measured span. Silence has no finite
    // level in decibels, hence a text with a lower bound instead of a number.
    std::fill(block.begin(), block.end(), 0);
    for (int b = 0; b < 30; ++b)
        feed(block.data(), 4410 * 4);
    EXPECT_EQ(tooltip(), QStringLiteral("VU-meter\nLoudness: below -70 LUFS"));
    // The tooltip belongs to the application, not to the fixture, so it would otherwise outlast
    // this test.
    QToolTip::hideText();
}

TEST_F(VisualRefreshTest, TheRecordingTimeCountsTheAudioPastADay)
{
    // A day and more of audio, at a rate low enough to be written quickly.
    constexpr int kLowRate = 1000;
    recorder.setRecordingFormat(makePcmFormat(kLowRate, 2));
    recorder.start();
    recorder.waitForRecorder();
    ASSERT_TRUE(recorder.writing());
    const std::vector<std::int16_t> minute(std::size_t{kLowRate} * 60 * 2, 100);
    // 25 * 60 + 1 minutes are 25:01:00, and the single second delivered after the loop makes
    // 25:01:01. Hours have to run past 23 instead of wrapping to 01.
    for (int m = 0; m < 25 * 60 + 1; ++m)
        feed(minute.data(), static_cast<int>(minute.size() * 2));
    deliver(kLowRate, 100);
    refresh->tick();
    EXPECT_EQ(time.text(), QStringLiteral("25:01:01"));
    EXPECT_TRUE(fileSize.startsWith(QStringLiteral("File Size: ")));

    // The wall clock set back an hour moves nothing.
    clock.set(clock.now().addSecs(-3600));
    refresh->tick();
    EXPECT_EQ(time.text(), QStringLiteral("25:01:01"));
    // Within the same second, a time shown by someone else is replaced at the next pass.
    time.setText(QStringLiteral("00:00:00"));
    refresh->tick();
    EXPECT_EQ(time.text(), QStringLiteral("25:01:01"));
    recorder.finishRecording();
    recorder.waitForRecorder();
}

// The paint events each control and the window receive.
class PaintLog : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so the log may go before the
    // widgets it watches.
    explicit PaintLog(const std::vector<QWidget*>& widgets)
    {
        for (QWidget* widget : widgets)
            widget->installEventFilter(this);
    }
    int paints(QObject* widget) const { return m_paints.count(widget) ? m_paints.at(widget) : 0; }
    void clear() { m_paints.clear(); }

protected:
    // Returning false lets the event travel on to its widget; the log counts paints without
    // suppressing them.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints[watched];
        return false;
    }

private:
    std::map<QObject*, int> m_paints;
};

// Keeps going until the time is up even when no event is pending, so that paints requested late
// still fall inside the wait.
void processEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A pass paints the controls whose picture changed, in the window's next paint, and neither the
// others nor the window behind them.
TEST_F(VisualRefreshTest, APassPaintsOnlyTheControlsThatChanged)
{
    QWidget window;
    window.resize(400, 200);
    QWidget* const controls[] = {&time, &position, &meter, &spectrum};
    // The fixture's controls, standing in the window for this test, go before it does.
    struct Lent {
        const std::vector<QWidget*> widgets;
        ~Lent()
        {
            // A widget deletes its children when it is destroyed, and these are members of the
            // fixture, not heap objects. This object is declared after the window and so is
            // destroyed before it, which takes the controls out in time.
            for (QWidget* widget : widgets)
                widget->setParent(nullptr);
        }
    } lent{{std::begin(controls), std::end(controls)}};
    int x = 0;
    for (QWidget* control : controls) {
        control->setParent(&window);
        control->move(x, 0);
        control->show();
        // The gap keeps the controls from overlapping, so painting one gives no reason to paint
        // its neighbour.
        x += control->width() + 5;
    }
    window.show();
    PaintLog log({&window, &time, &position, &meter, &spectrum});
    // The first pass and the first showing of the window paint in any case. Their paints are let
    // through here and cleared below, so that the second block of silence is compared with a
    // settled picture.
    deliver(4410, 0);
    refresh->tick();
    processEventsFor(200);
    ASSERT_GT(log.paints(&spectrum), 0);

    log.clear();
    deliver(4410, 0);
    refresh->tick();
    processEventsFor(200);
    for (QObject* widget : {static_cast<QObject*>(&window), static_cast<QObject*>(&time),
             static_cast<QObject*>(&position), static_cast<QObject*>(&meter), static_cast<QObject*>(&spectrum)})
        EXPECT_EQ(log.paints(widget), 0) << widget->metaObject()->className() << ": silence again changes nothing";

    deliver(4410, 20000);
    refresh->tick();
    // The tick may only request an update. A control that painted itself straight away would
    // already be counted here, before any event has been processed.
    EXPECT_EQ(log.paints(&spectrum), 0) << "painted later, with the others";
    processEventsFor(200);
    EXPECT_EQ(log.paints(&spectrum), 1);
    EXPECT_EQ(log.paints(&meter), 1);
    // Nothing is being recorded, so the loud block changes the level and the spectrum but leaves
    // the time and the position as they were.
    EXPECT_EQ(log.paints(&time), 0);
    EXPECT_EQ(log.paints(&position), 0);
    EXPECT_EQ(log.paints(&window), 0);
}

// The capture slows to two blocks a second only while nothing is shown, and a pause would not
// take up again half a second early; sound-activated recording keeps what it heard before in its
// pre-roll, so it may wait for sound in large blocks.
TEST_F(VisualRefreshTest, CaptureMayRelaxOnlyWhileHiddenAndNotPaused)
{
    QWidget window;
    VisualRefresh::Targets targets;
    targets.window = &window;
    VisualRefresh hiddenRefresh(config, targets);
    hiddenRefresh.setRecorder(&recorder);
    // Keeps each value in the order it was sent, so a repeated signal fails the comparison just as
    // a wrong one does.
    std::vector<bool> told;
    QObject::connect(
        &hiddenRefresh, &VisualRefresh::captureMayRelaxChanged, [&](bool mayRelax) { told.push_back(mayRelax); });

    hiddenRefresh.tick();
    hiddenRefresh.tick();
    EXPECT_EQ(told, std::vector<bool>{true}) << "hidden and idle, told once";
    recorder.start();
    recorder.waitForRecorder();
    ASSERT_TRUE(recorder.writing());
    hiddenRefresh.tick();
    EXPECT_EQ(told, std::vector<bool>{true}) << "recording while hidden";
    recorder.togglePause();
    recorder.waitForRecorder();
    hiddenRefresh.tick();
    EXPECT_EQ(told, (std::vector<bool>{true, false})) << "paused";
    recorder.togglePause();
    recorder.waitForRecorder();
    hiddenRefresh.tick();
    recorder.stop();
    deliver(4410, 100); // the file closes with the next block
    config.vox = true;
    recorder.start();
    recorder.waitForRecorder();
    ASSERT_TRUE(recorder.armed());
    hiddenRefresh.tick();
    // A single true follows the false, although the recorder was first resumed and then armed:
    // both states allow large blocks, and the signal is sent on a change only.
    EXPECT_EQ(told, (std::vector<bool>{true, false, true})) << "waiting for sound";
    recorder.stop();
    deliver(4410, 100);
    hiddenRefresh.tick();
    window.show();
    hiddenRefresh.tick();
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false})) << "shown";
}

// Hidden with nothing recorded, listened for or played, the refresh sleeps and the capture may
// close; a change of the recorder wakes it, and so does showing the window, which then shows
// what was recorded meanwhile.
TEST_F(VisualRefreshTest, HiddenWithNothingToFollowItSleepsUntilWoken)
{
    QWidget window;
    VisualRefresh::Targets targets = controlTargets();
    targets.window = &window;
    VisualRefresh hiddenRefresh(config, std::move(targets));
    hiddenRefresh.setRecorder(&recorder);
    std::vector<bool> needed;
    QObject::connect(&hiddenRefresh, &VisualRefresh::captureNeededChanged, [&](bool need) { needed.push_back(need); });
    EXPECT_FALSE(hiddenRefresh.sleeping()) << "not started";
    hiddenRefresh.start();
    hiddenRefresh.tick();
    EXPECT_TRUE(hiddenRefresh.sleeping());
    // A false here means that the capture may close altogether, which goes further than the larger
    // blocks of the test before.
    EXPECT_EQ(needed, std::vector<bool>{false});

    // Woken (a start that came to nothing), it tells again that the capture may go.
    hiddenRefresh.wake();
    EXPECT_FALSE(hiddenRefresh.sleeping());
    hiddenRefresh.tick();
    EXPECT_TRUE(hiddenRefresh.sleeping());
    // The second false is wanted. Waking forgets what was last told, so falling asleep again
    // repeats it, unlike the signal about relaxing, which stays quiet while its value is the same.
    EXPECT_EQ(needed, (std::vector<bool>{false, false}));

    // Each step starts from the state the one before it left, so their order cannot be changed
    // freely. The field needed is compared with the latest value told, not with the number of
    // signals.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool sleeps;
        bool needed;
    };
    const Step steps[] = {
        {"recording",
            [&] {
                recorder.start();
                recorder.waitForRecorder();
            },
            false, true},
        {"paused",
            [&] {
                recorder.togglePause();
                recorder.waitForRecorder();
            },
            false, true},
        {"stopped",
            [&] {
                // The pause is lifted first, and the block after the stop lets the recorder finish
                // the file; until then there is still something to follow.
                recorder.togglePause();
                recorder.stop();
                deliver(4410, 100);
                recorder.waitForRecorder();
            },
            true, false},
        {"waiting for sound",
            [&] {
                config.vox = true;
                recorder.start();
                recorder.waitForRecorder();
            },
            false, true},
        {"stopped again",
            [&] {
                recorder.stop();
                deliver(4410, 100);
                recorder.waitForRecorder();
                // Without this, the recording started below would wait for sound instead of
                // writing at once.
                config.vox = false;
            },
            true, false},
    };
    for (const Step& step : steps) {
        step.change();
        hiddenRefresh.wake(); // as the window does on each change of the recorder's facts
        hiddenRefresh.tick();
        EXPECT_EQ(hiddenRefresh.sleeping(), step.sleeps) << step.what;
        EXPECT_EQ(needed.back(), step.needed) << step.what;
    }

    // A recording made while hidden: shown, the window follows it at once.
    recorder.start();
    recorder.waitForRecorder();
    hiddenRefresh.wake();
    // 25 blocks of 100 ms are 2.5 seconds, shown as 00:00:02 because the display drops the
    // fraction.
    for (int b = 0; b < 25; ++b)
        deliver(4410, 100);
    recorder.waitForRecorder();
    hiddenRefresh.tick();
    EXPECT_NE(time.text(), QStringLiteral("00:00:02")) << "nothing drawn while hidden";
    EXPECT_FALSE(hiddenRefresh.sleeping());
    window.show();
    // Checked before the next tick, since showing the window must wake the refresh by itself.
    EXPECT_FALSE(hiddenRefresh.sleeping());
    hiddenRefresh.tick();
    EXPECT_EQ(time.text(), QStringLiteral("00:00:02"));
    EXPECT_EQ(needed.back(), true);
    recorder.stop();
    deliver(4410, 100);
    recorder.waitForRecorder();
    window.hide();
    // Hiding alone is not checked for sleep; it is this pass that finds nothing left to follow.
    hiddenRefresh.tick();
    EXPECT_TRUE(hiddenRefresh.sleeping()) << "hidden again";
    window.showMinimized();
    EXPECT_FALSE(hiddenRefresh.sleeping()) << "a change of its state wakes it";
    hiddenRefresh.tick();
    EXPECT_TRUE(hiddenRefresh.sleeping()) << "minimised is hidden";
    window.showNormal();
    EXPECT_FALSE(hiddenRefresh.sleeping());
}

// 3661 seconds are one hour, one minute and one second. The hours have at least two digits and
// grow to three at 360000 seconds, and a negative time counts as zero.
TEST(ElapsedTimeText, HoursGoOnPastADayAndPastNinetyNine)
{
    const std::pair<std::int64_t, const char*> cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"},
        {86399, "23:59:59"}, {86400, "24:00:00"}, {99 * 3600 + 3599, "99:59:59"}, {100 * 3600, "100:00:00"},
        {-5, "00:00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(elapsedTimeText(seconds), QLatin1String(text)) << seconds;
}

// The length alone picks the form for both halves: 65 seconds read 01:05 in a file of 3599 seconds
// but 0:01:05 in one of 3600. The position is held between zero and the length, so 25 of 22 shows
// 00:22.
TEST(PlaybackTimeText, PositionAndLengthWithHoursOnlyForLongFiles)
{
    const struct {
        std::int64_t position, total;
        const char* text;
    } cases[] = {
        {12, 22, "00:12 / 00:22"},
        {0, 0, "00:00 / 00:00"},
        {65, 3599, "01:05 / 59:59"},
        {65, 3600, "0:01:05 / 1:00:00"},
        {3725, 36000, "1:02:05 / 10:00:00"},
        {25, 22, "00:22 / 00:22"}, // the last block ends after the whole seconds
        {-1, 22, "00:00 / 00:22"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playbackTimeText(c.position, c.total), QLatin1String(c.text)) << c.position << " of " << c.total;
}

} // namespace
