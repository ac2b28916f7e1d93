#include "playback/playbackstream.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace aurevant {

namespace {

// The server keeps about this much ahead of what is heard, refilled in steps of kRefillMs: few
// wake-ups, while pause, seek and volume act on the server at once and so never wait for it.
// Of the whole, the server gives the sink (kBufferMs - 2 * kRefillMs) / 2 as its latency: 100 ms,
// which leaves the sink a calm pace; a larger step alone would shrink that and wake the sink more
// often than it saves us.
constexpr int kBufferMs = 600;
constexpr int kRefillMs = 200;
// While samples are awaited after the start or a seek, the loop looks again this often.
constexpr int kFillWakeUpMs = 100;
// The decoded samples kept for latestData: more than the server can hold ahead.
constexpr int kRingSeconds = 2;
// Frames decoded once at opening, to tell a damaged file from a playable one.
constexpr sf_count_t kProbeFrames = 4096;

// Lets go of an operation whose callback, if any, is still to run.
void releaseOperation(pa_operation* operation)
{
    // Dropping the reference does not cancel the operation. The calls that start one return null
    // when they fail, hence the test.
    if (operation)
        pa_operation_unref(operation);
}

QString decoderReason(SNDFILE* file)
{
    return QString::fromLocal8Bit(sf_strerror(file));
}

} // namespace

PlaybackStream::PlaybackStream(Id id, const QString& path, float volume, Notices notices, std::string server)
    : m_id(id), m_path(path), m_server(std::move(server)), m_notices(std::move(notices)), m_volume(volume)
{
    SF_INFO info{};
    m_file.reset(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!m_file)
        throw PlaybackError(decoderReason(nullptr).toStdString());
    if (info.channels < 1 || info.channels > kMaxChannels)
        throw PlaybackError(
            QCoreApplication::translate("PlaybackStream", "The file has %1 channels; at most %2 can be played.")
                .arg(info.channels)
                .arg(kMaxChannels)
                .toStdString());
    if (info.samplerate < 1 || info.samplerate > static_cast<int>(PA_RATE_MAX))
        throw PlaybackError(
            QCoreApplication::translate("PlaybackStream", "The file's sample rate of %1 Hz cannot be played.")
                .arg(info.samplerate)
                .toStdString());
    m_rate = info.samplerate;
    m_channels = info.channels;
    // Samples of a floating-point file come scaled to the 16-bit range, not clipped.
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    if (encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE)
        sf_command(m_file.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);

    std::vector<std::int16_t> probe(static_cast<std::size_t>(kProbeFrames) * static_cast<std::size_t>(m_channels));
    const sf_count_t probed = sf_readf_short(m_file.get(), probe.data(), kProbeFrames);
    if (probed <= 0) {
        const bool damaged = sf_error(m_file.get()) != SF_ERR_NO_ERROR;
        throw PlaybackError(damaged
                ? decoderReason(m_file.get()).toStdString()
                : QCoreApplication::translate("PlaybackStream", "The file holds no audio.").toStdString());
    }
    if (sf_seek(m_file.get(), 0, SEEK_SET) != 0)
        throw PlaybackError(decoderReason(m_file.get()).toStdString());
    m_frames = info.frames > 0 && info.frames < SF_COUNT_MAX ? info.frames : probed;
    m_lengthBytes = m_frames * m_channels * static_cast<std::int64_t>(sizeof(std::int16_t));

    m_ringFrames = std::max<std::int64_t>(std::int64_t{m_rate} * kRingSeconds, kDataBytes);
    m_ring.resize(static_cast<std::size_t>(m_ringFrames * m_channels));

    m_mainloop.reset(pa_mainloop_new());
    if (!m_mainloop)
        throw PlaybackError(
            QCoreApplication::translate("PlaybackStream", "The sound server's main loop cannot be made.")
                .toStdString());
    m_thread = std::thread([this] { execute(); });
    pthread_setname_np(m_thread.native_handle(), "playback");
}

