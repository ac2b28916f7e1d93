#include "capture/pulsecapturethread.h"

#include "audio/audioring.h"
#include "audio/wakeupsignal.h"
#include "base/messages.h"
#include "base/sourcechoice.h"
#include "capture/pulsedevices.h"

#include <pulse/rtclock.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace aurevant {

namespace {

const QString kCaption = QStringLiteral("Audio Device Error");
constexpr std::size_t kAccumulationBytes = 1048576;
constexpr int kFragmentMs = 100;
constexpr int kRelaxedFragmentMs = 500;
// A mix aligns its two streams by when their pieces arrive: short pieces of the input, and a delay
// of the output's frames that covers one and the servers' jitter. (PulseAudio's virtual inputs,
// such as its echo cancellation, hand on their audio a piece late.)
constexpr int kMixFragmentMs = 16;
constexpr int kMixDelayMs = 150;
constexpr int kInputCapacityMs = 2000;
// Each application stream comes in pieces as the output's do, and plays once it holds a batch, a
// piece and a little more.
constexpr int kApplicationMarginMs = 50;
constexpr int kApplicationSlackMs = 1000;
constexpr int kApplicationCapacityMs = 2000;

// How long a hand-over may wait for what its output played before the change, and how much a
// capture that follows it holds meanwhile.
constexpr int kHandOverWaitMs = 1000;
constexpr int kHeldMs = 3000;
// A follower places its frames once it has this many pieces and kPlacedAfterMs: the first few
// arrivals say little of when their frames came, on a busy computer least of all.
constexpr int kPlacedAfterPieces = 3;
constexpr int kPlacedAfterMs = 250;
constexpr int kJoinMarginMs = 25;

// How often the capture thread checks that it was not held up itself.
constexpr pa_usec_t kHeartbeatMs = 1000;

// A relaxed batch: half a second.
constexpr std::size_t kRelaxedBatchTenths = 5;

std::int64_t steadyClockUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::size_t framesOf(int milliseconds, const pa_sample_spec& spec)
{
    return static_cast<std::size_t>(spec.rate) * static_cast<std::size_t>(milliseconds) / 1000;
}

struct EndpointLookup {
    bool done = false;
    bool found = false;
    int error = 0; // the server's error, other than "no such device"
    bool unplugged = false;
    std::string monitor;
    pa_sample_spec spec{};
    pa_channel_map map{};

    template <typename Info> void take(pa_context* context, const Info* info, int eol)
    {
        if (eol) {
            done = true;
            if (eol < 0 && pa_context_errno(context) != PA_ERR_NOENTITY)
                error = pa_context_errno(context);
            return;
        }
        found = true;
        spec = info->sample_spec;
        map = info->channel_map;
        unplugged = info->active_port && info->active_port->available == PA_PORT_AVAILABLE_NO;
    }

    static void sink(pa_context* context, const pa_sink_info* info, int eol, void* user)
    {
        auto* self = static_cast<EndpointLookup*>(user);
        if (!eol && info->monitor_source_name)
            self->monitor = info->monitor_source_name;
        self->take(context, info, eol);
    }

    static void source(pa_context* context, const pa_source_info* info, int eol, void* user)
    {
        static_cast<EndpointLookup*>(user)->take(context, info, eol);
    }
};

int channelIndex(const pa_channel_map& map, pa_channel_position_t position, int fallback)
{
    for (int i = 0; i < map.channels; ++i) {
        if (map.map[i] == position)
            return i;
    }
    return fallback;
}

} // namespace

PulseCaptureThread::PulseCaptureThread(
    const WaveFormat& target, AudioRing& ring, WakeUpSignal& wakeUp, const std::atomic<float>& gain, Reports reports)
    : m_target(target), m_ring(ring), m_wakeUp(wakeUp), m_gain(gain), m_reports(std::move(reports))
{ }

PulseCaptureThread::~PulseCaptureThread()
{
    requestTermination();
    wait();
}

