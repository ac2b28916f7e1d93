// What the recording path and the window's refresh may allocate, checked as a test in optimised
// builds (the sanitizers replace the allocator, so this test is built with the benchmarks only).
// The capture thread converts ten batches a second and the recorder thread records ten blocks a
// second for hours: neither may allocate per block, whatever the file's format. The refresh runs
// fifty times a second and allocates nothing.
#include "allocationcount.h"
#include "base/clock.h"
#include "capture/formatconverter.h"
#include "controls/spectrumdisplay.h"
#include "controls/vumeter.h"
#include "mainwindow/visualrefresh.h"
#include "recording/recordingcontroller.h"
#include "recording/takerecorder.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "support/ringfeed.h"
#include "writers/codectable.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
constexpr int kBlocks = 1000;

// 100 ms of a stereo sine of this peak.
std::vector<std::int16_t> sineBlock(double amplitude)
{
    std::vector<std::int16_t> block(kRate / 10 * 2);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::int16_t>(amplitude * std::sin(static_cast<double>(i) * 0.05));
    return block;
}

// What the recorder tells, for measurements: nothing is kept.
class NullEvents final : public RecorderEvents {
public:
    void tell(const RecorderEvent&) override { }
};

// The recorder's per-block path, driven on this thread as the recorder thread drives it.
struct DirectRecorder {
    explicit DirectRecorder(const Config& config, const Clock& clock) : recorder(events, messages, clock)
    {
        recorder.setRecordingFormat(makePcmFormat(kRate, 2));
        request.settings = config;
    }
    void start() { recorder.start(request); }
    void block(const std::vector<std::int16_t>& audio)
    {
        recorder.processBlock(audio.data(), static_cast<int>(audio.size() * 2));
    }
    void stop()
    {
        recorder.stop(true);
        recorder.finishRecording();
    }
    const RecorderFacts& facts() const { return recorder.state(); }

    NullEvents events;
    RecordedMessages messages;
    TakeRecorder::StartRequest request;
    TakeRecorder recorder;
};

TEST(AllocationBudget, ConvertingABatchAllocatesNothing)
{
    const struct {
        int inputRate;
        int channels;
    } cases[] = {{48000, 2}, {48000, 6}, {44100, 2}};
    for (const auto& c : cases) {
        FormatConverter converter(c.inputRate, c.channels, kRate);
        const int frames = c.inputRate / 10;
        std::vector<float> batch(static_cast<std::size_t>(frames) * c.channels);
        for (std::size_t i = 0; i < batch.size(); ++i)
            batch[i] = 0.5f * std::sin(static_cast<float>(i) * 0.01f);
        std::vector<std::int16_t> output(kMaxPcmBlockBytes / 2);
        for (int i = 0; i < 100; ++i) // the resampler's buffers settle
            converter.convert(batch.data(), frames, 1.0f, output.data());
        const long before = heapAllocations();
        for (int i = 0; i < kBlocks; ++i)
            converter.convert(batch.data(), frames, 1.0f, output.data());
        EXPECT_EQ(heapAllocations() - before, 0) << c.inputRate << " Hz, " << c.channels << " channels";
    }
}

TEST(AllocationBudget, RecordingABlockAllocatesNothing)
{
    for (const int codec : {kCodecWav, kCodecMp3, kCodecOgg, kCodecFlac, kCodecOpus}) {
        QTemporaryDir dir;
        Config config;
        config.outputFolder = dir.path();
        config.programFolder = dir.path();
        config.codec = codec;
        config.expression = QStringLiteral("budget");
        SystemClock clock;
        DirectRecorder recorder(config, clock);
        recorder.start();
        ASSERT_TRUE(recorder.facts().writing);

        const std::vector<std::int16_t> block = sineBlock(8000);
        for (int i = 0; i < 50; ++i) // the encoders settle
            recorder.block(block);
        const long before = heapAllocations();
        for (int i = 0; i < kBlocks; ++i)
            recorder.block(block);
        const long allocations = heapAllocations() - before;
        EXPECT_EQ(allocations, 0) << codecInfo(codec).extension.toStdString() << ": "
                                  << static_cast<double>(allocations) / kBlocks << " per block";
        recorder.stop();
    }
}

