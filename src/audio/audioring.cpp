#include "audio/audioring.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace aurevant {

std::int64_t steadyClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

AudioLoss audioLossOf(const AudioRing::Gap& gap, const WaveFormat& format, std::int64_t nowMs)
{
    if (format.avgBytesPerSec == 0)
        return {};
    // With 176,400 bytes per second, a gap of 88,200 bytes gives 500 ms.
    return {static_cast<std::int64_t>(gap.bytes * 1000 / format.avgBytesPerSec),
        std::max<std::int64_t>(nowMs - gap.beganMs, 0), gap.cause};
}

// Not zeroed: only what the capture wrote is ever read, and pages it has not reached yet (all of
// them while the program idles) take no memory.
AudioRing::AudioRing(std::size_t capacityBytes)
    : m_capacity(capacityBytes), m_buffer(std::make_unique_for_overwrite<std::uint8_t[]>(capacityBytes))
{ }

bool AudioRing::write(const void* data, std::size_t bytes, std::int64_t nowMs)
{
    const std::uint64_t written = m_written.load(std::memory_order_relaxed);
    // Pairs with the release in read: space counted as free here has already been copied out.
    const std::uint64_t used = written - m_read.load(std::memory_order_acquire);
    // Audio after a gap waits for the gap's record: without it the consumer would read past the hole.
    if (bytes > m_capacity - used || !publishPendingGap()) {
        // A gap that is still pending has not reached the consumer, so consecutive drops merge
        // into one record that keeps the first one's start time.
        if (m_pendingGap) {
            m_pendingGap->bytes += bytes;
            m_pendingGap->cause = Gap::Cause::Overflow;
        } else {
            m_pendingGap = Gap{bytes, nowMs, Gap::Cause::Overflow};
        }
        m_overflowBytes.fetch_add(bytes, std::memory_order_relaxed);
        return false;
    }
    copyIn(written, static_cast<const std::uint8_t*>(data), bytes);
    // Stored after the copy, so a consumer that sees the new count also sees the bytes.
    m_written.store(written + bytes, std::memory_order_release);
    return true;
}

void AudioRing::addMissing(std::uint64_t bytes, std::int64_t beganMs, Gap::Cause cause)
{
    if (bytes == 0)
        return;
    if (m_pendingGap)
        m_pendingGap->bytes += bytes;
    else
        m_pendingGap = Gap{bytes, beganMs, cause};
    // With the queue full the gap stays pending, and the next block that fits or the next
    // addMissing tries again.
    publishPendingGap();
}

bool AudioRing::publishPendingGap()
{
    if (!m_pendingGap)
        return true;
    const std::uint64_t gapsWritten = m_gapsWritten.load(std::memory_order_relaxed);
    if (gapsWritten - m_gapsRead.load(std::memory_order_acquire) == kGapSlots)
        return false;
    // The next block starts exactly at this position, so the gap falls between the audio already
    // written and that block.
    m_gaps[gapsWritten % kGapSlots] = {m_written.load(std::memory_order_relaxed), *m_pendingGap};
    m_gapsWritten.store(gapsWritten + 1, std::memory_order_release);
    m_pendingGap.reset();
    return true;
}

std::size_t AudioRing::readable() const
{
    return static_cast<std::size_t>(m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed));
}

std::size_t AudioRing::read(void* out, std::size_t maxBytes)
{
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    // The gap records first: a record published before the audio behind it is seen with it.
    const std::uint64_t gapsRead = m_gapsRead.load(std::memory_order_relaxed);
    const bool gapQueued = m_gapsWritten.load(std::memory_order_acquire) != gapsRead;
    std::uint64_t available = m_written.load(std::memory_order_acquire) - read;
    if (gapQueued) {
        const std::uint64_t gapAt = m_gaps[gapsRead % kGapSlots].position;
        // With read at 1000, 5000 bytes available and a gap at 3000, 2000 bytes are offered; at
        // 3000 none are until takeGap removes the record.
        available = gapAt > read ? std::min(available, gapAt - read) : 0;
    }
    const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(available, maxBytes));
    if (bytes == 0)
        return 0;
    copyOut(read, static_cast<std::uint8_t*>(out), bytes);
    m_read.store(read + bytes, std::memory_order_release);
    return bytes;
}

std::optional<AudioRing::Gap> AudioRing::takeGap()
{
    const std::uint64_t gapsRead = m_gapsRead.load(std::memory_order_relaxed);
    if (m_gapsWritten.load(std::memory_order_acquire) == gapsRead)
        return std::nullopt;
    const GapRecord& record = m_gaps[gapsRead % kGapSlots];
    // Behind the read position only after a discard raced with the producer: due at once.
    if (record.position > m_read.load(std::memory_order_relaxed))
        return std::nullopt;
    // Copied before m_gapsRead advances, because the producer may reuse the slot after that.
    const Gap gap = record.gap;
    m_gapsRead.store(gapsRead + 1, std::memory_order_release);
    return gap;
}

void AudioRing::discard()
{
    // Gaps first, so that none is left pointing into the audio dropped after it.
    const std::uint64_t gapsWritten = m_gapsWritten.load(std::memory_order_acquire);
    m_read.store(m_written.load(std::memory_order_acquire), std::memory_order_release);
    // Records published after the count was loaded above stay queued for takeGap.
    m_gapsRead.store(gapsWritten, std::memory_order_release);
}

void AudioRing::releaseFreePages()
{
    // The consumer only moves the read position on, which frees more: what is taken here stays free.
    const std::uint64_t written = m_written.load(std::memory_order_acquire);
    const std::uint64_t unread = written - m_read.load(std::memory_order_acquire);
    if (unread >= m_capacity)
        return;
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto release = [pageSize](std::uint8_t* from, std::uint8_t* to) {
        const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + pageSize - 1) & ~(pageSize - 1);
        const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) & ~(pageSize - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    };
    // Free: from the write position on, around the wrap, up to the oldest unread byte.
    std::uint8_t* const base = m_buffer.get();
    const std::size_t freeStart = static_cast<std::size_t>(written % m_capacity);
    const std::size_t freeBytes = m_capacity - static_cast<std::size_t>(unread);
    const std::size_t first = std::min(freeBytes, m_capacity - freeStart);
    release(base + freeStart, base + freeStart + first);
    release(base, base + (freeBytes - first));
}

void AudioRing::copyIn(std::uint64_t position, const std::uint8_t* data, std::size_t bytes)
{
    const std::size_t start = static_cast<std::size_t>(position % m_capacity);
    // With a capacity of 1000, 300 bytes at position 2900 start at 900: 100 fill the end and 200
    // continue at the front.
    const std::size_t first = std::min(bytes, m_capacity - start);
    std::memcpy(m_buffer.get() + start, data, first);
    std::memcpy(m_buffer.get(), data + first, bytes - first);
}

void AudioRing::copyOut(std::uint64_t position, std::uint8_t* out, std::size_t bytes) const
{
    const std::size_t start = static_cast<std::size_t>(position % m_capacity);
    const std::size_t first = std::min(bytes, m_capacity - start);
    std::memcpy(out, m_buffer.get() + start, first);
    std::memcpy(out + first, m_buffer.get(), bytes - first);
}

} // namespace aurevant
