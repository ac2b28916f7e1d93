// Cost of converting one 100 ms batch, the work the capture thread does ten times a second.
#include "allocationcount.h"
#include "capture/formatconverter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace aurevant;

namespace {

// The arguments are input rate and channel count: stereo at the output rate, six channels to mix
// down, and a rate that needs resampling.
void convertBatch(benchmark::State& state)
{
    const int inputRate = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    constexpr int kOutputRate = 48000;
    FormatConverter converter(inputRate, channels, kOutputRate);
    const int frames = inputRate / 10;
    std::vector<float> batch(static_cast<std::size_t>(frames) * channels);
    std::vector<std::int16_t> output(kMaxPcmBlockBytes / 2);
    for (std::size_t i = 0; i < batch.size(); ++i)
        batch[i] = 0.5f * std::sin(static_cast<float>(i) * 0.01f);
    // Read after the buffers are built, so their memory is left out. Whatever the converter
    // allocates in its first calls is included and spread over the iterations.
    const long before = heapAllocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(batch.data(), frames, 1.0f, output.data()));
    state.counters["allocs/batch"] =
        benchmark::Counter(static_cast<double>(heapAllocations() - before) / state.iterations());
    // Items are input frames, 4,800 a batch at 48,000 Hz and 4,410 at 44,100.
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(convertBatch)->Args({48000, 2})->Args({48000, 6})->Args({44100, 2});

} // namespace

BENCHMARK_MAIN();
