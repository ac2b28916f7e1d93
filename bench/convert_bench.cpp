// Cost of converting one 100 ms batch, the work the capture thread does ten times a second: from
// float (a mix, or a server that is not 16-bit) and from the server's own 16 bits at a level other
// than 50 (at 50 such a batch goes into the ring unconverted).
#include "allocationcount.h"
#include "capture/formatconverter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace aurevant;

namespace {

constexpr int kOutputRate = 48000;

template <typename Sample> void convertBatch(benchmark::State& state)
{
    const int inputRate = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    FormatConverter converter(inputRate, channels, kOutputRate);
    const int frames = inputRate / 10;
    std::vector<Sample> batch(static_cast<std::size_t>(frames) * channels);
    std::vector<std::int16_t> output(kMaxPcmBlockBytes / 2);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const float value = 0.5f * std::sin(static_cast<float>(i) * 0.01f);
        batch[i] = static_cast<Sample>(sizeof(Sample) == 2 ? value * 32767.0f : value);
    }
    const long before = heapAllocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(batch.data(), frames, 0.8f, output.data()));
    state.counters["allocs/batch"] =
        benchmark::Counter(static_cast<double>(heapAllocations() - before) / state.iterations());
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(convertBatch<float>)->Args({48000, 2})->Args({48000, 6})->Args({44100, 2});
BENCHMARK(convertBatch<std::int16_t>)->Args({48000, 2})->Args({48000, 1})->Args({44100, 2});

} // namespace

BENCHMARK_MAIN();
