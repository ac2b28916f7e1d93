// Measures the recorder's per-block path, TakeRecorder::processBlock() driven on one thread as the
// recorder thread drives it: the peak scan against memcpy, one processBlock() with the WAV writer
// (time and heap allocations), and an hour of audio through processBlock() against plain fwrite.
#include "allocationcount.h"
#include "base/clock.h"
#include "recording/peaks.h"
#include "recording/takerecorder.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "writers/codectable.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
// A tenth of a second: 48000 / 10 = 4800 frames of 4 bytes, two 16-bit channels.
constexpr int kBlockBytes = kRate / 10 * 4; // 19,200 bytes
// 3600 s in blocks of a tenth of a second; at 19,200 bytes each, an hour is 691,200,000 bytes.
constexpr int kBlocksPerHour = 36000;

// The fixed seed gives the same 9600 interleaved samples in each run, so timings differ by the
// code under test and not by its input.
std::vector<std::int16_t> noiseBlock()
{
    std::vector<std::int16_t> samples(kBlockBytes / 2);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-20000, 20000);
    for (auto& s : samples)
        s = static_cast<std::int16_t>(value(random));
    return samples;
}

void BM_Memcpy(benchmark::State& state)
{
    const auto source = noiseBlock();
    std::vector<std::int16_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kBlockBytes);
        // Nothing reads the copy, so without these two calls the compiler could drop the memcpy
        // and the loop would time nothing.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}
BENCHMARK(BM_Memcpy);

void BM_StereoPeaks(benchmark::State& state)
{
    const auto block = noiseBlock();
    for (auto _ : state) {
        benchmark::DoNotOptimize(stereoPeaks(block.data(), kBlockBytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}
BENCHMARK(BM_StereoPeaks);

// What the recorder tells, for measurements: nothing is kept.
class NullEvents final : public RecorderEvents {
public:
    void tell(const RecorderEvent&) override { }
};

// A take that runs as long as the object lives: the constructor sets the format and starts it, the
// destructor stops and finishes it. A benchmark that makes one inside its timed loop therefore
// times the opening and closing too.
struct WavRecording {
    explicit WavRecording(const QString& folder)
    {
        TakeRecorder::StartRequest request;
        request.settings.outputFolder = folder;
        request.settings.programFolder = folder;
        request.settings.codec = kCodecWav;
        request.settings.expression = QStringLiteral("bench");
        recorder.setRecordingFormat(makePcmFormat(kRate, 2));
        recorder.start(request);
    }
    ~WavRecording()
    {
        recorder.stop(true);
        recorder.finishRecording();
    }
    SystemClock clock;
    NullEvents events;
    RecordedMessages messages;
    // Declared last because it is built from the three members above; members are destroyed in
    // reverse order, so they outlive it.
    TakeRecorder recorder{events, messages, clock};
};

void BM_ProcessBlockWithWavWriter(benchmark::State& state)
{
    QTemporaryDir dir;
    // Declared after the folder and so destroyed before it: the take is finished while its folder
    // still exists.
    WavRecording recording(dir.path());
    const auto block = noiseBlock();
    long allocations = 0;
    for (auto _ : state) {
        // Read right before and after the call, so that starting the take and the benchmark's own
        // work stay out of the count.
        const long before = heapAllocations();
        recording.recorder.processBlock(block.data(), kBlockBytes);
        allocations += heapAllocations() - before;
    }
    state.counters["allocs/block"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}
BENCHMARK(BM_ProcessBlockWithWavWriter)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_HourThroughProcessBlockToWav(benchmark::State& state)
{
    const auto block = noiseBlock();
    for (auto _ : state) {
        // Folder and take are made and destroyed in each iteration, so the time covers them as
        // well as the 36,000 blocks.
        QTemporaryDir dir;
        WavRecording recording(dir.path());
        for (int i = 0; i < kBlocksPerHour; ++i)
            recording.recorder.processBlock(block.data(), kBlockBytes);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kBlocksPerHour} * kBlockBytes);
}
// Real time counts waiting for the disk, which CPU time would leave out; three hours are run
// instead of a number the library picks.
BENCHMARK(BM_HourThroughProcessBlockToWav)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HourWithPlainFwrite(benchmark::State& state)
{
    const auto block = noiseBlock();
    for (auto _ : state) {
        QTemporaryDir dir;
        FILE* file = std::fopen(QFile::encodeName(dir.filePath(QStringLiteral("plain.raw"))).constData(), "wb");
        for (int i = 0; i < kBlocksPerHour; ++i)
            std::fwrite(block.data(), 1, kBlockBytes, file);
        // Writes out what stdio still buffers, inside the timed loop as the recorder's finish is
        // above.
        std::fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{kBlocksPerHour} * kBlockBytes);
}
BENCHMARK(BM_HourWithPlainFwrite)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
