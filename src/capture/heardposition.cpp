#include "capture/heardposition.h"

#include "capture/pulsedevices.h"

#include <QByteArray>

#include <algorithm>
#include <utility>

namespace aurevant {

HeardPositionQuestion::HeardPositionQuestion(quint32 processId, std::int64_t askedAtUs, Answer answer)
    : m_processId(processId), m_askedAtUs(askedAtUs), m_answer(std::move(answer))
{ }

HeardPositionQuestion::~HeardPositionQuestion()
{
    // The operations first: none of their callbacks may come once the question is gone.
    m_operations.clear();
    answerNothing();
}

void HeardPositionQuestion::waitFor(pa_operation* operation)
{
    if (!operation) {
        answerNothing();
        return;
    }
    m_operations.emplace_back(operation);
}

bool HeardPositionQuestion::stalled() const
{
    return !answered() &&
        (m_operations.empty() || pa_operation_get_state(m_operations.back().get()) != PA_OPERATION_RUNNING);
}

void HeardPositionQuestion::notePlayerStream(const pa_sink_input_info& info)
{
    const std::optional<PulseApplication> application = applicationOf(info.proplist);
    if (!application || application->processId != m_processId)
        return;
    // What the server holds of the stream and the sink's latency: the stream's samples reach the
    // output's monitor (and the stream's own) about that much later. PipeWire tells neither of
    // another client's stream, but names the buffer the client asked for, which a player keeps full.
    pa_usec_t queuedUs = info.buffer_usec + info.sink_usec;
    if (queuedUs == 0) {
        const char* asked = pa_proplist_gets(info.proplist, "pulse.attr.tlength");
        if (asked && pa_sample_spec_valid(&info.sample_spec))
            queuedUs = pa_bytes_to_usec(QByteArray(asked).toULongLong(), &info.sample_spec);
    }
    m_playerStreams.push_back({info.index, queuedUs, info.corked != 0});
}

std::optional<std::uint32_t> HeardPositionQuestion::playerStream() const
{
    if (m_playerStreams.empty())
        return std::nullopt;
    const auto playing = std::find_if(
        m_playerStreams.begin(), m_playerStreams.end(), [](const PlayerStream& stream) { return !stream.corked; });
    return playing != m_playerStreams.end() ? playing->index : m_playerStreams.front().index;
}

void HeardPositionQuestion::answer(std::uint64_t renderedNowAt, std::int64_t nowUs, const WaveFormat& format)
{
    const std::optional<std::uint32_t> index = playerStream();
    const auto stream = std::find_if(m_playerStreams.begin(), m_playerStreams.end(),
        [&](const PlayerStream& s) { return index && s.index == *index; });
    if (stream == m_playerStreams.end() || !m_answer) {
        answerNothing();
        return;
    }
    // Queued when asked; what played of it since is in what the capture took meanwhile.
    const std::int64_t laterUs = static_cast<std::int64_t>(stream->queuedUs) - (nowUs - m_askedAtUs);
    const std::int64_t laterBytes = laterUs * format.samplesPerSec / 1000000 * format.blockAlign;
    const std::int64_t position = static_cast<std::int64_t>(renderedNowAt) + laterBytes;
    std::exchange(m_answer, nullptr)(static_cast<std::uint64_t>(std::max<std::int64_t>(position, 0)));
}

void HeardPositionQuestion::answerNothing()
{
    if (m_answer)
        std::exchange(m_answer, nullptr)(std::nullopt);
}

} // namespace aurevant
