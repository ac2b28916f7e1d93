#pragma once

#include "audio/waveformat.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace aurevant {

// The hand-over of captured PCM from the capture thread (the one producer) to the recorder (the
// one consumer), without locks: the producer never waits and never allocates. A block that does
// not fit is not written and becomes part of a gap, as does audio that was never captured (the
// server was away); the consumer meets each gap at the place in the stream where the audio is
// missing, so that it can keep the timeline with silence and tell the user how much was lost.
// Allocated once, at construction.
class AudioRing {
public:
    struct Gap {
        // Why the audio is missing.
        enum class Cause {
            Overflow, // the ring or the server's buffer was full: the recorder or the capture fell behind
            Outage, // the sound server was away
            OutputChange, // between the capture of one output and that of the next
        };
        std::uint64_t bytes = 0;
        // When the loss began, on the producer's steady clock in milliseconds.
        std::int64_t beganMs = 0;
        Cause cause = Cause::Overflow;
    };

    explicit AudioRing(std::size_t capacityBytes);
    AudioRing(const AudioRing&) = delete;
    AudioRing& operator=(const AudioRing&) = delete;

    std::size_t capacity() const { return m_capacity; }

    // Producer. Writes the whole block or nothing; what does not fit joins the pending gap, which
    // is published ahead of the next block that fits. False when the block was dropped.
    bool write(const void* data, std::size_t bytes, std::int64_t nowMs);
    // Producer: `bytes` of audio that the capture never had, beginning at `beganMs`.
    void addMissing(std::uint64_t bytes, std::int64_t beganMs, Gap::Cause cause);

    // Consumer: copies up to `maxBytes` of audio, never past the next gap. 0 when nothing is
    // there or a gap comes first.
    std::size_t read(void* out, std::size_t maxBytes);
    // Consumer: the gap at the read position, if there is one; taken out of the ring.
    std::optional<Gap> takeGap();
    // Consumer: bytes of audio that can be read now (up to the next gap or not).
    std::size_t readable() const;
    // Consumer: drops everything written so far, gaps with it.
    void discard();

    // Gives the pages that hold no unread audio back to the system; they come back, zeroed, when
    // the producer reaches them again. Only while no producer runs: the consumer may go on
    // reading, as it never touches what lies outside its unread audio.
    void releaseFreePages();

    // Any thread: the bytes of audio the producer has written since construction; read when
    // something happens, the place in the stream of the audio captured at that moment.
    std::uint64_t writtenBytes() const { return m_written.load(std::memory_order_acquire); }
    // Consumer: the bytes of audio read since construction (gaps not counted).
    std::uint64_t readBytes() const { return m_read.load(std::memory_order_relaxed); }

    // Any thread: every byte the producer has dropped because the ring was full.
    std::uint64_t overflowBytes() const { return m_overflowBytes.load(std::memory_order_relaxed); }

private:
    struct GapRecord {
        std::uint64_t position = 0; // the producer's byte count where the gap belongs
        Gap gap;
    };
    static constexpr std::size_t kGapSlots = 64;

    // Producer: publishes the pending gap; false when the gap queue is full.
    bool publishPendingGap();
    void copyIn(std::uint64_t position, const std::uint8_t* data, std::size_t bytes);
    void copyOut(std::uint64_t position, std::uint8_t* out, std::size_t bytes) const;

    const std::size_t m_capacity;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::array<GapRecord, kGapSlots> m_gaps{};

    // Byte counts since construction; the producer advances m_written and m_gapsWritten, the
    // consumer m_read and m_gapsRead.
    alignas(64) std::atomic<std::uint64_t> m_written{0};
    alignas(64) std::atomic<std::uint64_t> m_read{0};
    alignas(64) std::atomic<std::uint64_t> m_gapsWritten{0};
    alignas(64) std::atomic<std::uint64_t> m_gapsRead{0};
    std::atomic<std::uint64_t> m_overflowBytes{0};

    // Producer only.
    std::optional<Gap> m_pendingGap;
};

// The clock gaps are dated on: the steady clock, in milliseconds.
std::int64_t steadyClockMs();

// How much audio a gap of a ring of `format` stands for, how long before `nowMs` it began, and why.
struct AudioLoss {
    std::int64_t lostMs = 0;
    std::int64_t sinceMs = 0;
    AudioRing::Gap::Cause cause = AudioRing::Gap::Cause::Overflow;
};
AudioLoss audioLossOf(const AudioRing::Gap& gap, const WaveFormat& format, std::int64_t nowMs = steadyClockMs());

} // namespace aurevant
