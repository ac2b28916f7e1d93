#pragma once

#include <cstdint>

namespace aurevant {

// Tells from when a record stream's pieces arrive how much of it the server dropped. While the
// capture cannot read (the program or the computer stalled), the server keeps up to its buffer
// for it; what comes beyond that is dropped without a word, and the stream goes on with the
// audio of the moment. The frames then arrive later than the frames counted so far allow: each
// arrival gives the arrival time (in frames) less the frames received, steady while nothing is
// lost, and the part of it above its usual smallest value once the backlog is read (the pieces
// come at the stream's pace again) is what went missing. A stream that only paused (a suspended
// device) while the capture ran loses nothing. Used on the capture thread.
class ServerLossWatch {
public:
    explicit ServerLossWatch(int rate) : m_rate(rate) { }

    // Before the frames of an arrival are taken: `arrived` frames at `nowUs`, after `received`
    // frames so far. The frames dropped before them, 0 when none.
    std::uint64_t note(std::int64_t nowUs, std::uint64_t received, std::uint64_t arrived);
    // The capture itself did not run for a while, up to `nowUs`: only then does the server drop
    // anything, where a stream that arrives late otherwise only paused.
    void noteStall(std::int64_t nowUs) { m_stallUs = nowUs; }

private:
    static constexpr std::int64_t kWindowUs = 2000000;

    double m_rate;
    // The smallest value of the current window and of the one before it.
    double m_smallest = 0.0;
    double m_previousSmallest = 0.0;
    std::int64_t m_windowStartUs = 0;
    bool m_known = false;
    bool m_behind = false;
    std::int64_t m_behindSinceUs = 0;
    std::int64_t m_stallUs = -1;
    std::int64_t m_lastArrivalUs = 0;
};

} // namespace aurevant
