// Measures the capture path against the server in the environment (PULSE_SERVER or the user's):
//   capture_bench listen <seconds>   blocks, frames and lost audio while listening, nothing written
//   capture_bench latency <count>    time from an impulse entering the sink to its block being read from the ring
// Prints one line of figures; CPU time comes from /usr/bin/time around it (see capture-bench.sh).
#include "audio/ringreader.h"
#include "base/messages.h"
#include "capture/pulsesource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace aurevant;

namespace {

class PrintedMessages final : public UserMessages {
public:
    void showMessage(Icon, const QString& caption, const QString& text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool askYesNo(Icon, const QString&, const QString&) override { return true; }
};

// Reads the source's ring on this thread as soon as the capture wakes it, as the recorder does on
// its own, in blocks of up to the capture's batch (just over a tenth of a second).
class RingDrain {
public:
    RingDrain(PulseSource& source, RingReader::BlockHandler handler)
        : m_source(source), m_handler(std::move(handler)), m_notifier(source.wakeUp()->fd(), QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { read(); });
    }

private:
    void read()
    {
        // Acknowledged before reading, so that a wake-up sent while the ring is being drained
        // fires the notifier again instead of being cleared unseen.
        m_source.wakeUp()->acknowledge();
        // The reader is built at the first wake-up that finds a ring and then kept. It is handed
        // the ring without a share in it, so m_ring keeps the ring alive for as long as the reader
        // needs it.
        if (!m_reader && m_source.ring()) {
            m_ring = m_source.ring();
            m_reader = std::make_unique<RingReader>(*m_ring, kMaxPcmBlockBytes);
        }
        if (!m_reader)
            return;
        const WaveFormat format = makePcmFormat(static_cast<std::uint32_t>(m_source.sampleRate()), 2);
        // Two percent over a tenth of a second, cut to whole frames: at 48000 Hz in 16-bit stereo
        // 192000 bytes a second give 19200, then 19584 bytes, or 4896 frames and 102 ms. A batch
        // of exactly 100 ms therefore fits in one block.
        const int blockBytes = static_cast<int>(
            (std::uint64_t{format.avgBytesPerSec} / 10 * 51 / 50) / format.blockAlign * format.blockAlign);
        // Gaps are skipped here; listen() takes the lost time from the source instead.
        m_reader->drain(blockBytes, m_handler, [](const AudioRing::Gap&) {});
    }

    PulseSource& m_source;
    RingReader::BlockHandler m_handler;
    std::shared_ptr<AudioRing> m_ring;
    std::unique_ptr<RingReader> m_reader;
    QSocketNotifier m_notifier;
};

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Counts what arrives until the timer ends the event loop, then compares it with the nominal rate.
// Returns 0 when the capture is still running and lost nothing, otherwise 1.
int listen(PulseSource& source, int seconds)
{
    long long frames = 0;
    long long blocks = 0;
    long long framesAfterFirst = 0;
    SteadyClock::time_point first;
    SteadyClock::time_point last;
    RingDrain drain(source, [&](const void*, int size) {
        last = SteadyClock::now();
        // The clock starts when the first block has already arrived, so its frames stay out of the
        // rate. Three blocks of 4800 frames at 0, 100 and 200 ms count as 9600 frames over 0.2 s,
        // which is 48000 a second.
        if (blocks == 0)
            first = last;
        else
            framesAfterFirst += size / 4;
        frames += size / 4;
        ++blocks;
    });
    const auto start = SteadyClock::now();
    source.selectDevice(source.defaultAdapter(), source.defaultEndpoint(),
        makePcmFormat(static_cast<std::uint32_t>(source.sampleRate()), 2));
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const long long lostMs = source.lostAudioMs();
    const bool running = source.isCaptureRunning();
    source.closeDevice();
    const double elapsed = std::chrono::duration<double>(last - first).count();
    const double expected = elapsed * source.sampleRate();
    std::printf("listen: rate %d, wall %.3f s, blocks %lld, frames %lld, frames after first block %lld over %.3f s "
                "(expected %.0f, deviation %+.4f%%), audio lost %lld ms, still running %d\n",
        source.sampleRate(), secondsSince(start), blocks, frames, framesAfterFirst, elapsed, expected,
        expected > 0 ? 100.0 * (framesAfterFirst - expected) / expected : 0.0, lostMs, running ? 1 : 0);
    return running && lostMs == 0 ? 0 : 1;
}

// Plays silence in 5 ms pieces with an impulse every `period`; records when each impulse is due
// to enter the sink (write time plus the playback buffer's latency).
class ImpulsePlayer {
public:
    explicit ImpulsePlayer(int rate) : m_rate(rate) { }