// VOX waiting for sound keeps the latest blocks for the pre-roll in a ring set up once.
TEST(AllocationBudget, ListeningForSoundAllocatesNothing)
{
    QTemporaryDir dir;
    Config config;
    config.outputFolder = dir.path();
    config.programFolder = dir.path();
    config.vox = true;
    config.preRollMs = 2000;
    SystemClock clock;
    DirectRecorder recorder(config, clock);
    recorder.start();
    ASSERT_TRUE(recorder.facts().armed);

    const std::vector<std::int16_t> quiet = sineBlock(100); // below the threshold
    recorder.block(quiet);
    const long before = heapAllocations();
    for (int i = 0; i < kBlocks; ++i)
        recorder.block(quiet);
    EXPECT_EQ(heapAllocations() - before, 0);
    EXPECT_FALSE(recorder.facts().writing);
}

// A VOX passage's silence waits for sound in a queue set up at the start: holding it allocates
// nothing.
TEST(AllocationBudget, HoldingAPassagesSilenceAllocatesNothing)
{
    QTemporaryDir dir;
    Config config;
    config.outputFolder = dir.path();
    config.programFolder = dir.path();
    config.codec = kCodecWav;
    config.vox = true;
    config.silenceSeconds = 60;
    FakeClock clock;
    DirectRecorder recorder(config, clock);
    recorder.start();

    const std::vector<std::int16_t> loud = sineBlock(8000);
    const std::vector<std::int16_t> quiet = sineBlock(100); // below the threshold
    for (int i = 0; i < 50; ++i)
        recorder.block(loud);
    ASSERT_TRUE(recorder.facts().writing);
    // Writing a block allocates nothing; holding one back must not either.
    long before = heapAllocations();
    for (int i = 0; i < 100; ++i)
        recorder.block(loud);
    const long writing = heapAllocations() - before;
    EXPECT_EQ(writing, 0);
    before = heapAllocations();
    for (int i = 0; i < 100; ++i) // 10 s, within the 60 s of silence that end the passage
        recorder.block(quiet);
    EXPECT_LE(heapAllocations() - before, writing);
    EXPECT_TRUE(recorder.facts().writing);
    recorder.stop();
}

// The main window's 50 refreshes a second while sound plays: the analysis, the pictures and
// their painting on a shown window.
TEST(AllocationBudget, ARefreshTickAllocatesNothing)
{
    Config config;
    config.vox = true;
    FakeClock clock;
    NullRecordingView view;
    RecordedMessages messages;
    RecordingController recorder(config, view, messages, clock);
    recorder.setRecordingFormat(makePcmFormat(kRate, 2));
    RingFeed feed(recorder);
    QWidget window;
    window.resize(300, 200);
    auto* meter = new VuMeter(&window);
    meter->setGeometry(10, 10, 28, 61);
    auto* spectrum = new SpectrumDisplay(&window);
    spectrum->setGeometry(50, 10, 254, 76);
    window.show();
    VisualRefresh::Targets targets;
    targets.window = &window;
    targets.meter = meter;
    targets.spectrum = spectrum;
    VisualRefresh refresh(config, std::move(targets));
    refresh.setRecorder(&recorder);

    std::vector<std::int16_t> noise(kRate / 10 * 2);
    std::uint32_t seed = 7;
    for (auto& s : noise) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<std::int16_t>(static_cast<int>(seed >> 16) - 32768);
    }
    for (int mode = 0; mode < kVisualModeCount; ++mode) {
        spectrum->setMode(static_cast<VisualMode>(mode));
        for (int i = 0; i < 20; ++i) { // the pictures settle
            feed(noise.data(), static_cast<int>(noise.size() * 2));
            refresh.tick();
        }
        // Only the ticks count, on this thread: the hand-over of a block to the recorder's
        // thread, and what that thread does meanwhile, are not the refresh's.
        long ticking = 0;
        for (int i = 0; i < 200; ++i) {
            if (i % 5 == 0) // a block every fifth refresh, as blocks come ten a second
                feed(noise.data(), static_cast<int>(noise.size() * 2));
            const long before = threadHeapAllocations();
            refresh.tick();
            ticking += threadHeapAllocations() - before;
        }
        EXPECT_EQ(ticking, 0) << "mode " << mode;
    }
}

} // namespace
