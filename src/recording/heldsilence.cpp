/*
 * Queues bytes in a ring: hold() copies a block in behind the newest byte, oldest() gives a view
 * of the front without removing it, and drop() then frees that space.
 */
#include "recording/heldsilence.h"

#include <algorithm>
#include <cstring>

namespace aurevant {

void HeldSilence::reserve(int bytes)
{
    if (m_ring.size() < static_cast<std::size_t>(std::max(bytes, 0)))
        m_ring.resize(static_cast<std::size_t>(bytes));
    clear();
}

void HeldSilence::clear()
{
    m_start = 0;
    m_size = 0;
}

void HeldSilence::hold(const std::uint8_t* data, int size)
{
    // Bytes beyond the room are cut off, never written over held ones. The return at 0 also keeps
    // an empty ring from the modulo below.
    size = std::clamp(size, 0, room());
    const int capacity = this->capacity();
    if (size == 0)
        return;
    const int end = (m_start + m_size) % capacity;
    // With capacity 10, start 6 and size 2, a block of 5 puts 2 bytes at 8 and 3 at 0.
    const int firstPart = std::min(size, capacity - end);
    std::memcpy(m_ring.data() + end, data, static_cast<std::size_t>(firstPart));
    std::memcpy(m_ring.data(), data + firstPart, static_cast<std::size_t>(size - firstPart));
    m_size += size;
}

HeldSilence::Pieces HeldSilence::oldest(int bytes) const
{
    bytes = std::clamp(bytes, 0, m_size);
    const int firstPart = std::min(bytes, capacity() - m_start);
    return {std::span(m_ring.data() + m_start, static_cast<std::size_t>(firstPart)),
        std::span(m_ring.data(), static_cast<std::size_t>(bytes - firstPart))};
}

void HeldSilence::drop(int bytes)
{
    bytes = std::clamp(bytes, 0, m_size);
    if (bytes == m_size) {
        clear();
        return;
    }
    m_start = (m_start + bytes) % capacity();
    m_size -= bytes;
}

} // namespace aurevant
