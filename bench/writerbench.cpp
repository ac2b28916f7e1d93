// Feeds program-like audio through one of the encoding writers in 100 ms blocks, so that its CPU
// time can be set beside the command-line encoders' on the very same audio (see
// writers_vs_cli.sh). "generate" writes the audio as raw PCM to stdout; "encode" reads raw PCM
// from stdin into a writer, then reports its CPU time and the heap allocations per block, and
// with "--loudness" also what the loudness meter costs beside the writer.
#include "allocationcount.h"
#include "loudness/loudnessmeter.h"
#include "writers/codectable.h"

#include <QCoreApplication>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace aurevant;

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlockBytes = kRate / 10 * 4;

// Pink noise (Paul Kellet's filter over white noise) in phrases of changing loudness, with the
// two channels partly correlated, as music and speech are: a fair load for the encoders'
// psychoacoustics and predictors, unlike a pure tone or silence.
class ProgramAudio {
public:
    void fill(std::int16_t* out, std::size_t frames)
    {
        for (std::size_t i = 0; i < frames; ++i) {
            if (m_phraseLeft-- == 0)
                nextPhrase();
            m_gain += (m_targetGain - m_gain) * 0.0005;
            const double common = pink(m_common);
            const double left = 0.8 * common + 0.45 * pink(m_left);
            const double right = 0.8 * common + 0.45 * pink(m_right);
            out[2 * i] = clip(left * m_gain);
            out[2 * i + 1] = clip(right * m_gain);
        }
    }

private:
    struct Pink {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    };

    double white()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<double>(m_state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
    double uniform() { return 0.5 * (white() + 1.0); }

    double pink(Pink& p)
    {
        const double w = white();
        p.b0 = 0.99886 * p.b0 + w * 0.0555179;
        p.b1 = 0.99332 * p.b1 + w * 0.0750759;
        p.b2 = 0.96900 * p.b2 + w * 0.1538520;
        p.b3 = 0.86650 * p.b3 + w * 0.3104856;
        p.b4 = 0.55000 * p.b4 + w * 0.5329522;
        p.b5 = -0.7616 * p.b5 - w * 0.0168980;
        const double out = p.b0 + p.b1 + p.b2 + p.b3 + p.b4 + p.b5 + p.b6 + w * 0.5362;
        p.b6 = w * 0.115926;
        return out * 0.11;
    }

    void nextPhrase()
    {
        // Between 0.5 and 4 seconds, between -30 and -6 dBFS.
        m_phraseLeft = static_cast<std::uint64_t>((0.5 + 3.5 * uniform()) * kRate);
        m_targetGain = 32767.0 * std::pow(10.0, (-30.0 + 24.0 * uniform()) / 20.0) * 3.0;
    }

    static std::int16_t clip(double v)
    {
        return static_cast<std::int16_t>(std::lrint(std::fmax(-32768.0, std::fmin(32767.0, v))));
    }

    std::uint64_t m_state = 0x9E3779B97F4A7C15ull;
    std::uint64_t m_phraseLeft = 0;
    double m_gain = 0;
    double m_targetGain = 0;
    Pink m_common, m_left, m_right;
};

int generate(long seconds)
{
    ProgramAudio audio;
    std::vector<std::int16_t> block(kBlockBytes / 2);
    for (long i = 0; i < seconds * 10; ++i) {
        audio.fill(block.data(), block.size() / 2);
        if (std::fwrite(block.data(), 1, kBlockBytes, stdout) != kBlockBytes)
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

bool readBlock(std::vector<std::uint8_t>& block)
{
    std::size_t filled = 0;
    while (filled < block.size()) {
        const ssize_t got = ::read(STDIN_FILENO, block.data() + filled, block.size() - filled);
        if (got <= 0)
            return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of this thread, in seconds, to the nanosecond: fine enough to time one block.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// With `measureLoudness`, every block also goes through the loudness meter, as in a recording
// with loudness tags, and the meter's CPU time is set beside the writer's.
int encode(const std::string& codecName, const QString& path, bool measureLoudness)
{
    const int codec = codecName == "mp3" ? kCodecMp3
        : codecName == "ogg"             ? kCodecOgg
        : codecName == "flac"            ? kCodecFlac
        : codecName == "opus"            ? kCodecOpus
                                         : kCodecWav;
    WriterContext context;
    context.format = makePcmFormat(kRate, 2);
    context.mp3BitrateIndex = 5; // 128 kbit/s at 48000 Hz
    context.oggQuality = 4;
    context.flacLevel = 4;
    context.opusKbps = 96;
    context.replaceExisting = true; // the output named on the command line

    std::vector<std::uint8_t> block(kBlockBytes);
    long blocks = 0;
    long allocationsAfterWarmUp = 0;
    long blocksAfterWarmUp = 0;
    context.loudnessTags = measureLoudness;
    std::optional<LoudnessMeter> loudness;
    if (measureLoudness)
        loudness.emplace(kRate, 2);
    double writerSeconds = 0.0;
    double loudnessSeconds = 0.0;
    const double start = cpuSeconds();
    {
        const std::unique_ptr<AudioWriter> writer = createWriter(codec, path, context);
        while (readBlock(block)) {
            const long before = heapAllocations();
            const double writeStart = threadCpuSeconds();
            writer->write(block.data(), static_cast<int>(block.size()));
            const double writeEnd = threadCpuSeconds();
            writerSeconds += writeEnd - writeStart;
            if (loudness) {
                loudness->add(reinterpret_cast<const std::int16_t*>(block.data()), static_cast<int>(block.size() / 4));
                loudnessSeconds += threadCpuSeconds() - writeEnd;
            }
            // The encoders size their buffers in the first seconds.
            if (++blocks > 100) {
                allocationsAfterWarmUp += heapAllocations() - before;
                ++blocksAfterWarmUp;
            }
        }
    }
    std::fprintf(stderr, "%s writer: %ld blocks, %.2f s CPU, %.3f heap allocations per block after 10 s\n",
        codecName.c_str(), blocks, cpuSeconds() - start,
        blocksAfterWarmUp ? static_cast<double>(allocationsAfterWarmUp) / blocksAfterWarmUp : 0.0);
    if (loudness) {
        std::fprintf(stderr, "%s: write %.3f s CPU, loudness meter %.3f s CPU = %.1f%% of the writer (%.2f LUFS)\n",
            codecName.c_str(), writerSeconds, loudnessSeconds, 100.0 * loudnessSeconds / writerSeconds,
            loudness->result() ? loudness->result()->lufs : 0.0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 3)
        return generate(std::atol(argv[2]));
    if (mode == "encode" && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "--loudness") == 0)))
        return encode(argv[2], QString::fromLocal8Bit(argv[3]), argc == 5);
    std::fprintf(
        stderr, "usage: %s generate <seconds> | encode <mp3|ogg|flac|opus|wav> <file> [--loudness]\n", argv[0]);
    return 2;
}