int PulseCaptureThread::openEndpoint(const std::string& server, const CapturePlan& plan, UserMessages& messages)
{
    m_openResult = -1;
    m_plan = plan;
    m_endpointName = plan.paceDescription;
    const QString& endpointName = plan.paceDescription;
    const bool loopback = plan.paceIsOutput;
    m_connection = std::make_unique<PulseConnection>();
    m_connection->connect(server, "Aurevant");
    pa_context* context = m_connection->context();

    EndpointLookup lookup;
    const QByteArray id = plan.paceId.toUtf8();
    PulseOperationHandle operation(loopback
            ? pa_context_get_sink_info_by_name(context, id.constData(), &EndpointLookup::sink, &lookup)
            : pa_context_get_source_info_by_name(context, id.constData(), &EndpointLookup::source, &lookup));
    if (!operation || !m_connection->runUntil([&] { return lookup.done; }))
        throw PulseError(pa_strerror(m_connection->error()), m_connection->error());
    if (lookup.error)
        throw PulseError(pa_strerror(lookup.error), lookup.error);

    auto show = [&](const QString& text) {
        messages.showMessage(UserMessages::Icon::Error, kCaption, text);
        return -1;
    };
    if (!lookup.found)
        return show(QStringLiteral("This device [%1] not present. Please choose another output in the desktop's "
                                   "sound settings.")
                        .arg(endpointName));
    if (lookup.unplugged)
        return show(QStringLiteral("This device [%1] is unplugged. Please check connections or select another "
                                   "output in the desktop's sound settings.")
                        .arg(endpointName));

    const QString formatText = QStringLiteral("Format: %1, Channels: %2, Bits: %3, Samplerate: %4")
                                   .arg(QString::fromLatin1(pa_sample_format_to_string(lookup.spec.format)))
                                   .arg(lookup.spec.channels)
                                   .arg(pa_sample_size(&lookup.spec) * 8)
                                   .arg(lookup.spec.rate);
    // An endpoint of 16 bits recorded alone comes in its own format, which is the recording's: the
    // server has nothing to convert, and at the level of 50 nor have we. Anything mixed in is added
    // in float, and other formats the server hands us as float, at the endpoint's channels and rate.
    m_pcm16 = lookup.spec.format == PA_SAMPLE_S16NE && plan.recordPace && plan.inputId.isEmpty() &&
        plan.application.isEmpty();
    m_spec = {m_pcm16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE, lookup.spec.rate, lookup.spec.channels};
    if (!pa_sample_spec_valid(&m_spec))
        return show(QStringLiteral("Non PCM audio stream not supported\r\n") + formatText);
    const bool mapUsable = pa_channel_map_valid(&lookup.map) && lookup.map.channels == m_spec.channels;
    m_map = lookup.map;
    m_mapUsable = mapUsable;

    m_stream.reset(pa_stream_new(context, "Aurevant capture", &m_spec, mapUsable ? &lookup.map : nullptr));
    if (!m_stream)
        return show(QStringLiteral("Recording stream initialization failed.\r\n%1\r\n%2")
                        .arg(QString::fromUtf8(pa_strerror(m_connection->error())), formatText));
    m_frameSize = pa_frame_size(&m_spec);
    pa_buffer_attr attributes = bufferAttributes();
    const std::string device = loopback ? lookup.monitor : id.toStdString();
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream.get(), device.c_str(), &attributes, flags) < 0 ||
        !m_connection->runUntil([&] { return pa_stream_get_state(m_stream.get()) == PA_STREAM_READY; }))
        return show(QStringLiteral("Recording stream initialization failed.\r\n%1\r\n%2")
                        .arg(QString::fromUtf8(pa_strerror(m_connection->error())), formatText));

    try {
        const int left = mapUsable ? channelIndex(lookup.map, PA_CHANNEL_POSITION_FRONT_LEFT, 0) : 0;
        const int right = mapUsable ? channelIndex(lookup.map, PA_CHANNEL_POSITION_FRONT_RIGHT, 1) : 1;
        m_converter = std::make_unique<FormatConverter>(static_cast<int>(m_spec.rate), m_spec.channels,
            static_cast<int>(m_target.samplesPerSec), m_spec.channels > 1 ? left : 0, m_spec.channels > 1 ? right : 0);
    } catch (const std::exception&) {
        return show(QStringLiteral("Format Conversion Failed."));
    }
    m_accumulation.assign(kAccumulationBytes / sizeof(float), 0.0f);
    m_converted.assign(FormatConverter::kStereoFrames * 2 * 2, 0);
    // The first whole frame past a tenth of a second: ten blocks a second, whatever the size of the
    // pieces the server sends (about a fragment each); a batch may end inside a piece.
    const std::size_t tenth = static_cast<std::size_t>(m_spec.rate) * m_frameSize / 10;
    m_batchBytes = 0;
    const std::size_t wholeFrames = kAccumulationBytes / m_frameSize * m_frameSize;
    m_batchLimit = std::min((tenth / m_frameSize + 1) * m_frameSize, wholeFrames);
    m_relaxedBatchLimit = std::min((tenth * kRelaxedBatchTenths / m_frameSize + 1) * m_frameSize, wholeFrames);
    m_paceClock = ArrivalClock(static_cast<int>(m_spec.rate));
    m_lossWatch.emplace(static_cast<int>(m_spec.rate));
    m_delayBytes = 0;
    if (!plan.inputId.isEmpty() && openInput(plan, messages))
        m_delayBytes = std::min(framesOf(kMixDelayMs, m_spec) * m_frameSize, wholeFrames - m_relaxedBatchLimit);
    if (plan.separateTracks && m_trackRing && !m_pcm16 && !openTracks(lookup.map, mapUsable))
        return show(QStringLiteral("Format Conversion Failed."));

    pa_stream_set_state_callback(m_stream.get(), &PulseCaptureThread::streamState, this);
    pa_stream_set_read_callback(m_stream.get(), &PulseCaptureThread::streamRead, this);
    pa_context_set_state_callback(context, &PulseCaptureThread::contextState, this);
    // A change of the default output comes as a change of the server; an application's streams
    // come and go as sink inputs.
    pa_context_set_subscribe_callback(context, &PulseCaptureThread::serverEvent, this);
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SERVER | (plan.application.isEmpty() ? 0 : PA_SUBSCRIPTION_MASK_SINK_INPUT));
    PulseOperationHandle subscription(pa_context_subscribe(context, mask, nullptr, nullptr));
    if (!plan.application.isEmpty())
        watchApplication();
    m_openResult = 0;
    return 0;
}

// Each side of the mix is converted as the mix is, with the same steps, so that their frames stay
// frame for frame with the mix's.
bool PulseCaptureThread::openTracks(const pa_channel_map& map, bool mapUsable)
{
    try {
        const int left = mapUsable ? channelIndex(map, PA_CHANNEL_POSITION_FRONT_LEFT, 0) : 0;
        const int right = mapUsable ? channelIndex(map, PA_CHANNEL_POSITION_FRONT_RIGHT, 1) : 1;
        for (std::unique_ptr<FormatConverter>* converter : {&m_outputTrackConverter, &m_inputTrackConverter}) {
            *converter = std::make_unique<FormatConverter>(static_cast<int>(m_spec.rate), m_spec.channels,
                static_cast<int>(m_target.samplesPerSec), m_spec.channels > 1 ? left : 0,
                m_spec.channels > 1 ? right : 0);
        }
    } catch (const std::exception&) {
        return false;
    }
    m_outputTrackConverted.assign(m_converted.size(), 0);
    m_inputTrackConverted.assign(m_converted.size(), 0);
    if (m_inputSide.size() < m_accumulation.size())
        m_inputSide.assign(m_accumulation.size(), 0.0f);
    m_outputSide.assign(m_accumulation.size(), 0.0f);
    m_trackRing->prepare(m_ring.capacity() / m_target.blockAlign, m_converted.size() / 2);
    m_keepsTracks = true;
    return true;
}