    // Runs on a thread of its own. Both vectors must already hold count elements, because they are
    // filled by index while the other thread reads them and must not be resized.
    void run(int count, std::vector<SteadyClock::time_point>& entered, std::vector<SteadyClock::time_point>& written,
        std::atomic<int>& played)
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(m_rate), 2};
        pa_buffer_attr attributes;
        // The value -1 leaves a field to the server; tlength alone asks for something, a 10 ms
        // buffer, which is 3840 bytes for stereo floats at 48000 Hz.
        attributes.maxlength = attributes.prebuf = attributes.minreq = attributes.fragsize =
            static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(10000, &spec));
        int error = 0;
        pa_simple* stream = pa_simple_new(
            nullptr, "capture_bench", PA_STREAM_PLAYBACK, nullptr, "impulses", &spec, nullptr, &attributes, &error);
        if (!stream) {
            std::fprintf(stderr, "playback: %s\n", pa_strerror(error));
            return;
        }
        const int piece = m_rate / 200;
        std::vector<float> silence(static_cast<std::size_t>(piece) * 2, 0.0f);
        std::vector<float> impulse = silence;
        // One frame on both channels; at full volume 0.5 is about 16384 in 16 bits, well over the
        // 1000 that latency() looks for.
        impulse[0] = impulse[1] = 0.5f;
        const int piecesPerImpulse = 200 * 7 / 10; // 700 ms apart, out of step with the 100 ms blocks
        for (int i = 0; i < count; ++i) {
            // The writes block once the buffer is full, which paces this loop at playing speed. At
            // 48000 Hz 140 silent pieces and the impulse's own make 705 ms, so an impulse falls 5
            // ms later within a 100 ms block than the one before.
            for (int p = 0; p < piecesPerImpulse; ++p)
                pa_simple_write(stream, silence.data(), silence.size() * sizeof(float), &error);
            // Asked before the impulse is written, so the answer covers the audio still queued
            // ahead of it.
            const pa_usec_t latency = pa_simple_get_latency(stream, &error);
            written[static_cast<std::size_t>(i)] = SteadyClock::now();
            entered[static_cast<std::size_t>(i)] =
                written[static_cast<std::size_t>(i)] + std::chrono::microseconds(latency);
            pa_simple_write(stream, impulse.data(), impulse.size() * sizeof(float), &error);
            // Released after both times are stored; the reader's acquire load then guarantees that
            // entries below played are complete.
            played.store(i + 1, std::memory_order_release);
        }
        for (int p = 0; p < piecesPerImpulse; ++p)
            pa_simple_write(stream, silence.data(), silence.size() * sizeof(float), &error);
        pa_simple_drain(stream, &error);
        pa_simple_free(stream);
    }

private:
    int m_rate;
};

int latency(PulseSource& source, int count)
{
    std::vector<SteadyClock::time_point> entered(static_cast<std::size_t>(count));
    std::vector<SteadyClock::time_point> written(static_cast<std::size_t>(count));
    std::vector<double> measured;
    std::vector<double> sinceWrite; // an upper bound: includes the playback stream's own buffer
    std::atomic<int> played{0};
    int blocks = 0;
    RingDrain drain(source, [&](const void* data, int size) {
        ++blocks;
        const auto* samples = static_cast<const std::int16_t*>(data);
        const bool loud = std::any_of(samples, samples + size / 2, [](std::int16_t s) { return s > 1000; });
        // Impulses are matched in order of arrival, so the number measured so far is the index of
        // the next. The comparison with played ignores loud sound heard before an impulse has been
        // sent and keeps index within the filled entries.
        const int index = static_cast<int>(measured.size());
        if (loud && index < played.load(std::memory_order_acquire)) {
            const auto now = SteadyClock::now();
            measured.push_back(
                std::chrono::duration<double, std::milli>(now - entered[static_cast<std::size_t>(index)]).count());
            sinceWrite.push_back(
                std::chrono::duration<double, std::milli>(now - written[static_cast<std::size_t>(index)]).count());
        }
    });
    source.selectDevice(source.defaultAdapter(), source.defaultEndpoint(),
        makePcmFormat(static_cast<std::uint32_t>(source.sampleRate()), 2));
    ImpulsePlayer player(source.sampleRate());
    std::thread playing;
    QTimer poll;
    // This and the drain's handler run in the same event loop, so blocks and measured need no
    // lock. joinable() stays true from the start of the thread until the join, so it starts once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // An idle sink starts its monitor only after a while; impulses before that would be lost.
        if (blocks > 0 && !playing.joinable())
            playing = std::thread([&] { player.run(count, entered, written, played); });
        if (static_cast<int>(measured.size()) >= count)
            QCoreApplication::quit();
    });
    poll.start(50);
    // Ends the run when impulses go missing: 20 allow 25 s, while sending them takes about 14 s.
    QTimer::singleShot(count * 1000 + 5000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // The thread writes to this function's locals, so it must finish before they go.
    if (playing.joinable())
        playing.join();
    source.closeDevice();
    if (measured.empty()) {
        std::printf("latency: no impulse arrived\n");
        return 1;
    }
    std::vector<double> sorted = measured;
    std::sort(sorted.begin(), sorted.end());
    std::sort(sinceWrite.begin(), sinceWrite.end());
    std::printf("latency: %zu impulses, median %.1f ms, min %.1f ms, max %.1f ms (from the write: median %.1f ms, "
                "max %.1f ms)\n",
        sorted.size(), sorted[sorted.size() / 2], sorted.front(), sorted.back(), sinceWrite[sinceWrite.size() / 2],
        sinceWrite.back());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: capture_bench listen <seconds> | latency <count>\n");
        return 2;
    }
    PrintedMessages messages;
    PulseSource source(messages);
    // Text that is not a number becomes 1, as does 0, so the vectors in latency() have at least
    // one entry.
    const int amount = std::max(1, std::atoi(argv[2]));
    if (std::strcmp(argv[1], "listen") == 0)
        return listen(source, amount);
    if (std::strcmp(argv[1], "latency") == 0)
        return latency(source, amount);
    return 2;
}
