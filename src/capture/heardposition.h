#pragma once

#include "audio/waveformat.h"
#include "pulse/pulseconnection.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace aurevant {

// One question to the capture thread: where, in the stream of bytes the capture writes into its
// ring, the audio that a process gives the sound server now will be. A player tells a new track
// as it writes the track's first samples, and the server plays them only once it has played what
// the player had queued before them. Answered once: on the capture thread, or with nothing by the
// thread that ends the capture while the question is open. Lives in the capture thread once asked.
class HeardPositionQuestion {
public:
    // The ring's byte position, or nothing when the process has no stream the capture records.
    using Answer = std::function<void(std::optional<std::uint64_t> ringPosition)>;

    // askedAtUs: when the question was asked, on the steady clock in microseconds.
    HeardPositionQuestion(quint32 processId, std::int64_t askedAtUs, Answer answer);
    ~HeardPositionQuestion();
    HeardPositionQuestion(const HeardPositionQuestion&) = delete;
    HeardPositionQuestion& operator=(const HeardPositionQuestion&) = delete;

    quint32 processId() const { return m_processId; }
    // The operation the question waits for now; kept until the question goes, so that none of
    // its callbacks comes later.
    void waitFor(pa_operation* operation);
    // Whether the question waits for an operation that ended without its callback (the stream it
    // concerned went).
    bool stalled() const;

    // A stream of the process, as the server lists it.
    void notePlayerStream(const pa_sink_input_info& info);
    // The process's stream to follow: the first that plays, else the first; nothing without one.
    std::optional<std::uint32_t> playerStream() const;
    // Answers with where the sample the server renders of the player's stream at `nowUs` lands in
    // the ring of `format` (`renderedNowAt`), moved on by what the player had queued when asked.
    void answer(std::uint64_t renderedNowAt, std::int64_t nowUs, const WaveFormat& format);
    void answerNothing();
    bool answered() const { return !m_answer; }

private:
    struct PlayerStream {
        std::uint32_t index = 0;
        // How long until what the player writes now reaches the sink's monitor.
        pa_usec_t queuedUs = 0;
        bool corked = false;
    };

    quint32 m_processId;
    std::int64_t m_askedAtUs;
    Answer m_answer;
    std::vector<PulseOperationHandle> m_operations;
    std::vector<PlayerStream> m_playerStreams;
};

} // namespace aurevant