// The input comes at the pacing stream's rate and layout (the server converts it), so that only
// the drift of the two clocks is left to correct here.
bool PulseCaptureThread::openInput(const CapturePlan& plan, UserMessages& messages)
{
    pa_context* context = m_connection->context();
    m_inputStream.reset(pa_stream_new(context, "Aurevant input", &m_spec, m_mapUsable ? &m_map : nullptr));
    pa_buffer_attr attributes = bufferAttributes();
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kMixFragmentMs * PA_USEC_PER_MSEC, &m_spec));
    const QByteArray id = plan.inputId.toUtf8();
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (!m_inputStream || pa_stream_connect_record(m_inputStream.get(), id.constData(), &attributes, flags) < 0 ||
        !m_connection->runUntil([&] {
            const pa_stream_state_t state = pa_stream_get_state(m_inputStream.get());
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        }) ||
        pa_stream_get_state(m_inputStream.get()) != PA_STREAM_READY) {
        m_inputStream.reset();
        messages.showMessage(UserMessages::Icon::Warning, kCaption,
            QStringLiteral("The input [%1] could not be opened; the recording goes on without it.")
                .arg(plan.inputDescription));
        return false;
    }
    m_input = std::make_unique<AlignedInput>(
        static_cast<int>(m_spec.channels), static_cast<int>(m_spec.rate), framesOf(kInputCapacityMs, m_spec));
    m_inputSide.assign(m_accumulation.size(), 0.0f);
    if (plan.removeEcho || plan.reduceNoise) {
        m_echoCanceller = std::make_unique<EchoCanceller>(static_cast<int>(m_spec.channels),
            static_cast<int>(m_spec.rate), EchoCanceller::Processing{plan.removeEcho, plan.reduceNoise});
    }
    if (plan.separateTracks)
        m_outputSide.assign(m_accumulation.size(), 0.0f);
    m_inputDelivering = true;
    pa_stream_set_read_callback(m_inputStream.get(), &PulseCaptureThread::inputRead, this);
    pa_stream_set_state_callback(m_inputStream.get(), &PulseCaptureThread::inputState, this);
    return true;
}

void PulseCaptureThread::inputRead(pa_stream* stream, std::size_t, void* user)
{
    auto* self = static_cast<PulseCaptureThread*>(user);
    bool received = false;
    while (!self->m_terminate.load(std::memory_order_acquire)) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            break;
        self->m_input->push(static_cast<const float*>(data), bytes / self->m_frameSize);
        pa_stream_drop(stream);
        received = true;
    }
    if (!received)
        return;
    self->m_input->noteArrival(steadyClockUs());
}

void PulseCaptureThread::inputState(pa_stream* stream, void* user)
{
    auto* self = static_cast<PulseCaptureThread*>(user);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && self->m_inputDelivering &&
        !self->m_terminate.load(std::memory_order_acquire)) {
        self->m_inputDelivering = false;
        if (self->m_reports.inputDelivering)
            self->m_reports.inputDelivering(false);
    }
}

void PulseCaptureThread::noteInputDelivery(std::int64_t nowUs)
{
    if (!m_input || !m_inputStream || pa_stream_get_state(m_inputStream.get()) != PA_STREAM_READY)
        return;
    const bool delivering = m_input->lastArrivalUs() >= 0 && nowUs - m_input->lastArrivalUs() < kInputQuietMs * 1000;
    if (delivering == m_inputDelivering)
        return;
    m_inputDelivering = delivering;
    if (m_reports.inputDelivering)
        m_reports.inputDelivering(delivering);
}

// Before the recording gain: a level turned down to nothing is no silence of the source's.
void PulseCaptureThread::notePlaying(std::size_t frames, std::int64_t nowMs)
{
    bool playing = false;
    if (!m_plan.application.isEmpty()) {
        playing = std::any_of(m_applicationStreams.cbegin(), m_applicationStreams.cend(),
            [](const ApplicationStream& slot) { return slot.live; });
    } else if (m_pcm16) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_accumulation.data());
        playing = std::any_of(bytes, bytes + frames * m_frameSize, [](std::uint8_t byte) { return byte != 0; });
    } else {
        const float* samples = m_accumulation.data();
        playing = std::any_of(samples, samples + frames * m_spec.channels, [](float sample) { return sample != 0.0f; });
    }
    if (playing)
        m_notPlayingSinceMs = -1;
    else if (m_notPlayingSinceMs < 0)
        m_notPlayingSinceMs = nowMs;
    const int patienceMs = m_plan.application.isEmpty() ? kDigitalSilenceMs : kNoStreamMs;
    const bool told = playing || nowMs - m_notPlayingSinceMs < patienceMs;
    if (told == m_toldPlaying)
        return;
    m_toldPlaying = told;
    if (m_reports.playing)
        m_reports.playing(told);
}

// Every stream the application has now, and each one it opens later (serverEvent).
void PulseCaptureThread::watchApplication()
{
    const std::size_t channels = m_spec.channels;
    for (ApplicationStream& slot : m_applicationStreams) {
        slot.owner = this;
        slot.input =
            std::make_unique<BufferedInput>(static_cast<int>(channels), framesOf(kApplicationCapacityMs, m_spec),
                framesOf(fragmentMs() + kApplicationMarginMs, m_spec), framesOf(kApplicationSlackMs, m_spec));
    }
    // Answered on the capture thread; the operation is let go, not cancelled.
    if (pa_operation* listing =
            pa_context_get_sink_input_info_list(m_connection->context(), &PulseCaptureThread::applicationInfo, this))
        pa_operation_unref(listing);
}

void PulseCaptureThread::applicationInfo(pa_context*, const pa_sink_input_info* info, int eol, void* user)
{
    if (!eol && info)
        static_cast<PulseCaptureThread*>(user)->considerStream(*info);
}