PlaybackStream::~PlaybackStream()
{
    // The flag is set before the wake-up, so the loop finds it when it returns from blocking. The
    // join must finish before the members go, because the thread uses them until its end.
    m_terminate.store(true);
    pa_mainloop_wakeup(m_mainloop.get());
    if (m_thread.joinable())
        m_thread.join();
}

void PlaybackStream::play()
{
    // Stopped is final: neither play() nor pause() brings the stream back, and playing the file
    // again takes a new stream.
    if (m_wanted.load() == Wanted::Stopped)
        return;
    m_wanted.store(Wanted::Playing);
    pa_mainloop_wakeup(m_mainloop.get());
}

void PlaybackStream::pause()
{
    if (m_wanted.load() == Wanted::Stopped)
        return;
    m_wanted.store(Wanted::Paused);
    pa_mainloop_wakeup(m_mainloop.get());
}

void PlaybackStream::stop()
{
    m_wanted.store(Wanted::Stopped);
    // Cleared here too, so that the position stops advancing with the clock before the audio
    // thread has corked the stream.
    m_sounding.store(false);
    pa_mainloop_wakeup(m_mainloop.get());
}

void PlaybackStream::setVolume(float volume)
{
    m_volume.store(std::clamp(volume, 0.0f, 1.0f));
    pa_mainloop_wakeup(m_mainloop.get());
}

std::int64_t PlaybackStream::heardFrameNow() const
{
    std::int64_t frame = m_heardFrame.load();
    if (m_sounding.load()) {
        // Carries the published frame on to this moment, so the position moves smoothly between
        // turns of the audio thread. With frame 48,000 published 25 ms ago at 48000 Hz, 1,200
        // frames are added, giving 49,200. It stops at the last frame handed to the server.
        const std::int64_t elapsedNs = std::max<std::int64_t>(0, nowNs() - m_heardAtNs.load());
        frame += elapsedNs * m_rate / 1000000000;
        frame = std::min(frame, m_decodedEnd.load());
    }
    return std::clamp(frame, m_lowestHeard.load(), m_frames);
}

std::int64_t PlaybackStream::position() const
{
    return heardFrameNow() * m_channels * static_cast<std::int64_t>(sizeof(std::int16_t));
}

void PlaybackStream::setPosition(std::int64_t bytes)
{
    const std::int64_t frameBytes = m_channels * static_cast<std::int64_t>(sizeof(std::int16_t));
    // Whole division drops a partial frame: in stereo a frame is 4 bytes, so byte 1003 becomes
    // frame 250.
    const std::int64_t frame = std::clamp<std::int64_t>(bytes / frameBytes, 0, m_frames);
    // Seen at once by position(), before the audio thread gets to it.
    m_lowestHeard.store(frame);
    m_heardFrame.store(frame);
    m_heardAtNs.store(nowNs());
    // Stored after the values that position() reads. A second seek made before the audio thread
    // takes this one simply overwrites it.
    m_seekFrame.store(frame);
    pa_mainloop_wakeup(m_mainloop.get());
}

void PlaybackStream::setPositionMs(std::int64_t ms)
{
    // Past the end is the end; bounded first so that the product cannot overflow.
    const std::int64_t lengthMs = m_frames * 1000 / m_rate + 1;
    const std::int64_t frame = std::clamp<std::int64_t>(ms, 0, lengthMs) * m_rate / 1000;
    setPosition(frame * m_channels * static_cast<std::int64_t>(sizeof(std::int16_t)));
}

double PlaybackStream::bytesToSeconds(std::int64_t bytes) const
{
    if (bytes < 0)
        return -1.0;
    return static_cast<double>(bytes) / (static_cast<double>(m_rate) * m_channels * sizeof(std::int16_t));
}

bool PlaybackStream::isActive() const
{
    const Phase phase = m_phase.load();
    return (phase == Phase::Starting || phase == Phase::Running) && m_wanted.load() != Wanted::Stopped;
}

