// The replay buffer's memory: feeds minutes of 48 kHz stereo through it as fast as it encodes and
// prints what it reserved and touched and the process's peak resident size. Run it under
// /usr/bin/time -v with 0 minutes (off) and with 10 to compare; see replay-bench.sh.
//   replay_bench MINUTES_KEPT MINUTES_FED tone|music|noise
#include "recording/replaybuffer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include <sys/resource.h>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
constexpr int kBlockFrames = kRate / 10;

// tone: one sine; music: tones with quiet noise, which packs about as well as music does; noise:
// full-scale white noise, which does not pack at all (the worst case).
class Signal {
public:
    explicit Signal(const char* kind) : m_kind(kind) { }
    void fill(std::vector<std::int16_t>& block)
    {
        for (std::size_t i = 0; i < block.size(); i += 2) {
            m_seed = m_seed * 1664525u + 1013904223u;
            const double t = static_cast<double>(m_frame++) / kRate;
            double v = 0;
            if (std::strcmp(m_kind, "noise") == 0) {
                v = static_cast<std::int16_t>(m_seed >> 16);
            } else {
                v = 9000.0 * std::sin(2 * std::numbers::pi * 440 * t);
                if (std::strcmp(m_kind, "music") == 0)
                    v = 0.6 * v + 4000.0 * std::sin(2 * std::numbers::pi * 1250 * t) +
                        static_cast<int>(m_seed >> 24) - 128;
            }
            block[i] = static_cast<std::int16_t>(v);
            block[i + 1] = static_cast<std::int16_t>(v * 0.8);
        }
    }

private:
    const char* m_kind;
    std::uint32_t m_seed = 1;
    std::int64_t m_frame = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MINUTES_KEPT MINUTES_FED tone|music|noise\n", argv[0]);
        return 2;
    }
    const int kept = std::atoi(argv[1]);
    const int fed = std::atoi(argv[2]);
    ReplayBuffer buffer;
    if (kept > 0 && !buffer.setLength(kept * 60, makePcmFormat(kRate, 2)))
        return 1;
    Signal signal(argv[3]);
    std::vector<std::int16_t> block(kBlockFrames * 2);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < fed * 60 * 10; ++i) {
        signal.fill(block);
        buffer.keep(block.data(), static_cast<int>(block.size() * 2));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("kept %d min, fed %d min of %s in %.1f s: %.1f s kept, %.1f MB reserved, %.1f MB touched, "
                "peak RSS %.1f MB\n",
        kept, fed, argv[3], seconds, static_cast<double>(buffer.keptFrames()) / kRate,
        static_cast<double>(buffer.reservedBytes()) / 1e6, static_cast<double>(buffer.touchedBytes()) / 1e6,
        static_cast<double>(usage.ru_maxrss) / 1e3);
    return 0;
}