void PulseCaptureThread::considerStream(const pa_sink_input_info& info)
{
    if (m_terminate.load(std::memory_order_acquire))
        return;
    const std::optional<PulseApplication> application = applicationOf(info.proplist);
    if (!application || !application->matches(m_plan.application))
        return;
    ApplicationStream* vacant = nullptr;
    ApplicationStream* moved = nullptr;
    for (ApplicationStream& slot : m_applicationStreams) {
        if (slot.live && slot.sinkInput == info.index)
            return;
        // A stream moved to another output ended its monitor (PulseAudio's way); the new monitor
        // goes on in the same slot, its frames right after those the old one left.
        if (!slot.live && slot.sinkInput == info.index)
            moved = &slot;
        // A slot whose stream ended plays out what it holds first.
        if (!vacant && !slot.live && !slot.stream && slot.input->drained())
            vacant = &slot;
    }
    if (moved) {
        vacant = moved;
        vacant->stream.reset();
    }
    if (!vacant)
        return;
    PulseStreamHandle stream(
        pa_stream_new(m_connection->context(), "Aurevant application", &m_spec, m_mapUsable ? &m_map : nullptr));
    if (!stream || pa_stream_set_monitor_stream(stream.get(), info.index) < 0)
        return;
    pa_buffer_attr attributes = bufferAttributes();
    pa_stream_set_read_callback(stream.get(), &PulseCaptureThread::applicationRead, vacant);
    pa_stream_set_state_callback(stream.get(), &PulseCaptureThread::applicationState, vacant);
    // The server finds the monitor of the sink the stream plays on; nothing is moved or rerouted,
    // and when the stream goes, its monitor ends rather than move on to the whole output.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream.get(), nullptr, &attributes, flags) < 0)
        return;
    if (!moved)
        vacant->input->reset();
    vacant->sinkInput = info.index;
    if (application->processId != 0 && m_reports.applicationProcess)
        m_reports.applicationProcess(application->processId);
    vacant->stream = std::move(stream);
    vacant->live = true;
}

void PulseCaptureThread::applicationRead(pa_stream* stream, std::size_t, void* user)
{
    auto* slot = static_cast<ApplicationStream*>(user);
    while (!slot->owner->m_terminate.load(std::memory_order_acquire)) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        slot->input->push(static_cast<const float*>(data), bytes / slot->owner->m_frameSize);
        pa_stream_drop(stream);
    }
}

void PulseCaptureThread::applicationState(pa_stream* stream, void* user)
{
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // The stream ended, moved or the application closed it; released outside its own callback.
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
        return;
    auto* slot = static_cast<ApplicationStream*>(user);
    slot->live = false;
    // A stream that only moved is still there, and is recorded on from its new output.
    if (!slot->owner->m_terminate.load(std::memory_order_acquire)) {
        if (pa_operation* query = pa_context_get_sink_input_info(slot->owner->m_connection->context(), slot->sinkInput,
                &PulseCaptureThread::applicationInfo, slot->owner))
            pa_operation_unref(query);
    }
}

void PulseCaptureThread::releaseEndedStreams()
{
    for (ApplicationStream& slot : m_applicationStreams) {
        if (!slot.live && slot.stream)
            slot.stream.reset();
    }
}

// The output's side first (the pacing stream's own audio or the application's streams), then the
// input's frames of the same moment in a buffer of their own, which the mix adds at its balance.
void PulseCaptureThread::mixSideStreams(std::size_t frames)
{
    float* mix = m_accumulation.data();
    const std::size_t samples = frames * m_spec.channels;
    float* input = m_inputSide.data();
    if (m_input) {
        // The echo canceller hands its frames out a fixed latency late: it is given the input and
        // the output that far ahead (the output is there, held back for the mix), so what it
        // hands out lies where the output's frames of this batch do. Its reference is what the
        // loudspeakers play, the pacing stream's own frames, also when an application is recorded.
        const std::size_t ahead = m_echoCanceller ? m_echoCanceller->latencyFrames() : 0;
        std::fill(input, input + samples, 0.0f);
        if (const std::optional<double> paceOffset = m_paceClock.offset())
            m_input->mixInto(input, frames, m_paceWritten + ahead, *paceOffset);
        if (m_echoCanceller) {
            const std::size_t gathered = m_batchBytes / m_frameSize * m_spec.channels;
            const std::size_t needed = std::min(samples + ahead * m_spec.channels, m_accumulation.size());
            if (gathered < needed)
                std::fill(mix + gathered, mix + needed, 0.0f); // a hand-over: nothing follows yet
            m_echoCanceller->setMicrophoneStep(m_input->step());
            m_echoCanceller->process(input, mix + ahead * m_spec.channels, frames);
        }
    }
    if (!m_plan.recordPace)
        std::fill(mix, mix + samples, 0.0f);
    for (ApplicationStream& slot : m_applicationStreams) {
        if (slot.input)
            slot.input->mixInto(mix, frames);
    }
    if (!m_input)
        return;
    if (m_plan.separateTracks)
        std::copy(mix, mix + samples, m_outputSide.begin());
    const MixGains gains = mixGains(m_balance.load(std::memory_order_relaxed));
    for (std::size_t i = 0; i < samples; ++i)
        mix[i] = mix[i] * gains.output + input[i] * gains.input;
}

int PulseCaptureThread::fragmentMs() const
{
    // A mix learns when the output's frames arrive from its pieces, as it does for the input's: in
    // pieces as short, so that a busy computer that delays most of them still lets a few through
    // on time early on, and the two offsets settle at once instead of moving for seconds.
    if (!m_plan.inputId.isEmpty())
        return kMixFragmentMs;
    return m_relaxed.load(std::memory_order_relaxed) ? kRelaxedFragmentMs : kFragmentMs;
}

pa_buffer_attr PulseCaptureThread::bufferAttributes() const
{
    const int fragmentMs = this->fragmentMs();
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>(kServerBufferMs) * PA_USEC_PER_MSEC, &m_spec));
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(fragmentMs * PA_USEC_PER_MSEC, &m_spec));
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
    return attributes;
}

void PulseCaptureThread::setRelaxed(bool relaxed)
{
    if (m_relaxed.exchange(relaxed, std::memory_order_relaxed) == relaxed)
        return;
    m_fragmentChanged.store(true, std::memory_order_release);
    if (m_connection)
        m_connection->wakeup();
}