int PlaybackStream::latestData(std::int16_t* buffer, int bytes) const
{
    const std::int64_t wanted = bytes / (m_channels * static_cast<std::int64_t>(sizeof(std::int16_t)));
    const std::int64_t heard = heardFrameNow();
    const std::lock_guard lock(m_ringLock);
    const std::int64_t end = std::min(heard, m_ringEnd);
    const std::int64_t first = std::max({end - wanted, m_ringFirst, m_ringEnd - m_ringFrames});
    if (end <= first)
        return -1;
    // At most two pieces: up to the ring's end, then on from its start.
    const std::int64_t split = std::min(end, (first / m_ringFrames + 1) * m_ringFrames);
    const std::int16_t* from = m_ring.data() + (first % m_ringFrames) * m_channels;
    std::int16_t* out = std::copy(from, from + (split - first) * m_channels, buffer);
    std::copy(m_ring.data(), m_ring.data() + (end - split) * m_channels, out);
    return static_cast<int>((end - first) * m_channels * static_cast<std::int64_t>(sizeof(std::int16_t)));
}

std::int64_t PlaybackStream::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PlaybackStream::post(std::function<void()> notice) const
{
    // Queued, so the notice runs in the receiver's thread once its event loop gets there; without
    // a receiver it is dropped.
    if (m_notices.receiver)
        QMetaObject::invokeMethod(m_notices.receiver, std::move(notice), Qt::QueuedConnection);
}

// --- audio thread ---

void PlaybackStream::execute()
{
    if (connectToServer()) {
        while (!m_terminate.load()) {
            applyCommands();
            publishPosition();
            topUp();
            scheduleWakeUp();
            const Phase phase = m_phase.load();
            if (phase == Phase::Failed || pa_mainloop_iterate(m_mainloop.get(), 1, nullptr) < 0)
                break;
        }
    }
    if (m_wakeUpTimer)
        pa_mainloop_get_api(m_mainloop.get())->time_free(m_wakeUpTimer);
    m_stream.reset();
    m_context.reset();
}

// Only wakes the loop, which sets the timer again (scheduleWakeUp).
void PlaybackStream::wakeUpDue(pa_mainloop_api*, pa_time_event*, const timeval*, void*)
{ }

// The server's requests wake the loop while it plays. The timer only stands in where they may
// not come: when the buffer runs low without one (after a flush or an underrun), at the moment
// the last decoded sample is heard (so that the end is told then), and while samples are awaited.
// Paused, nothing wakes the loop but a command.
void PlaybackStream::scheduleWakeUp()
{
    if (!m_wakeUpTimer)
        return;
    pa_usec_t due = PA_USEC_INVALID;
    if (m_phase.load() == Phase::Running && !m_decoderDone && m_awaitingFill) {
        due = pa_rtclock_now() + kFillWakeUpMs * PA_USEC_PER_MSEC;
    } else if (m_phase.load() == Phase::Running && !m_corked) {
        const std::int64_t buffered = m_decodedFrame - m_heardFrame.load();
        // Should no request come, woken with half a step left to refill the rest.
        const std::int64_t lowFrames = m_decoderDone ? 0 : std::int64_t{m_rate} * kRefillMs / 2000;
        const std::int64_t frames = std::max<std::int64_t>(0, buffered - lowFrames);
        due = pa_rtclock_now() + static_cast<pa_usec_t>(frames) * PA_USEC_PER_SEC / static_cast<pa_usec_t>(m_rate) +
            PA_USEC_PER_MSEC;
    }
    pa_context_rttime_restart(m_context.get(), m_wakeUpTimer, due);
}

