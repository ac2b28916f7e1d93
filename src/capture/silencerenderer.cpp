#include "capture/silencerenderer.h"

#include <cstring>

namespace aurevant {

namespace {

constexpr int kRate = 48000;
// PulseAudio lets the sink render about half of (buffer less two refills) ahead: 100 ms here, the
// same as the capture stream's fragment. However long the buffers of other players, the monitor
// then hands out audio in pieces close to the capture's blocks of a tenth of a second, and both
// threads wake only a few times a second. PipeWire runs its graph at its longest quantum for such a stream.
constexpr int kBufferMs = 500;
constexpr int kRefillMs = 150;
constexpr int kRelaxedBufferMs = 2000;
constexpr int kRelaxedRefillMs = 500;
const pa_sample_spec kSpec{PA_SAMPLE_FLOAT32NE, kRate, 1};

} // namespace

SilenceRenderer::SilenceRenderer(std::string server, QString sinkName)
    : m_server(std::move(server)), m_sinkName(std::move(sinkName)), m_connection(std::make_unique<PulseConnection>())
{ }

SilenceRenderer::~SilenceRenderer()
{
    requestTermination();
    wait();
}

void SilenceRenderer::start()
{
    m_thread = std::thread([this] { execute(); });
}

void SilenceRenderer::requestTermination()
{
    m_terminate.store(true, std::memory_order_release);
    m_connection->cancel();
}

void SilenceRenderer::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool SilenceRenderer::open()
{
    try {
        m_connection->connect(m_server, "Aurevant silence");
    } catch (const PulseError&) {
        return false;
    }
    // The server converts the zeros to the sink's format; any format plays silence.
    m_stream.reset(pa_stream_new(m_connection->context(), "Aurevant silence", &kSpec, nullptr));
    if (!m_stream)
        return false;
    const pa_buffer_attr attributes = bufferAttributes();
    pa_stream_set_write_callback(m_stream.get(), &SilenceRenderer::streamWrite, this);
    const QByteArray sink = m_sinkName.toUtf8();
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    return pa_stream_connect_playback(m_stream.get(), sink.constData(), &attributes, flags, nullptr, nullptr) >= 0;
}

pa_buffer_attr SilenceRenderer::bufferAttributes() const
{
    const bool relaxed = m_relaxed.load(std::memory_order_relaxed);
    pa_buffer_attr attributes;
    attributes.maxlength = attributes.prebuf = attributes.fragsize = static_cast<std::uint32_t>(-1);
    attributes.tlength =
        static_cast<std::uint32_t>(pa_usec_to_bytes((relaxed ? kRelaxedBufferMs : kBufferMs) * PA_USEC_PER_MSEC, &kSpec));
    attributes.minreq =
        static_cast<std::uint32_t>(pa_usec_to_bytes((relaxed ? kRelaxedRefillMs : kRefillMs) * PA_USEC_PER_MSEC, &kSpec));
    return attributes;
}

void SilenceRenderer::setRelaxed(bool relaxed)
{
    if (m_relaxed.exchange(relaxed, std::memory_order_relaxed) == relaxed)
        return;
    m_bufferChanged.store(true, std::memory_order_release);
    m_connection->wakeup();
}

void SilenceRenderer::execute()
{
    if (!open())
        return;
    while (!m_terminate.load(std::memory_order_acquire)) {
        if (!m_connection->iterate() || m_connection->failed())
            return;
        if (m_bufferChanged.exchange(false, std::memory_order_acquire) &&
            pa_stream_get_state(m_stream.get()) == PA_STREAM_READY) {
            const pa_buffer_attr attributes = bufferAttributes();
            PulseOperationHandle change(pa_stream_set_buffer_attr(m_stream.get(), &attributes, nullptr, nullptr));
        }
        const pa_stream_state_t state = pa_stream_get_state(m_stream.get());
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            return;
    }
}

void SilenceRenderer::streamWrite(pa_stream* stream, std::size_t bytes, void*)
{
    while (bytes > 0) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || size == 0)
            return;
        std::memset(data, 0, size);
        if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= std::min(bytes, size);
    }
}

} // namespace aurevant