void PulseCaptureThread::start()
{
    m_running.store(m_openResult == 0, std::memory_order_release);
    if (m_openResult == 0)
        m_thread = std::thread([this] { execute(); });
}

void PulseCaptureThread::requestTermination()
{
    m_terminate.store(true, std::memory_order_release);
    if (m_connection)
        m_connection->cancel();
}

void PulseCaptureThread::requestHandOver(std::int64_t untilUs, std::shared_ptr<HandOver> state)
{
    m_handOverState = std::move(state);
    m_handOverUntilUs.store(untilUs, std::memory_order_relaxed);
    m_handOver.store(true);
    if (m_exited.load())
        settleHandOver(m_paceWritten);
    if (m_connection)
        m_connection->wakeup();
}

void PulseCaptureThread::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    m_running.store(false, std::memory_order_release);
}

// The server sends the output's and the application's streams in pieces of the new size; the
// input mixed in keeps its short ones.
void PulseCaptureThread::changeFragments()
{
    const pa_buffer_attr attributes = bufferAttributes();
    PulseOperationHandle change(pa_stream_set_buffer_attr(m_stream.get(), &attributes, nullptr, nullptr));
    for (ApplicationStream& slot : m_applicationStreams) {
        if (slot.input)
            slot.input->setPrimeFrames(framesOf(fragmentMs() + kApplicationMarginMs, m_spec));
        if (slot.live)
            PulseOperationHandle(pa_stream_set_buffer_attr(slot.stream.get(), &attributes, nullptr, nullptr));
    }
}

void PulseCaptureThread::execute()
{
    // A raised priority keeps the batches coming while the desktop is busy; refused without rights.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -11);
    // Fires on time unless this thread itself was held up (see ServerLossWatch).
    m_heartbeatDueUs = pa_rtclock_now() + kHeartbeatMs * PA_USEC_PER_MSEC;
    pa_context_rttime_new(m_connection->context(), m_heartbeatDueUs, &PulseCaptureThread::heartbeat, this);
    while (!m_terminate.load(std::memory_order_acquire) && !m_failed) {
        if (followerMayWrite())
            takeOver();
        if (m_handOver.load(std::memory_order_acquire) && handOverReady()) {
            handOver();
            break;
        }
        if (m_fragmentChanged.exchange(false, std::memory_order_acquire))
            changeFragments();
        if (m_questionsArrived.exchange(false, std::memory_order_acquire))
            takeQuestions();
        if (!m_connection->iterate()) {
            lost(pa_strerror(m_connection->error()));
            break;
        }
        releaseEndedStreams();
        if (!m_questions.empty())
            settleQuestions();
    }
    // Ended otherwise (its output went, or it was told to stop): the capture that follows goes on
    // after what this one wrote. A hand-over asked for just now is settled by whoever sees the other.
    m_exited.store(true);
    if (m_handOver.load())
        settleHandOver(m_paceWritten);
    closeQuestions();
    m_running.store(false, std::memory_order_release);
}

void PulseCaptureThread::heartbeat(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* user)
{
    auto* self = static_cast<PulseCaptureThread*>(user);
    const pa_usec_t now = pa_rtclock_now();
    if (now > self->m_heartbeatDueUs + kHeartbeatMs * PA_USEC_PER_MSEC && self->m_lossWatch)
        self->m_lossWatch->noteStall(steadyClockUs());
    self->m_heartbeatDueUs = now + kHeartbeatMs * PA_USEC_PER_MSEC;
    pa_context_rttime_restart(self->m_connection->context(), event, self->m_heartbeatDueUs);
}

void PulseCaptureThread::askHeardPosition(std::unique_ptr<HeardPositionQuestion> question)
{
    {
        std::lock_guard lock(m_questionsMutex);
        if (!m_questionsClosed && m_running.load(std::memory_order_acquire)) {
            m_arrivingQuestions.push_back(std::move(question));
            m_questionsArrived.store(true, std::memory_order_release);
        }
    }
    // Not taken: answered with nothing as it goes.
    question.reset();
    if (m_connection)
        m_connection->wakeup();
}

// Capture thread: the questions still open are answered with nothing, and none comes after.
void PulseCaptureThread::closeQuestions()
{
    std::vector<std::unique_ptr<HeardPositionQuestion>> arrived;
    {
        std::lock_guard lock(m_questionsMutex);
        m_questionsClosed = true;
        arrived.swap(m_arrivingQuestions);
    }
    m_questions.clear();
}

void PulseCaptureThread::takeQuestions()
{
    std::vector<std::unique_ptr<HeardPositionQuestion>> arrived;
    {
        std::lock_guard lock(m_questionsMutex);
        arrived.swap(m_arrivingQuestions);
    }
    for (std::unique_ptr<HeardPositionQuestion>& question : arrived) {
        auto open = std::make_unique<OpenQuestion>();
        open->owner = this;
        open->question = std::move(question);
        open->question->waitFor(pa_context_get_sink_input_info_list(
            m_connection->context(), &PulseCaptureThread::playerStreamInfo, open.get()));
        m_questions.push_back(std::move(open));
    }
}

void PulseCaptureThread::playerStreamInfo(pa_context*, const pa_sink_input_info* info, int eol, void* user)
{
    auto* open = static_cast<OpenQuestion*>(user);
    if (!eol) {
        if (info)
            open->question->notePlayerStream(*info);
        return;
    }
    open->owner->timeRecordingStream(*open);
}

void PulseCaptureThread::timeRecordingStream(OpenQuestion& open)
{
    const std::optional<std::uint32_t> player = open.question->playerStream();
    pa_stream* stream = nullptr;
    if (player && m_plan.recordPace) {
        stream = m_stream.get();
    } else if (player) {
        for (std::size_t i = 0; i < m_applicationStreams.size() && !stream; ++i) {
            const ApplicationStream& slot = m_applicationStreams[i];
            if (slot.live && slot.stream && slot.sinkInput == *player) {
                open.slot = static_cast<int>(i);
                stream = slot.stream.get();
            }
        }
    }
    if (!stream) {
        open.question->answerNothing();
        return;
    }
    open.question->waitFor(pa_stream_update_timing_info(stream, &PulseCaptureThread::recordingStreamTimed, &open));
}

