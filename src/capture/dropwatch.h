#pragma once

#include <cstdint>

// Notices audio the sound server dropped because the capture thread read too late. While the
// user-interface thread is stalled (a slow disk, a long redraw) the capture thread waits in the
// hand-over and the server keeps what it can in the stream's buffer; beyond that the audio is
// lost, and the server does not say so for a recording stream. So after a hand-over that waited
// long, once the backlog has been read, the frames that arrived are compared with the time that
// passed. Pure arithmetic on the capture thread's clock readings; used by that thread only.
class DropWatch {
public:
    // A hand-over that waited this long may have cost audio.
    static constexpr std::int64_t kLongWaitMs = 500;
    // The backlog is read well within this time after the wait.
    static constexpr std::int64_t kSettleMs = 3000;
    // What the stream's own latency can make the count differ by.
    static constexpr std::int64_t kToleranceMs = 250;

    explicit DropWatch(int rate) : m_rate(rate) { }

    // framesRead: every frame read from the stream so far; nowMs: a monotonic clock.
    void handOverStarted(std::uint64_t framesRead, std::int64_t nowMs);
    void handOverEnded(std::int64_t nowMs);

    struct Loss {
        std::int64_t lostMs = 0;
        std::int64_t sinceMs = 0; // how long ago the loss began
    };
    // Called when the stream has nothing more to read. Once per long wait, and only after the
    // backlog had time to arrive, the audio lost meanwhile; lostMs 0 when nothing was.
    Loss caughtUp(std::uint64_t framesRead, std::int64_t nowMs);

private:
    int m_rate;
    std::uint64_t m_handOverFrames = 0;
    std::int64_t m_handOverStartMs = 0;
    bool m_checking = false;
    std::uint64_t m_anchorFrames = 0;
    std::int64_t m_anchorMs = 0;
    std::int64_t m_settledAtMs = 0;
};