bool PlaybackStream::connectToServer()
{
    m_context.reset(pa_context_new(pa_mainloop_get_api(m_mainloop.get()), "Aurevant"));
    if (!m_context) {
        fail(QCoreApplication::translate("PlaybackStream", "The sound server cannot be reached."));
        return false;
    }
    pa_context_set_state_callback(m_context.get(), &PlaybackStream::contextChanged, this);
    if (pa_context_connect(
            m_context.get(), m_server.empty() ? nullptr : m_server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        fail(QCoreApplication::translate("PlaybackStream", "The sound server cannot be reached: %1")
                 .arg(QString::fromLocal8Bit(pa_strerror(pa_context_errno(m_context.get())))));
        return false;
    }
    while (pa_context_get_state(m_context.get()) != PA_CONTEXT_READY) {
        if (m_terminate.load() || m_phase.load() == Phase::Failed ||
            pa_mainloop_iterate(m_mainloop.get(), 1, nullptr) < 0)
            return false;
    }

    const pa_sample_spec spec{
        PA_SAMPLE_S16NE, static_cast<std::uint32_t>(m_rate), static_cast<std::uint8_t>(m_channels)};
    pa_channel_map map;
    pa_channel_map_init_extend(&map, static_cast<unsigned>(m_channels), PA_CHANNEL_MAP_WAVEEX);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(properties, PA_PROP_MEDIA_FILENAME, QFile::encodeName(m_path).constData());
    m_stream.reset(pa_stream_new_with_proplist(
        m_context.get(), QFileInfo(m_path).fileName().toUtf8().constData(), &spec, &map, properties));
    pa_proplist_free(properties);
    if (!m_stream) {
        fail(QString::fromLocal8Bit(pa_strerror(pa_context_errno(m_context.get()))));
        return false;
    }
    pa_stream_set_state_callback(m_stream.get(), &PlaybackStream::streamChanged, this);
    m_wakeUpTimer = pa_context_rttime_new(m_context.get(), PA_USEC_INVALID, &PlaybackStream::wakeUpDue, this);
    pa_stream_set_write_callback(m_stream.get(), &PlaybackStream::streamWritable, this);

    pa_buffer_attr attributes;
    attributes.maxlength = attributes.fragsize = static_cast<std::uint32_t>(-1);
    // Without prebuffering the server plays the moment the stream is uncorked, so what is heard is
    // counted from then on; the stream is only uncorked with samples buffered.
    attributes.prebuf = 0;
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kBufferMs * PA_USEC_PER_MSEC, &spec));
    attributes.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRefillMs * PA_USEC_PER_MSEC, &spec));
    const float volume = m_volume.load();
    pa_cvolume channelVolumes;
    pa_cvolume_set(&channelVolumes, static_cast<unsigned>(m_channels), pa_sw_volume_from_linear(volume));
    m_appliedVolume = volume;
    // Corked until the first samples are there: a stream without prebuffering would otherwise
    // start its clock on an empty buffer and drop the file's first samples.
    m_corked = true;
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(m_stream.get(), nullptr, &attributes, flags, &channelVolumes, nullptr) < 0) {
        fail(QString::fromLocal8Bit(pa_strerror(pa_context_errno(m_context.get()))));
        return false;
    }
    return true;
}

void PlaybackStream::applyCommands()
{
    const bool ready = m_stream && pa_stream_get_state(m_stream.get()) == PA_STREAM_READY;
    // Taking the value and leaving -1 makes each seek run once. It is done before the ready test,
    // so a seek made while still connecting already moves the decoder.
    const std::int64_t seekFrame = m_seekFrame.exchange(-1);
    if (seekFrame >= 0)
        seekTo(seekFrame);
    if (!ready)
        return;

    const Wanted wanted = m_wanted.load();
    if (wanted == Wanted::Stopped) {
        // Runs once, as the phase then stays Stopped. Marking the decoder done keeps later write
        // requests from filling the buffer again, and the flush discards what was still to be
        // heard.
        if (m_phase.load() != Phase::Stopped) {
            m_decoderDone = true;
            releaseOperation(pa_stream_cork(m_stream.get(), 1, nullptr, nullptr));
            releaseOperation(pa_stream_flush(m_stream.get(), nullptr, nullptr));
            m_corked = true;
            m_phase.store(Phase::Stopped);
        }
        return;
    }
    // A playing stream also stays corked after a seek until samples are written; the next turn
    // then finds m_awaitingFill cleared and uncorks it.
    const bool cork = wanted == Wanted::Paused || m_awaitingFill;
    if (cork != m_corked) {
        if (cork) {
            // The position is brought up to date while m_corked is still false, since
            // publishPosition() does not count on a corked stream. The frame reached becomes the
            // anchor for the next uncork.
            publishPosition();
            m_anchorFrame = m_heardFrame.load();
        } else {
            m_anchorNs = nowNs();
        }
        releaseOperation(pa_stream_cork(m_stream.get(), cork ? 1 : 0, nullptr, nullptr));
        m_corked = cork;
    }
    const float volume = m_volume.load();
    if (volume != m_appliedVolume) {
        pa_cvolume channelVolumes;
        pa_cvolume_set(&channelVolumes, static_cast<unsigned>(m_channels), pa_sw_volume_from_linear(volume));
        releaseOperation(pa_context_set_sink_input_volume(
            m_context.get(), pa_stream_get_index(m_stream.get()), &channelVolumes, nullptr, nullptr));
        m_appliedVolume = volume;
    }
}