void PulseCaptureThread::recordingStreamTimed(pa_stream* stream, int success, void* user)
{
    auto* open = static_cast<OpenQuestion*>(user);
    PulseCaptureThread& self = *open->owner;
    pa_usec_t latencyUs = 0;
    int negative = 0;
    if (!success || pa_stream_get_latency(stream, &latencyUs, &negative) < 0) {
        open->question->answerNothing();
        return;
    }
    // What the server has rendered and not yet handed over, and what this thread holds: the
    // pacing stream's frames gathered for the next batch, or what an application stream's buffer
    // holds ahead of the next batch, which starts with it.
    const std::size_t held = open->slot < 0
        ? self.m_batchBytes / self.m_frameSize
        : self.m_applicationStreams[static_cast<std::size_t>(open->slot)].input->heldFrames();
    const double rate = self.m_spec.rate;
    // A monitor's latency is negative on PulseAudio: the sink's, which its monitor hears before it
    // plays; counted with the player's stream.
    const double sourceFrames = static_cast<double>(held) + (negative ? 0.0 : latencyUs * rate / 1e6);
    const auto ringFrames = static_cast<std::uint64_t>(sourceFrames * self.m_target.samplesPerSec / rate);
    open->question->answer(
        self.m_ring.writtenBytes() + ringFrames * self.m_target.blockAlign, steadyClockUs(), self.m_target);
}

void PulseCaptureThread::settleQuestions()
{
    for (std::unique_ptr<OpenQuestion>& open : m_questions) {
        if (open->question->stalled())
            open->question->answerNothing();
    }
    m_questions.erase(std::remove_if(m_questions.begin(), m_questions.end(),
                          [](const std::unique_ptr<OpenQuestion>& open) { return open->question->answered(); }),
        m_questions.end());
}

void PulseCaptureThread::follow(std::shared_ptr<HandOver> state)
{
    m_following = std::move(state);
    m_held.clear();
    m_held.reserve(framesOf(kHeldMs, m_spec) * m_frameSize);
    PulseConnection* connection = m_connection.get();
    m_following->wakeFollower = [connection] { connection->wakeup(); };
}

bool PulseCaptureThread::handOverReady()
{
    if (m_following)
        return false;
    const std::int64_t untilUs = m_handOverUntilUs.load(std::memory_order_relaxed);
    if (untilUs < 0 || !m_handOverState)
        return true;
    const std::int64_t deadlineUs = untilUs + kHandOverWaitMs * 1000;
    if (!m_handOverDeadlineSet) {
        // The loop wakes by the deadline, whether the server sends anything or not.
        m_handOverDeadlineSet = true;
        pa_context_rttime_new(
            m_connection->context(), pa_rtclock_now() + kHandOverWaitMs * PA_USEC_PER_MSEC,
            [](pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void*) { api->time_free(event); },
            nullptr);
    }
    const std::optional<std::int64_t> receivedUntilUs = frameTimeUs(m_paceReceived);
    return !receivedUntilUs || *receivedUntilUs >= untilUs || steadyClockUs() >= deadlineUs;
}

std::optional<std::int64_t> PulseCaptureThread::frameTimeUs(std::uint64_t frame) const
{
    const std::optional<double> offset = m_paceClock.offset();
    if (!offset)
        return std::nullopt;
    return static_cast<std::int64_t>((static_cast<double>(frame) + *offset) * 1e6 / m_spec.rate);
}

void PulseCaptureThread::handOver()
{
    // What has arrived on the connection is dispatched without waiting for more.
    while (m_connection->iterateWithoutWaiting() > 0 && !m_failed) {
    }
    readPackets();
    const std::int64_t untilUs = m_handOverUntilUs.load(std::memory_order_relaxed);
    std::uint64_t endFrame = m_paceReceived;
    if (m_handOverState && untilUs >= 0) {
        // What the output played after the change is the next capture's.
        if (const std::optional<double> offset = m_paceClock.offset()) {
            const double untilFrame = static_cast<double>(untilUs) * m_spec.rate / 1e6 - *offset;
            const std::uint64_t gathered = m_batchBytes / m_frameSize;
            const std::uint64_t firstGathered = m_paceReceived - gathered;
            if (untilFrame < static_cast<double>(m_paceReceived)) {
                endFrame =
                    std::max<std::uint64_t>(firstGathered, static_cast<std::uint64_t>(std::max(untilFrame, 0.0)));
                m_batchBytes = (endFrame - firstGathered) * m_frameSize;
            }
        }
    }
    if (m_batchBytes >= m_frameSize && !m_failed)
        flushBatch(true);
    settleHandOver(endFrame);
}

void PulseCaptureThread::settleHandOver(std::uint64_t endFrame)
{
    if (!m_handOverState || m_handOverState->claimed.exchange(true))
        return;
    const std::optional<std::int64_t> endUs = frameTimeUs(endFrame);
    m_handOverState->endUs.store(endUs ? *endUs : steadyClockUs(), std::memory_order_relaxed);
    m_handOverState->done.store(true, std::memory_order_release);
    if (m_handOverState->wakeFollower)
        m_handOverState->wakeFollower();
}

bool PulseCaptureThread::followerMayWrite() const
{
    return m_following && m_following->done.load(std::memory_order_acquire) &&
        m_paceReceived >= framesOf(std::max(kPlacedAfterMs, kPlacedAfterPieces * fragmentMs()), m_spec);
}

