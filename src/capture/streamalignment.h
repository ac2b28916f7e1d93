#pragma once

#include "capture/framefifo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace aurevant {

// Where a stream's frames lie on the steady clock, learnt from when they arrive: for each arrival,
// the arrival time (in frames) less the frames received so far. Its smallest value over the last
// few seconds is the stream's offset: the time of its frame 0 plus the stream's shortest delay.
// Jitter only ever makes an arrival later, so the smallest value is the steady one, and as the
// oldest values age out the offset follows a clock that drifts. What the arrivals cannot see is a
// delay of the device before the server has the frames; the servers' own latency reports for
// record streams stray by tens of milliseconds from one report to the next (measured on both),
// so they are not used.
class ArrivalClock {
public:
    explicit ArrivalClock(int rate) : m_rate(rate) { }

    void note(std::int64_t nowUs, std::uint64_t framesReceived);
    // The offset in frames; nothing before the first arrival.
    std::optional<double> offset() const;
    void reset();

private:
    static constexpr int kBuckets = 8;
    static constexpr std::int64_t kBucketUs = 500000;
    // Arrivals this much later than the offset, one after the other, mean the stream paused
    // (a suspended device) and goes on later: the offset starts again from them.
    static constexpr double kLateMs = 40.0;
    static constexpr int kLateArrivalsForRestart = 5;

    int m_rate;
    struct Bucket {
        std::int64_t startUs = 0;
        double smallest = 0.0;
        bool used = false;
    };
    std::array<Bucket, kBuckets> m_buckets{};
    int m_current = 0;
    int m_lateInARow = 0;
    double m_lateSmallest = 0.0;
};

// A second stream (a microphone) mixed into the frames of the stream that sets the pace (the
// output), sample-aligned by the two streams' arrival clocks: each batch of the pacing stream
// gets the frames of this stream that arrived with it. The two devices' clocks drift apart; the
// frames are read at a rate steered towards where they should be (a cubic interpolation whose
// step moves by parts per million, so no click is heard), and a position off by more than
// kResyncMs is taken again at once (after a stall). Frames not there in time are silence.
class AlignedInput {
public:
    static constexpr double kResyncMs = 20.0;

    AlignedInput(int channels, int rate, std::size_t capacityFrames);

    // The stream's frames as they arrive (null: silence the server left out).
    void push(const float* frames, std::size_t count) { m_fifo.push(frames, count); }
    // After the pushes of one arrival: when they came, on the steady clock.
    void noteArrival(std::int64_t nowUs);
    // Adds the frames that go with the pacing stream's frames [pacingStart, pacingStart + count)
    // to `mix`; pacingOffset is the pacing stream's ArrivalClock offset.
    void mixInto(float* mix, std::size_t count, std::uint64_t pacingStart, double pacingOffset);

    // The latest difference between where frames were read and where they belonged, in frames.
    double lastErrorFrames() const { return m_lastError; }
    // The frames read per frame of the pacing stream.
    double step() const { return m_step; }
    // How often the read position was set at once rather than steered (the first time included).
    int positionsTaken() const { return m_positionsTaken; }
    // When the latest frames arrived; -1 before any.
    std::int64_t lastArrivalUs() const { return m_lastArrivalUs; }

private:
    int m_rate;
    FrameFifo m_fifo;
    ArrivalClock m_clock;
    double m_readPosition = 0.0;
    bool m_positioned = false;
    double m_step = 1.0;
    double m_errorSum = 0.0; // frame-seconds
    int m_positionsTaken = 0;
    double m_lastError = 0.0;
    std::int64_t m_lastArrivalUs = -1;
};

// The frames of one application stream, taken at the pacing stream's pace without alignment: the
// frames play in the order they came once a little more than a batch is there, and what is
// missing meanwhile is silence. A stream of another device's clock that runs far ahead is cut back.
class BufferedInput {
public:
    // primeFrames: what is held beyond one batch before the frames play; more than that and
    // slackFrames left after a batch is cut back to primeFrames.
    BufferedInput(int channels, std::size_t capacityFrames, std::size_t primeFrames, std::size_t slackFrames);

    void push(const float* frames, std::size_t count) { m_fifo.push(frames, count); }
    // Adds the next `count` frames, if any, to `mix`.
    void mixInto(float* mix, std::size_t count);
    void setPrimeFrames(std::size_t frames) { m_primeFrames = frames; }
    // Nothing left to play.
    bool drained() const { return m_fifo.size() == 0; }
    // What it holds: the next batch mixed begins with the oldest of these frames.
    std::size_t heldFrames() const { return m_fifo.size(); }
    // Starts over for a new stream.
    void reset();

private:
    FrameFifo m_fifo;
    std::size_t m_primeFrames;
    std::size_t m_slackFrames;
    bool m_playing = false;
};

} // namespace aurevant