void PlaybackStream::seekTo(std::int64_t frame)
{
    // After the end or a stop there is no playback left to move.
    if (m_phase.load() == Phase::Ended || m_phase.load() == Phase::Stopped)
        return;
    // A seek the decoder cannot make plays on from where it is.
    if (sf_seek(m_file.get(), frame, SEEK_SET) < 0)
        return;
    m_decodedFrame = frame;
    m_decoderDone = false;
    {
        const std::lock_guard lock(m_ringLock);
        // The ring is emptied at the new frame: samples from before the jump must not be returned
        // as if they led up to it.
        m_ringFirst = m_ringEnd = frame;
    }
    m_decodedEnd.store(frame);
    m_anchorFrame = frame;
    m_heardFrame.store(frame);
    if (m_stream && pa_stream_get_state(m_stream.get()) == PA_STREAM_READY) {
        m_awaitingFill = true;
        // Corked first: a playing stream would run on into the emptied buffer and skip the refill.
        if (!m_corked) {
            releaseOperation(pa_stream_cork(m_stream.get(), 1, nullptr, nullptr));
            m_corked = true;
        }
        // Throws away samples of the old place that the server still holds; they would otherwise
        // be heard before the new ones.
        releaseOperation(pa_stream_flush(m_stream.get(), nullptr, nullptr));
    }
}

// What is heard is counted on the steady clock from the last uncork, which starts the samples
// buffered from the anchor frame on; a corked stream stands still.
void PlaybackStream::publishPosition()
{
    if (m_phase.load() != Phase::Running || m_corked) {
        m_sounding.store(false);
        return;
    }
    // Example at 48000 Hz: uncorked at frame 96,000 and 500 ms ago, 24,000 frames have played and
    // frame 120,000 is heard.
    const std::int64_t played = (nowNs() - m_anchorNs) * m_rate / 1000000000;
    const std::int64_t heard = std::clamp(m_anchorFrame + played, m_lowestHeard.load(), m_decodedFrame);
    m_heardFrame.store(heard);
    m_heardAtNs.store(nowNs());
    m_sounding.store(true);
    // The decoder finishes ahead of the sound, so the end counts only when the last decoded frame
    // has been heard as well.
    if (m_decoderDone && heard >= m_decodedFrame)
        finish();
}

// The server asks for samples as it plays them, but not always again once a flush or an underrun
// has come between; a buffer found low on any wake-up is filled without being asked.
void PlaybackStream::topUp()
{
    // A paused stream with samples is left alone, but a corked one awaiting its fill must be
    // served, or it would never be uncorked.
    if ((m_corked && !m_awaitingFill) || m_decoderDone || m_phase.load() != Phase::Running || !m_stream)
        return;
    const std::int64_t target = std::int64_t{m_rate} * kBufferMs / 1000;
    const std::int64_t step = std::int64_t{m_rate} * kRefillMs / 1000;
    const std::int64_t buffered = m_decodedFrame - m_heardFrame.load();
    // At 48000 Hz the target is 19,200 frames and a step 4,800, so nothing is written above 14,400
    // buffered frames. With 10,000 buffered, 9,200 are requested.
    if (buffered + step <= target)
        writeDecoded(static_cast<std::size_t>((target - buffered) * m_channels) * sizeof(std::int16_t));
}

