// One tick of the main window's visual refresh while recording: the spectrum analysis and picture
// with its blend, and the VU meter, in time and heap allocations; each spectrum picture alone; and
// the size text the window shows.
#include "allocationcount.h"
#include "controls/digittimedisplay.h"
#include "controls/skinnedslider.h"
#include "controls/spectrumdisplay.h"
#include "controls/vumeter.h"
#include "mainwindow/visualrefresh.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "support/ringfeed.h"
#include "writers/codectable.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = kRate / 10;

// The same samples in each run, from a fixed seed: 4800 frames of two channels, 9600 values.
std::vector<std::int16_t> noiseBlock()
{
    std::vector<std::int16_t> samples(kFrames * 2);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-20000, 20000);
    for (auto& s : samples)
        s = static_cast<std::int16_t>(value(random));
    return samples;
}

// Builds the recorder, the controls and the refresh without a main window, feeds one block of
// noise, then times tick() alone. The benchmark's argument is the index of the visual mode.
void BM_RefreshTick(benchmark::State& state)
{
    Config config;
    config.vox = true;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    RecordingController recorder(config, view, messages, clock);
    recorder.setRecordingFormat(makePcmFormat(kRate, 2));
    DigitTimeDisplay time;
    SkinnedSlider position;
    VuMeter meter;
    meter.resize(28, 61);
    SpectrumDisplay spectrum;
    spectrum.setMode(static_cast<VisualMode>(state.range(0)));
    spectrum.show();
    VisualRefresh::Targets targets;
    // The refresh is handed plain pointers, so the controls are declared before it and are
    // destroyed after it.
    targets.time = &time;
    targets.position = &position;
    targets.meter = &meter;
    targets.spectrum = &spectrum;
    VisualRefresh refresh(config, std::move(targets));
    refresh.setRecorder(&recorder);
    const auto block = noiseBlock();
    RingFeed feed(recorder);
    // The feed takes a length in bytes: 9600 samples of 2 bytes are 19,200.
    feed(block.data(), static_cast<int>(block.size() * 2));
    // One tick ahead of the count, so that what only the first one allocates does not weigh on the
    // average.
    refresh.tick();

    const long before = heapAllocations();
    for (auto _ : state)
        refresh.tick();
    state.counters["allocations/tick"] =
        static_cast<double>(heapAllocations() - before) / static_cast<double>(state.iterations());
}
// One run for each mode, from 0 to kVisualModeCount - 1.
BENCHMARK(BM_RefreshTick)->DenseRange(0, kVisualModeCount - 1)->Unit(benchmark::kMicrosecond);

void BM_SpectrumFrame(benchmark::State& state)
{
    SpectrumPicture picture(SpectrumDisplay::kBack, SpectrumDisplay::kFore);
    picture.setMode(static_cast<VisualMode>(state.range(0)));
    const auto block = noiseBlock();
    // No frame is drawn before this count, unlike the tick above: what the first frame allocates
    // is spread over the iterations, and shows more in a short run.
    const long before = heapAllocations();
    for (auto _ : state)
        picture.drawBuffer(block.data(), static_cast<int>(block.size() * 2), 20, kRate, 2);
    state.counters["allocations/frame"] =
        static_cast<double>(heapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SpectrumFrame)->DenseRange(0, kVisualModeCount - 1)->Unit(benchmark::kMicrosecond);

// What the size text allocates each time the window formats it.
void BM_FileSizeText(benchmark::State& state)
{
    std::int64_t bytes = 500000000;
    long allocations = 0;
    for (auto _ : state) {
        const long before = heapAllocations();
        // Grows by one block of 19,200 bytes, as a running take would, so that successive
        // iterations format different sizes.
        bytes += kFrames * 4;
        benchmark::DoNotOptimize(fileSizeText(bytes));
        allocations += heapAllocations() - before;
    }
    state.counters["allocs/text"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}
BENCHMARK(BM_FileSizeText);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which loads its platform plugin when constructed; the widgets
    // then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
