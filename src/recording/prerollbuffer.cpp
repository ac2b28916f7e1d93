/*
 * Keeps the newest bytes in a ring where a new block pushes out the oldest, and hands them out in
 * order as up to two spans.
 */
#include "recording/prerollbuffer.h"

#include <algorithm>
#include <cstring>

namespace aurevant {

void PreRollBuffer::setCapacity(int bytes, int frameBytes)
{
    // For example, 1003 bytes with frames of 4 give 1000. The ring may stay larger than this from
    // an earlier call, so positions wrap at m_capacity, not at its size.
    m_capacity = frameBytes > 0 ? std::max(bytes, 0) / frameBytes * frameBytes : 0;
    if (m_ring.size() < static_cast<std::size_t>(m_capacity))
        m_ring.resize(static_cast<std::size_t>(m_capacity));
    clear();
}

void PreRollBuffer::clear()
{
    m_start = 0;
    m_size = 0;
}

void PreRollBuffer::keep(const std::uint8_t* data, int size)
{
    if (m_capacity == 0 || size <= 0)
        return;
    // Such a block replaces everything; only its tail fits.
    if (size >= m_capacity) {
        std::memcpy(m_ring.data(), data + (size - m_capacity), static_cast<std::size_t>(m_capacity));
        m_start = 0;
        m_size = m_capacity;
        return;
    }
    // Drop the oldest bytes that the block displaces, then append it after the newest.
    const int overflow = std::max(m_size + size - m_capacity, 0);
    // With capacity 12, start 0 and size 8, a block of 8 drops 4: start becomes 4, and 4 bytes go
    // at 8 and 4 at 0.
    m_start = (m_start + overflow) % m_capacity;
    m_size -= overflow;
    const int end = (m_start + m_size) % m_capacity;
    const int firstPart = std::min(size, m_capacity - end);
    std::memcpy(m_ring.data() + end, data, static_cast<std::size_t>(firstPart));
    std::memcpy(m_ring.data(), data + firstPart, static_cast<std::size_t>(size - firstPart));
    m_size += size;
}

PreRollBuffer::Pieces PreRollBuffer::pieces() const
{
    const int firstPart = std::min(m_size, m_capacity - m_start);
    return {std::span(m_ring.data() + m_start, static_cast<std::size_t>(firstPart)),
        std::span(m_ring.data(), static_cast<std::size_t>(m_size - firstPart))};
}

} // namespace aurevant
