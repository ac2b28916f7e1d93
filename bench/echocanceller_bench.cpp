// Cost of removing the output's echo from one 100 ms batch of a mix's microphone, the work the
// capture thread adds ten times a second when echo removal is on; once still searching for the
// delay (the output silent), once cancelling.
#include "allocationcount.h"
#include "capture/echocanceller.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace aurevant;

namespace {

void echoBatch(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const bool echo = state.range(2) != 0;
    const bool reduceNoise = state.range(3) != 0;
    const auto frames = static_cast<std::size_t>(rate / 10);
    const std::size_t samples = frames * static_cast<std::size_t>(channels);
    // Ten seconds of noise on the output and the microphone hearing it 80 ms later, played round.
    const std::size_t length = static_cast<std::size_t>(rate) * 10 * static_cast<std::size_t>(channels);
    const std::size_t delay = static_cast<std::size_t>(rate) * 80 / 1000 * static_cast<std::size_t>(channels);
    std::vector<float> output(length);
    std::vector<float> microphone(length);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (float& sample : output)
        sample = echo ? noise(random) : 0.0f;
    for (std::size_t i = 0; i < length; ++i)
        microphone[i] = 0.5f * output[(i + length - delay) % length] +
            0.01f * std::sin(static_cast<float>(i / static_cast<std::size_t>(channels)) * 0.06f);
    EchoCanceller canceller(channels, rate, {.removeEcho = true, .reduceNoise = reduceNoise});
    std::vector<float> batch(samples);
    std::size_t at = 0;
    auto processOne = [&] {
        std::copy_n(microphone.begin() + static_cast<std::ptrdiff_t>(at), samples, batch.begin());
        canceller.process(batch.data(), output.data() + at, frames);
        at = (at + samples) % length;
    };
    // Past the search: the delay is found and the filter adapted.
    for (int i = 0; i < 50; ++i)
        processOne();
    const long before = heapAllocations();
    for (auto _ : state) {
        processOne();
        benchmark::DoNotOptimize(batch.data());
    }
    state.counters["allocs/batch"] =
        benchmark::Counter(static_cast<double>(heapAllocations() - before) / static_cast<double>(state.iterations()));
    state.counters["delay found (ms)"] = canceller.echoDelayFrames() * 1000.0 / rate;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}
BENCHMARK(echoBatch)
    ->ArgNames({"rate", "channels", "echo", "noise"})
    ->Args({48000, 2, 1, 0})
    ->Args({48000, 2, 0, 0})
    ->Args({48000, 2, 1, 1})
    ->Args({44100, 2, 1, 0})
    ->Args({48000, 1, 1, 0});

} // namespace

BENCHMARK_MAIN();
