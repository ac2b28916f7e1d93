/*
 * A ring buffer of bytes with an optional second lane that holds m_trackScale bytes for each byte
 * of the ring. Both lanes share one start and size: hold appends, oldest shows the front without
 * removing it, and drop removes it.
 */
#include "recording/heldsilence.h"

#include <algorithm>
#include <cstring>

namespace aurevant {

void HeldSilence::reserve(int bytes, int trackScale)
{
    // The buffers only grow, and what they held is discarded. A ring of 4096 bytes with a scale of
    // 2 needs 8192 bytes in the second lane.
    if (m_ring.size() < static_cast<std::size_t>(std::max(bytes, 0)))
        m_ring.resize(static_cast<std::size_t>(bytes));
    m_trackScale = std::max(trackScale, 0);
    if (m_tracks.size() < m_ring.size() * static_cast<std::size_t>(m_trackScale))
        m_tracks.resize(m_ring.size() * static_cast<std::size_t>(m_trackScale));
    clear();
}

void HeldSilence::clear()
{
    m_start = 0;
    m_size = 0;
}

void HeldSilence::hold(const std::uint8_t* data, int size, const std::uint8_t* tracks)
{
    size = std::clamp(size, 0, room());
    const int capacity = this->capacity();
    // Returns before the remainder below, which would divide by zero with an empty ring. Bytes
    // beyond the free room are not taken.
    if (size == 0)
        return;
    const int end = (m_start + m_size) % capacity;
    // With capacity 10, start 7 and size 1, the end is 8: of 5 new bytes, 2 go to 8 and 9 and 3 to
    // the front.
    const int firstPart = std::min(size, capacity - end);
    std::memcpy(m_ring.data() + end, data, static_cast<std::size_t>(firstPart));
    std::memcpy(m_ring.data(), data + firstPart, static_cast<std::size_t>(size - firstPart));
    if (m_trackScale > 0) {
        const auto scale = static_cast<std::size_t>(m_trackScale);
        const auto first = static_cast<std::size_t>(firstPart) * scale;
        const auto second = static_cast<std::size_t>(size - firstPart) * scale;
        std::uint8_t* lane = m_tracks.data();
        if (tracks) {
            std::memcpy(lane + static_cast<std::size_t>(end) * scale, tracks, first);
            std::memcpy(lane, tracks + first, second);
        } else {
            // Without track data the lane is zeroed, so that old bytes do not show up beside the
            // new ones.
            std::memset(lane + static_cast<std::size_t>(end) * scale, 0, first);
            std::memset(lane, 0, second);
        }
    }
    m_size += size;
}

HeldSilence::Pieces HeldSilence::oldest(int bytes) const
{
    bytes = std::clamp(bytes, 0, m_size);
    // With capacity 10, start 7 and size 6, the pieces are 3 bytes from 7 and 3 from 0. They point
    // into the ring, so use them before it changes.
    const int firstPart = std::min(bytes, capacity() - m_start);
    Pieces pieces{std::span(m_ring.data() + m_start, static_cast<std::size_t>(firstPart)),
        std::span(m_ring.data(), static_cast<std::size_t>(bytes - firstPart)), {}, {}};
    if (m_trackScale > 0) {
        const auto scale = static_cast<std::size_t>(m_trackScale);
        pieces.tracksFirst =
            std::span(m_tracks.data() + static_cast<std::size_t>(m_start) * scale, pieces.first.size() * scale);
        pieces.tracksSecond = std::span(m_tracks.data(), pieces.second.size() * scale);
    }
    return pieces;
}

void HeldSilence::drop(int bytes)
{
    bytes = std::clamp(bytes, 0, m_size);
    // Emptying it moves the start back to 0, so the next hold begins unwrapped.
    if (bytes == m_size) {
        clear();
        return;
    }
    m_start = (m_start + bytes) % capacity();
    m_size -= bytes;
}

} // namespace aurevant