void PulseCaptureThread::takeOver()
{
    const std::shared_ptr<HandOver> before = std::move(m_following);
    m_following.reset();
    const std::int64_t endUs = before->endUs.load(std::memory_order_relaxed);
    const std::uint64_t heldFrames = m_held.size() / m_frameSize;
    const std::uint64_t firstHeld = m_paceReceived - heldFrames;
    const std::optional<double> offset = m_paceClock.offset();
    std::size_t skipBytes = 0;
    if (offset && endUs >= 0) {
        // The first frame after the end of what the capture before wrote, in this stream's count.
        // The arrivals place it within some milliseconds: the first frame kept comes a margin
        // later, the margin silence, so that nothing is heard twice and the time stays.
        const double next = static_cast<double>(endUs) * m_spec.rate / 1e6 - *offset;
        const double kept =
            std::max(static_cast<double>(firstHeld), next + static_cast<double>(framesOf(kJoinMarginMs, m_spec)));
        skipBytes = std::min<std::uint64_t>(static_cast<std::uint64_t>(kept) - firstHeld, heldFrames) * m_frameSize;
        if (const auto missing = static_cast<std::uint64_t>(std::max(kept - next, 0.0)); missing > 0) {
            const std::uint64_t targetFrames = missing * m_target.samplesPerSec / m_spec.rate;
            m_ring.addMissing(targetFrames * m_target.blockAlign, endUs / 1000, AudioRing::Gap::Cause::OutputChange);
        }
    }
    if (m_held.size() > skipBytes)
        append(m_held.data() + skipBytes, m_held.size() - skipBytes);
    m_held.clear();
}

void PulseCaptureThread::contextState(pa_context* context, void* user)
{
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        static_cast<PulseCaptureThread*>(user)->lost(pa_strerror(pa_context_errno(context)));
}

void PulseCaptureThread::streamState(pa_stream* stream, void* user)
{
    auto* self = static_cast<PulseCaptureThread*>(user);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        self->lost(pa_strerror(self->m_connection->error()));
}

void PulseCaptureThread::serverEvent(
    pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* user)
{
    auto* self = static_cast<PulseCaptureThread*>(user);
    if (self->m_terminate.load(std::memory_order_acquire))
        return;
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
        // A stream that goes ends its monitor by itself; a new or changed one may be the application's.
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_REMOVE) {
            if (pa_operation* query =
                    pa_context_get_sink_input_info(context, index, &PulseCaptureThread::applicationInfo, self))
                pa_operation_unref(query);
        }
        return;
    }
    if (self->m_reports.serverChanged)
        self->m_reports.serverChanged();
}

void PulseCaptureThread::streamRead(pa_stream*, std::size_t, void* user)
{
    static_cast<PulseCaptureThread*>(user)->readPackets();
}

void PulseCaptureThread::readPackets()
{
    const std::size_t readable = pa_stream_readable_size(m_stream.get());
    if (m_lossWatch && readable != static_cast<std::size_t>(-1) && !m_failed) {
        if (const std::uint64_t dropped = m_lossWatch->note(steadyClockUs(), m_paceReceived, readable / m_frameSize))
            addDropped(dropped);
    }
    while (!m_terminate.load(std::memory_order_acquire) && !m_failed) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(m_stream.get(), &data, &bytes) < 0) {
            lost(pa_strerror(m_connection->error()));
            return;
        }
        if (bytes == 0)
            break;
        // A hole in the stream (data null) is silence the server did not send.
        m_paceReceived += bytes / m_frameSize;
        if (m_following) {
            const std::size_t room = std::min(bytes, m_held.capacity() - m_held.size());
            if (data)
                m_held.insert(m_held.end(), static_cast<const std::uint8_t*>(data),
                    static_cast<const std::uint8_t*>(data) + room);
            else
                m_held.insert(m_held.end(), room, 0);
        } else {
            append(static_cast<const std::uint8_t*>(data), bytes);
        }
        pa_stream_drop(m_stream.get());
    }
    // Every capture places its frames on the steady clock: a mix aligns its input by them, and a
    // change of output joins two captures by them.
    if (m_paceReceived != m_paceNoted) {
        m_paceNoted = m_paceReceived;
        m_paceClock.note(steadyClockUs(), m_paceReceived);
    }
    // Its first frames are placed by their arrival: what the capture before had is dropped, what
    // neither has is missing.
    if (followerMayWrite())
        takeOver();
}

void PulseCaptureThread::addDropped(std::uint64_t frames)
{
    if (m_batchBytes >= m_frameSize)
        flushBatch(true);
    if (m_failed)
        return;
    const std::uint64_t targetFrames = frames * m_target.samplesPerSec / m_spec.rate;
    const auto missingMs = static_cast<std::int64_t>(frames * 1000 / m_spec.rate);
    // The ring's overflow as the recorder tells it: the computer did not keep up.
    m_ring.addMissing(targetFrames * m_target.blockAlign, steadyClockMs() - missingMs, AudioRing::Gap::Cause::Overflow);
    // The frames of the gap count as the pacing stream's, so that a mixed input skips them too.
    m_paceReceived += frames;
    m_paceWritten += frames;
    m_wakeUp.notify();
}

void PulseCaptureThread::append(const std::uint8_t* data, std::size_t bytes)
{
    auto* accumulation = reinterpret_cast<std::uint8_t*>(m_accumulation.data());
    while (bytes > 0 && !m_terminate.load(std::memory_order_acquire) && !m_failed) {
        const std::size_t limit =
            (m_relaxed.load(std::memory_order_relaxed) ? m_relaxedBatchLimit : m_batchLimit) + m_delayBytes;
        // Back from relaxed with more than a batch gathered: that goes first.
        if (m_batchBytes >= limit) {
            flushBatch();
            continue;
        }
        const std::size_t chunk = std::min(bytes, limit - m_batchBytes);
        if (data) {
            std::memcpy(accumulation + m_batchBytes, data, chunk);
            data += chunk;
        } else {
            std::memset(accumulation + m_batchBytes, 0, chunk);
        }
        m_batchBytes += chunk;
        bytes -= chunk;
        if (m_batchBytes == limit)
            flushBatch();
    }
}