void PlaybackStream::writeDecoded(std::size_t bytes)
{
    const std::size_t frameBytes = static_cast<std::size_t>(m_channels) * sizeof(std::int16_t);
    while (bytes >= frameBytes && !m_decoderDone && !m_terminate.load()) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(m_stream.get(), &data, &size) < 0 || size < frameBytes)
            return;
        auto* samples = static_cast<std::int16_t*>(data);
        const sf_count_t frames = static_cast<sf_count_t>(size / frameBytes);
        const sf_count_t decoded = sf_readf_short(m_file.get(), samples, frames);
        if (decoded <= 0) {
            pa_stream_cancel_write(m_stream.get());
            m_decoderDone = true;
            break;
        }
        {
            const std::lock_guard lock(m_ringLock);
            // At most two pieces, as in latestData; of a write longer than the ring only its end stays.
            const std::int64_t kept = std::min<std::int64_t>(decoded, m_ringFrames);
            const std::int16_t* from = samples + (decoded - kept) * m_channels;
            const std::int64_t at = (m_ringEnd + decoded - kept) % m_ringFrames;
            const std::int64_t first = std::min(kept, m_ringFrames - at);
            std::copy(from, from + first * m_channels, m_ring.data() + at * m_channels);
            std::copy(from + first * m_channels, from + kept * m_channels, m_ring.data());
            m_ringEnd += decoded;
        }
        m_decodedFrame += decoded;
        m_awaitingFill = false;
        m_decodedEnd.store(m_decodedFrame);
        if (pa_stream_write(m_stream.get(), samples, static_cast<std::size_t>(decoded) * frameBytes, nullptr, 0,
                PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= std::min(bytes, static_cast<std::size_t>(decoded) * frameBytes);
        if (decoded < frames)
            m_decoderDone = true;
    }
}

void PlaybackStream::fail(const QString& reason)
{
    const Phase phase = m_phase.load();
    // One failure can reach both the context and the stream callback; only the first is reported,
    // and none after a stop or during destruction.
    if (phase == Phase::Failed || phase == Phase::Stopped || m_terminate.load())
        return;
    m_phase.store(Phase::Failed);
    m_sounding.store(false);
    // The notice carries copies of the callback, the id and the reason, because the stream may be
    // gone when it runs.
    if (m_notices.failed)
        post([failed = m_notices.failed, id = m_id, reason] { failed(id, reason); });
}

void PlaybackStream::finish()
{
    // Leaving Running keeps publishPosition() from coming here again, so the end is told once. The
    // heard frame is set to the exact last one.
    m_phase.store(Phase::Ended);
    m_heardFrame.store(m_decodedFrame);
    m_heardAtNs.store(nowNs());
    m_sounding.store(false);
    if (m_notices.ended)
        post([ended = m_notices.ended, id = m_id] { ended(id); });
}

void PlaybackStream::contextChanged(pa_context* context, void* user)
{
    auto* self = static_cast<PlaybackStream*>(user);
    if (pa_context_get_state(context) == PA_CONTEXT_FAILED)
        self->fail(QCoreApplication::translate("PlaybackStream", "The connection to the sound server was lost: %1")
                       .arg(QString::fromLocal8Bit(pa_strerror(pa_context_errno(context)))));
}

void PlaybackStream::streamChanged(pa_stream* stream, void* user)
{
    auto* self = static_cast<PlaybackStream*>(user);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // Only a starting stream becomes Running, so a phase reached by failure is not
        // overwritten.
        if (self->m_phase.load() == Phase::Starting)
            self->m_phase.store(Phase::Running);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        self->fail(QCoreApplication::translate("PlaybackStream", "The sound server ended the playback: %1")
                       .arg(QString::fromLocal8Bit(pa_strerror(pa_context_errno(pa_stream_get_context(stream))))));
        break;
    default:
        break;
    }
}

void PlaybackStream::streamWritable(pa_stream*, std::size_t bytes, void* user)
{
    // Called from within the loop's iteration, thus on the audio thread like topUp(), so the
    // decoder needs no lock.
    static_cast<PlaybackStream*>(user)->writeDecoded(bytes);
}

} // namespace aurevant
