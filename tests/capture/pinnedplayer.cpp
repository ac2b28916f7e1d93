/*
 * Plays a fixed sample buffer into a sink through PulseAudio's threaded main loop, and makes and
 * decodes the counter signal. The constructor brings up the context, then the stream, blocking on
 * each; from then on the loop's thread calls write, which advances m_next through m_samples.
 * makeCounter and counterRuns are inverses, so the offsets 100, 8192, 256 and 16384 must change in
 * both together.
 */
#include "pinnedplayer.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace aurevant {

namespace {

// Applies to each wait separately, so the constructor can block for about twice this long.
constexpr int kStartTimeoutMs = 10000;

} // namespace

PinnedPlayer::PinnedPlayer(
    const std::string& server, const QString& sink, std::vector<std::int16_t> samples, int latencyMs)
    : m_samples(std::move(samples)), m_loop(pa_threaded_mainloop_new())
{
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Aurevant test player");
    pa_context_connect(m_context, server.c_str(), PA_CONTEXT_NOFLAGS, nullptr);
    pa_threaded_mainloop_start(m_loop);
    QElapsedTimer timer;
    timer.start();
    // Holds the lock only for the check, since the loop's thread needs it to move the state on.
    auto waitFor = [&](const std::function<bool()>& done) {
        while (true) {
            pa_threaded_mainloop_lock(m_loop);
            const bool ready = done();
            pa_threaded_mainloop_unlock(m_loop);
            if (ready)
                return true;
            if (timer.elapsed() > kStartTimeoutMs)
                return false;
            QThread::msleep(5);
        }
    };
    // Returning here leaves m_stream null and m_playing false; the destructor allows for that.
    if (!waitFor([&] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }))
        return;
    pa_threaded_mainloop_lock(m_loop);
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, "node.dont-reconnect", "true");
    m_stream = pa_stream_new_with_proplist(m_context, "pinned player", &spec, nullptr, properties);
    pa_proplist_free(properties);
    pa_buffer_attr attributes;
    attributes.maxlength = attributes.prebuf = attributes.minreq = attributes.fragsize = static_cast<std::uint32_t>(-1);
    // At 100 ms this is 4800 frames of 4 bytes, 19200 bytes; -1 leaves the choice to the server.
    attributes.tlength = latencyMs > 0
        ? static_cast<std::uint32_t>(pa_usec_to_bytes(latencyMs * PA_USEC_PER_MSEC, &spec))
        : static_cast<std::uint32_t>(-1);
    pa_stream_set_write_callback(m_stream, &PinnedPlayer::write, this);
    const QByteArray name = sink.toUtf8();
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | (latencyMs > 0 ? PA_STREAM_ADJUST_LATENCY : 0));
    pa_stream_connect_playback(m_stream, name.constData(), &attributes, flags, nullptr, nullptr);
    pa_threaded_mainloop_unlock(m_loop);
    m_playing = waitFor([&] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; });
}

PinnedPlayer::~PinnedPlayer()
{
    // Stopping joins the loop's thread, so no write callback can run during the teardown below,
    // which therefore needs no lock.
    pa_threaded_mainloop_stop(m_loop);
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    pa_threaded_mainloop_free(m_loop);
}

void PinnedPlayer::write(pa_stream* stream, std::size_t bytes, void* user)
{
    auto* self = static_cast<PinnedPlayer*>(user);
    // After the samples, silence: the stream plays on, as a paused player's does.
    std::vector<std::int16_t> piece(bytes / sizeof(std::int16_t), 0);
    // m_next never passes the size, so the subtraction cannot wrap; once the samples run out, take
    // is 0.
    const std::size_t take = std::min(piece.size(), self->m_samples.size() - self->m_next);
    std::copy_n(self->m_samples.begin() + static_cast<long>(self->m_next), take, piece.begin());
    self->m_next += take;
    // With no free callback PulseAudio copies the data, so piece may go out of scope.
    pa_stream_write(stream, piece.data(), piece.size() * sizeof(std::int16_t), nullptr, 0, PA_SEEK_RELATIVE);
}

std::vector<std::int16_t> makeCounter(int frames, int marker)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    for (int n = 0; n < frames; ++n) {
        samples[2 * n] = static_cast<std::int16_t>((n & 0x7fff) - 16384);
        // Frame 40000 with marker 1 gives left 7232 - 16384 = -9152 and right 100 + 8192 + 256 =
        // 8548. The 100 keeps digital silence from reading as a counter.
        samples[2 * n + 1] = static_cast<std::int16_t>(100 + marker * 8192 + 256 * (n >> 15));
    }
    return samples;
}

std::vector<CounterRun> counterRuns(const std::vector<std::int16_t>& stereo, int rate)
{
    std::vector<CounterRun> runs;
    bool open = false;
    CounterRun run;
    auto close = [&] {
        if (open && run.lastFrame - run.firstFrame + 1 >= rate / 100)
            runs.push_back(run);
        open = false;
    };
    for (long f = 0; f < static_cast<long>(stereo.size() / 2); ++f) {
        const int right = stereo[2 * f + 1] - 100;
        // Adding 128 rounds, so a sample one too low stays in its step: 8548 gives marker 1, high
        // 1 and count 32768 - 9152 + 16384 = 40000.
        const int marker = (right + 128) >> 13;
        const int high = (right - marker * 8192 + 128) >> 8;
        const bool counter =
            (marker == 0 || marker == 1) && high >= 0 && high < 32 && std::abs(right - marker * 8192 - 256 * high) <= 2;
        if (!counter) {
            close();
            continue;
        }
        const long count = high * 32768L + stereo[2 * f] + 16384;
        // A step of 0 to 2 instead of exactly 1 keeps a single off-by-one sample from splitting
        // the run.
        if (open && marker == run.marker && count - run.lastCount >= 0 && count - run.lastCount <= 2 &&
            f == run.lastFrame + 1) {
            run.lastFrame = f;
            run.lastCount = count;
            continue;
        }
        close();
        run = {marker, f, f, count, count};
        open = true;
    }
    // A run that reaches the recording's end has no later frame to close it.
    close();
    return runs;
}

} // namespace aurevant
