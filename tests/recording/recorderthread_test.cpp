// The recorder on a thread of its own, fed through the ring the way the capture feeds it: nothing
// the window's thread does holds up a take, and what the ring cannot hold is told once and kept
// in the file as silence of its length.
#include "recording/recordingcontroller.h"

#include "audio/audioring.h"
#include "audio/wakeupsignal.h"
#include "base/clock.h"
#include "settings/config.h"
#include "support/audiofile.h"
#include "support/fakes.h"
#include "support/heldwriter.h"
#include "writers/codectable.h"
#include "writers/wavwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <numbers>
#include <thread>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
constexpr int kBatchFrames = kRate / 10;

// The capture's stand-in: writes stereo frames that count up (left the frame number, right its
// negation, both wrapping at 16 bits) into the ring in batches of a tenth of a second, at the
// pace of real time, and wakes the recorder after each.
class CountingCapture {
public:
    CountingCapture(AudioRing& ring, WakeUpSignal& wakeUp) : m_ring(ring), m_wakeUp(wakeUp) { }
    ~CountingCapture() { join(); }

    void run(int seconds)
    {
        m_thread = std::thread([this, seconds] {
            std::vector<std::int16_t> batch(kBatchFrames * 2);
            auto due = std::chrono::steady_clock::now();
            for (int b = 0; b < seconds * 10; ++b) {
                for (int i = 0; i < kBatchFrames; ++i) {
                    const auto frame = static_cast<std::int16_t>(b * kBatchFrames + i);
                    batch[2 * i] = frame;
                    batch[2 * i + 1] = static_cast<std::int16_t>(-frame);
                }
                const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(due.time_since_epoch());
                m_ring.write(batch.data(), batch.size() * 2, nowMs.count());
                m_wakeUp.notify();
                due += std::chrono::milliseconds(100);
                std::this_thread::sleep_until(due);
            }
        });
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    AudioRing& m_ring;
    WakeUpSignal& m_wakeUp;
    std::thread m_thread;
};

class RecorderThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A controller that records WAV with automatic names into the temporary folder, on its own
    // thread over a ring of `ringMs`.
    void startRecorder(int ringMs)
    {
        config.outputFolder = dir.path();
        config.programFolder = dir.path() + QLatin1Char('/');
        config.codec = kCodecWav;
        config.autoName = true;
        ring = std::make_shared<AudioRing>(std::size_t{kRate} * 4 * ringMs / 1000);
        recorder.setRecordingFormat(makePcmFormat(kRate, 2));
        recorder.setCaptureState(&capture);
        recorder.setWriterFactory([this](int, const QString& path, const WriterContext& context) {
            return std::make_unique<HeldWavWriter>(path, context, [this] {
                if (const int ms = stallMs.exchange(0))
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            });
        });
        recorder.attachCapture(ring, wakeUp);
        recorder.start();
        recorder.waitForRecorder();
        ASSERT_TRUE(recorder.writing());
    }

    DecodedAudio stopAndRead()
    {
        // The capture has ended: the stop closes the file at once, after what the capture wrote last.
        capture.running = false;
        recorder.stop();
        recorder.waitForRecorder();
        EXPECT_FALSE(recorder.writing());
        return decodeAudioFile(recorder.lastFile());
    }

    // Frames where the file does not hold the counting signal; silent frames counted apart.
    static void compare(const DecodedAudio& audio, long* wrong, long* silent)
    {
        *wrong = *silent = 0;
        for (long f = 0; f < audio.frames(); ++f) {
            const std::int16_t left = audio.samples[2 * f];
            const std::int16_t right = audio.samples[2 * f + 1];
            if (left == 0 && right == 0 && f % 65536 != 0)
                ++*silent;
            else if (left != static_cast<std::int16_t>(f) || right != static_cast<std::int16_t>(-left))
                ++*wrong;
        }
    }

    QTemporaryDir dir;
    Config config;
    FakeRecordingView view;
    RecordedMessages messages;
    SystemClock clock;
    std::atomic<int> stallMs{0};
    FakeCaptureState capture;
    std::shared_ptr<AudioRing> ring;
    std::shared_ptr<WakeUpSignal> wakeUp = std::make_shared<WakeUpSignal>();
    RecordingController recorder{config, view, messages, clock};
};