void PulseCaptureThread::flushBatch(bool all)
{
    const std::size_t frames = (all ? m_batchBytes : m_batchBytes - std::min(m_delayBytes, m_batchBytes)) / m_frameSize;
    const std::int64_t nowMs = steadyClockMs();
    // The first frames gathered, not only those flushed now, began when this capture began: what a
    // mix holds back is no gap.
    if (m_continuesAfterMs >= 0)
        addMissingBefore(m_batchBytes / m_frameSize, nowMs);
    if (m_input)
        noteInputDelivery(nowMs * 1000);
    mixSideStreams(frames);
    notePlaying(frames, nowMs);
    const float gain = m_gain.load(std::memory_order_relaxed);
    const int capacity = static_cast<int>(m_converted.size() * sizeof(std::int16_t));
    // The batch goes into the ring as one block where it fits, so the recorder reads whole batches.
    int converted = 0;
    std::size_t done = 0;
    // What needs no conversion goes into the ring from where it was gathered.
    if (m_pcm16 && m_converter->passesThrough(gain)) {
        if (frames > 0 && !m_terminate.load(std::memory_order_acquire))
            m_ring.write(m_accumulation.data(), frames * m_frameSize, steadyClockMs());
        done = frames;
    }
    while (done < frames) {
        const int count = static_cast<int>(std::min<std::size_t>(frames - done, m_converter->maxInputFrames()));
        if (converted > 0 && capacity - converted < FormatConverter::kStereoFrames * 4)
            converted = writeToRing(converted);
        int bytes = 0;
        try {
            std::int16_t* out = m_converted.data() + converted / 2;
            bytes = m_pcm16 ? m_converter->convert(reinterpret_cast<const std::int16_t*>(m_accumulation.data()) +
                                      done * m_spec.channels,
                                  count, gain, out)
                            : m_converter->convert(m_accumulation.data() + done * m_spec.channels, count, gain, out);
        } catch (const std::exception&) {
            fail(QStringLiteral("Format Conversion Failed."));
            return;
        }
        if (m_keepsTracks && !convertTracks(done, count, gain, converted, bytes))
            return;
        converted += bytes;
        done += static_cast<std::size_t>(count);
    }
    writeToRing(converted);
    m_paceWritten += frames;
    // What a mix keeps back moves to the front.
    const std::size_t flushedBytes = frames * m_frameSize;
    auto* gathered = reinterpret_cast<std::uint8_t*>(m_accumulation.data());
    std::memmove(gathered, gathered + flushedBytes, m_batchBytes - flushedBytes);
    m_batchBytes -= flushedBytes;
    m_lastAudioEndMs.store(nowMs, std::memory_order_release);
    m_wakeUp.notify();
}

void PulseCaptureThread::addMissingBefore(std::size_t gatheredFrames, std::int64_t nowMs)
{
    // The first batch began a batch's length before now, or earlier when it waited for this
    // thread; audio this capture has from before the end of the one it continues is kept (twice
    // is better than never).
    const std::int64_t batchMs = static_cast<std::int64_t>(gatheredFrames * 1000 / m_spec.rate);
    const std::int64_t missingMs = nowMs - batchMs - m_continuesAfterMs;
    if (missingMs > 0) {
        const std::uint64_t frames = static_cast<std::uint64_t>(missingMs) * m_target.samplesPerSec / 1000;
        m_ring.addMissing(frames * m_target.blockAlign, m_continuesAfterMs, m_continuationCause);
    }
    m_continuesAfterMs = -1;
}

int PulseCaptureThread::writeToRing(int bytes)
{
    // A batch converted after the termination request is dropped; a full ring counts what it could
    // not take, and the recorder fills that with silence.
    if (bytes > 0 && !m_terminate.load(std::memory_order_acquire)) {
        // The sides first: the recorder finds them there once it has read the mix's frames.
        if (m_keepsTracks) {
            m_trackRing->write(m_ring.writtenBytes(), m_target.blockAlign, m_outputTrackConverted.data(),
                m_inputTrackConverted.data(), static_cast<std::size_t>(bytes) / m_target.blockAlign);
        }
        m_ring.write(m_converted.data(), static_cast<std::size_t>(bytes), steadyClockMs());
    }
    return 0;
}

// The sides' frames of the mix's `count` frames from `done` on, converted into the same place of
// their own batches as the mix's `mixBytes` at `offset`. Without an input the output's side is the
// whole mix.
bool PulseCaptureThread::convertTracks(std::size_t done, int count, float gain, int offset, int mixBytes)
{
    const std::size_t at = done * m_spec.channels;
    const float* output = (m_input ? m_outputSide.data() : m_accumulation.data()) + at;
    const float* input = m_inputSide.data() + at;
    const std::pair<FormatConverter*, std::int16_t*> sides[] = {
        {m_outputTrackConverter.get(), m_outputTrackConverted.data()},
        {m_inputTrackConverter.get(), m_inputTrackConverted.data()}};
    const float* sources[] = {output, input};
    for (int side = 0; side < 2; ++side) {
        std::int16_t* out = sides[side].second + offset / 2;
        int bytes = 0;
        try {
            bytes = sides[side].first->convert(sources[side], count, gain, out);
        } catch (const std::exception&) {
            fail(QStringLiteral("Format Conversion Failed."));
            return false;
        }
        // The same steps give the same lengths; should they ever not, the mix's length rules.
        if (bytes < mixBytes)
            std::fill(out + bytes / 2, out + mixBytes / 2, std::int16_t{0});
    }
    return true;
}

void PulseCaptureThread::fail(const QString& reason)
{
    if (m_failed || m_terminate.load(std::memory_order_acquire))
        return;
    m_failed = true;
    m_running.store(false, std::memory_order_release);
    m_reports.failure(reason);
}

void PulseCaptureThread::lost(const char* reason)
{
    if (m_failed || m_terminate.load(std::memory_order_acquire))
        return;
    m_failed = true;
    m_running.store(false, std::memory_order_release);
    m_reports.lost(QString::fromUtf8(reason));
}

} // namespace aurevant