// The window's thread serves no event (a message box, a slow disk, a long redraw): the take goes
// on meanwhile, and the file holds every frame once, in order.
TEST_F(RecorderThreadTest, TheWindowsThreadBlockedHoldsNothingUp)
{
    startRecorder(60000);
    CountingCapture counting(*ring, *wakeUp);
    counting.run(3);
    const auto written = [this] { return QFileInfo(recorder.currentFile()).size(); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (written() <= 44 + kRate * 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(written(), 44 + kRate * 4) << "nothing was written while blocked";
    counting.join();
    const DecodedAudio audio = stopAndRead();
    EXPECT_EQ(audio.frames(), 3 * kRate);
    long wrong = 0;
    long silent = 0;
    compare(audio, &wrong, &silent);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(silent, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.shown.empty());
}

struct StallCase {
    const char* name;
    int ringMs;
    int stallMs;
    bool losesAudio;
};

class WriterStall : public RecorderThreadTest, public ::testing::WithParamInterface<StallCase> { };

// A writer that stalls holds only the recorder thread; the ring takes up the capture meanwhile.
// A stall the ring holds loses nothing; a longer one is told once with its length, and the file
// keeps its length with silence where the audio was lost.
TEST_P(WriterStall, LosesNothingTheRingHoldsAndKeepsTheTimelineBeyond)
{
    const StallCase& c = GetParam();
    startRecorder(c.ringMs);
    CountingCapture counting(*ring, *wakeUp);
    counting.run(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stallMs = c.stallMs;
    counting.join();
    const DecodedAudio audio = stopAndRead();
    QCoreApplication::processEvents();

    EXPECT_EQ(audio.frames(), 4 * kRate) << "the file is not as long as the take";
    long wrong = 0;
    long silent = 0;
    compare(audio, &wrong, &silent);
    EXPECT_EQ(wrong, 0);
    if (!c.losesAudio) {
        EXPECT_EQ(silent, 0);
        EXPECT_TRUE(messages.shown.empty());
        return;
    }
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Audio was lost"));
    const QRegularExpressionMatch told =
        QRegularExpression(QStringLiteral("About ([0-9.]+) seconds")).match(messages.shown[0].text);
    ASSERT_TRUE(told.hasMatch()) << messages.shown[0].text.toStdString();
    EXPECT_NEAR(told.captured(1).toDouble(), static_cast<double>(silent) / kRate, 0.3);
    EXPECT_GT(silent, kRate / 2);
}

// The figure the window shows is worked out on the recorder's thread and published with the levels,
// while it only listens and while it records a file with loudness tags: a 1 kHz stereo tone at
// -23 dBFS measures -23 LUFS once 3 seconds have come, then -33 at -33 dBFS; not while nobody sees it.
TEST_F(RecorderThreadTest, PublishesTheShortTermLoudnessOfWhatComes)
{
    config.outputFolder = dir.path();
    config.programFolder = dir.path() + QLatin1Char('/');
    config.codec = kCodecFlac;
    config.autoName = true;
    config.writeLoudnessTags = true;
    ring = std::make_shared<AudioRing>(std::size_t{kRate} * 4 * 5);
    recorder.setRecordingFormat(makePcmFormat(kRate, 2));
    recorder.setCaptureState(&capture);
    recorder.attachCapture(ring, wakeUp);
    EXPECT_TRUE(std::isnan(recorder.shortTermLufs()));

    long frame = 0;
    const auto hear = [&](double dbfs, int tenths) {
        const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
        std::vector<std::int16_t> batch(kBatchFrames * 2);
        for (int b = 0; b < tenths; ++b) {
            for (int i = 0; i < kBatchFrames; ++i, ++frame)
                batch[2 * i] = batch[2 * i + 1] = static_cast<std::int16_t>(
                    std::lround(amplitude * std::sin(2 * std::numbers::pi * 1000.0 * frame / kRate)));
            ring->write(batch.data(), batch.size() * 2, frame / (kRate / 1000));
            wakeUp->notify();
        }
        // Any command reads what the ring holds before it runs.
        recorder.settingsChanged();
        recorder.waitForRecorder();
    };
    const struct {
        const char* what;
        bool recording;
        double dbfs;
        double expectedLufs;
    } cases[] = {{"listening", false, -23.0, -23.0}, {"recording", true, -33.0, -33.0}};
    for (const auto& c : cases) {
        if (c.recording) {
            recorder.start();
            recorder.waitForRecorder();
            ASSERT_TRUE(recorder.writing());
        }
        hear(c.dbfs, 29);
        if (!c.recording) {
            EXPECT_TRUE(std::isnan(recorder.shortTermLufs())) << "under 3 seconds";
        }
        hear(c.dbfs, 1);
        EXPECT_NEAR(recorder.shortTermLufs(), c.expectedLufs, 0.1) << c.what;
    }
    // Hidden, nobody reads it: nothing is measured; shown again, it starts from what comes then.
    recorder.setShortTermLoudnessShown(false);
    hear(-23.0, 30);
    EXPECT_TRUE(std::isnan(recorder.shortTermLufs()));
    recorder.setShortTermLoudnessShown(true);
    hear(-23.0, 29);
    EXPECT_TRUE(std::isnan(recorder.shortTermLufs()));
    hear(-23.0, 1);
    EXPECT_NEAR(recorder.shortTermLufs(), -23.0, 0.1);
    capture.running = false;
    recorder.stop();
    recorder.waitForRecorder();
}

INSTANTIATE_TEST_SUITE_P(Stalls, WriterStall,
    ::testing::Values(StallCase{"WithinTheRing", 3000, 1500, false}, StallCase{"BeyondTheRing", 1000, 2500, true}),
    [](const ::testing::TestParamInfo<StallCase>& testCase) { return std::string(testCase.param.name); });

} // namespace

namespace {

// The player goes on to the next track while the recorder is held up by its writer: the take
// still ends at the audio captured when the change was told, however late the recorder reads
// it, and the next take begins with the very next frame.
TEST_F(RecorderThreadTest, TrackChangeCutsAtTheAudioCapturedWhenItWasTold)
{
    config.splitAtTrackChanges = true;
    config.expression = QStringLiteral("NUM TITLE");
    recorder.setTrack({QStringLiteral("First"), QStringLiteral("A"), QString()});
    startRecorder(60000);
    CountingCapture counting(*ring, *wakeUp);
    counting.run(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    stallMs = 800;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t earliest = ring->writtenBytes() / 4;
    recorder.trackChanged({QStringLiteral("Second"), QStringLiteral("B"), QString()});
    const std::uint64_t latest = ring->writtenBytes() / 4;
    counting.join();
    const DecodedAudio second = stopAndRead();

    ASSERT_EQ(view.finished.size(), 2) << view.finished.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFileInfo(view.finished.at(0)).fileName().startsWith(QStringLiteral("100 First")))
        << view.finished.at(0).toStdString();
    EXPECT_TRUE(QFileInfo(view.finished.at(1)).fileName().startsWith(QStringLiteral("101 Second")))
        << view.finished.at(1).toStdString();
    const DecodedAudio first = decodeAudioFile(view.finished.at(0));
    EXPECT_GE(static_cast<std::uint64_t>(first.frames()), earliest);
    EXPECT_LE(static_cast<std::uint64_t>(first.frames()), latest);
    long wrong = 0;
    long silent = 0;
    compare(first, &wrong, &silent);
    EXPECT_EQ(wrong + silent, 0);
    // Every frame once: the second take counts on from where the first ended.
    EXPECT_EQ(first.frames() + second.frames(), 3 * kRate);
    for (long f = 0; f < second.frames(); ++f) {
        if (second.samples[2 * f] != static_cast<std::int16_t>(first.frames() + f)) {
            ADD_FAILURE() << "frame " << f << " of the second take";
            break;
        }
    }
}

} // namespace

namespace {

// Pause, resume and stop while the recorder is held up by its writer: they run in the order
// given, each where the capture was when it was asked for, however late the recorder reads that
// audio; a second stop with nothing left to stop tells nothing.
TEST_F(RecorderThreadTest, CommandsKeepTheirOrderAndPlaceWhileTheRecorderIsBehind)
{
    startRecorder(60000);
    CountingCapture counting(*ring, *wakeUp);
    counting.run(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    stallMs = 1200;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto captured = [this] { return static_cast<long>(ring->writtenBytes() / 4); };
    const long paused = captured();
    recorder.togglePause();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long resumed = captured();
    recorder.togglePause();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long stopped = captured();
    recorder.stop();
    recorder.stop();
    counting.join();
    recorder.waitForRecorder();

    EXPECT_FALSE(recorder.writing());
    ASSERT_EQ(view.finished.size(), 1) << view.finished.join(QLatin1Char(' ')).toStdString();
    const DecodedAudio audio = decodeAudioFile(view.finished.at(0));
    EXPECT_NEAR(
        static_cast<double>(audio.frames()), static_cast<double>(paused + stopped - resumed), kBatchFrames / 10.0);
    ASSERT_GT(audio.frames(), paused);
    EXPECT_EQ(audio.samples[2 * (paused - 1)], static_cast<std::int16_t>(paused - 1));
    EXPECT_EQ(audio.samples[2 * paused], static_cast<std::int16_t>(resumed)) << "the pause ends where it was asked to";
    EXPECT_EQ(audio.samples[2 * (audio.frames() - 1)], static_cast<std::int16_t>(stopped - 1))
        << "the file ends where the stop was asked, with nothing after it";
}

struct RuleScene {
    const char* name;
    std::function<void(Config&)> rules;
    // Tenths of a second, loud (a tone above the threshold) or silent, in turn from loud.
    std::vector<int> tenths;
};

struct RecordedFile {
    QString name;
    long frames;
};

// Records a scene on the recorder thread, the audio arriving in tenths of a second. In time:
// each tenth is handled before the next comes. Stalled: the first write into the file waits
// until the whole scene is in the ring, which the recorder then reads as one backlog.
std::vector<RecordedFile> recordScene(const RuleScene& scene, bool stalled)
{
    QTemporaryDir dir;
    Config config;
    config.outputFolder = dir.path();
    config.programFolder = dir.path() + QLatin1Char('/');
    config.codec = kCodecWav;
    config.autoName = true;
    config.expression = QStringLiteral("take NUM");
    config.threshold = 1000;
    config.preRollMs = 0;
    scene.rules(config);
    FakeRecordingView view;
    RecordedMessages messages;
    SystemClock clock;
    FakeCaptureState capture;
    std::promise<void> opened;
    const std::shared_future<void> gate = opened.get_future().share();
    if (!stalled)
        opened.set_value();
    auto ring = std::make_shared<AudioRing>(std::size_t{kRate} * 4 * 60);
    auto wakeUp = std::make_shared<WakeUpSignal>();
    RecordingController recorder{config, view, messages, clock};
    recorder.setRecordingFormat(makePcmFormat(kRate, 2));
    recorder.setCaptureState(&capture);
    recorder.setWriterFactory([gate](int, const QString& path, const WriterContext& context) {
        // The first write waits until the test opens the gate.
        return std::make_unique<HeldWavWriter>(path, context, [gate] { gate.wait(); });
    });
    recorder.attachCapture(ring, wakeUp);
    recorder.start();
    // Any command reads what the ring holds before it runs.
    const auto handleWhatCame = [&] {
        recorder.settingsChanged();
        recorder.waitForRecorder();
    };
    handleWhatCame();

    std::vector<std::int16_t> batch(kBatchFrames * 2);
    bool loud = true;
    for (const int tenths : scene.tenths) {
        std::fill(batch.begin(), batch.end(), static_cast<std::int16_t>(loud ? 8000 : 0));
        for (int i = 0; i < tenths; ++i) {
            ring->write(batch.data(), batch.size() * 2, 0);
            wakeUp->notify();
            if (!stalled)
                handleWhatCame();
        }
        loud = !loud;
    }
    if (stalled) {
        // The recorder must be held up in the file's first write by now, not before it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ring->readBytes() == ring->writtenBytes() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        opened.set_value();
    }
    handleWhatCame();
    capture.running = false;
    recorder.stop();
    recorder.waitForRecorder();

    std::vector<RecordedFile> files;
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files, QDir::Name))
        files.push_back({name, decodeAudioFile(dir.filePath(name)).frames()});
    return files;
}

class RulesUnderAStall : public ::testing::TestWithParam<RuleScene> { };

// Every rule counts the audio handled: a writer stalled for longer than the whole scene leaves
// the same files, of the same lengths within one block, as audio that came in time.
TEST_P(RulesUnderAStall, MakeTheSameFilesAsAudioThatCameInTime)
{
    const RuleScene& scene = GetParam();
    const std::vector<RecordedFile> inTime = recordScene(scene, false);
    const std::vector<RecordedFile> stalled = recordScene(scene, true);
    ASSERT_FALSE(inTime.empty());
    ASSERT_EQ(stalled.size(), inTime.size());
    for (std::size_t i = 0; i < inTime.size(); ++i) {
        EXPECT_EQ(stalled[i].name, inTime[i].name);
        EXPECT_NEAR(stalled[i].frames, inTime[i].frames, kBatchFrames) << inTime[i].name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, RulesUnderAStall,
    ::testing::Values(RuleScene{"VoxSplitsAtASilence",
                          [](Config& c) {
                              c.vox = true;
                              c.silenceSeconds = 2;
                          },
                          {20, 40, 20, 30}},
        RuleScene{"VoxDeletesATooShortPassage",
            [](Config& c) {
                c.vox = true;
                c.silenceSeconds = 1;
                c.deleteShortTracks = true;
                c.shortestTrackSeconds = 2;
            },
            {10, 20, 30, 20}},
        RuleScene{"SplitByTime",
            [](Config& c) {
                c.splitByTime = true;
                c.splitSeconds = 2;
            },
            {70}},
        RuleScene{"AutoStop",
            [](Config& c) {
                c.autoStop = true;
                c.autoStopSeconds = 3;
            },
            {60}}),
    [](const ::testing::TestParamInfo<RuleScene>& testCase) { return std::string(testCase.param.name); });

} // namespace
