/*
 * Keeps the newest bytes of a stream of whole frames in a ring, with an optional second ring of
 * track bytes addressed by the same positions times the track scale. setCapacity has to come
 * first, since keep stores nothing while the capacity is 0. keep moves the start past the bytes a
 * block displaces and copies the block in behind the newest; pieces returns views into the rings,
 * valid until the next keep or setCapacity.
 */
#include "recording/prerollbuffer.h"

#include <algorithm>
#include <cstring>

namespace aurevant {

void PreRollBuffer::setCapacity(int bytes, int frameBytes, int trackScale)
{
    // With frames of 4 bytes, 1003 becomes 1000.
    m_capacity = frameBytes > 0 ? std::max(bytes, 0) / frameBytes * frameBytes : 0;
    m_trackScale = std::max(trackScale, 0);
    // The rings never shrink, so they can be longer than m_capacity: positions wrap at m_capacity,
    // not at the vector's size.
    if (m_ring.size() < static_cast<std::size_t>(m_capacity))
        m_ring.resize(static_cast<std::size_t>(m_capacity));
    const auto trackBytes = static_cast<std::size_t>(m_capacity) * static_cast<std::size_t>(m_trackScale);
    if (m_tracks.size() < trackBytes)
        m_tracks.resize(trackBytes);
    clear();
}

void PreRollBuffer::clear()
{
    m_start = 0;
    m_size = 0;
}

void PreRollBuffer::copyIn(int at, const std::uint8_t* data, const std::uint8_t* tracks, int size)
{
    // Needs size <= m_capacity, so that one wrap is enough. With a capacity of 1000, 300 bytes at
    // 900 go as 100 to the end and 200 to the front.
    const int firstPart = std::min(size, m_capacity - at);
    std::memcpy(m_ring.data() + at, data, static_cast<std::size_t>(firstPart));
    std::memcpy(m_ring.data(), data + firstPart, static_cast<std::size_t>(size - firstPart));
    if (m_trackScale == 0)
        return;
    const auto scale = static_cast<std::size_t>(m_trackScale);
    std::uint8_t* lane = m_tracks.data();
    const auto first = static_cast<std::size_t>(firstPart) * scale;
    const auto second = static_cast<std::size_t>(size - firstPart) * scale;
    if (tracks) {
        std::memcpy(lane + static_cast<std::size_t>(at) * scale, tracks, first);
        std::memcpy(lane, tracks + first, second);
    } else {
        std::memset(lane + static_cast<std::size_t>(at) * scale, 0, first);
        std::memset(lane, 0, second);
    }
}

void PreRollBuffer::keep(const std::uint8_t* data, int size, const std::uint8_t* tracks)
{
    if (m_capacity == 0 || size <= 0)
        return;
    // Such a block replaces everything held, and its last m_capacity bytes are kept.
    if (size >= m_capacity) {
        const int skipped = size - m_capacity;
        copyIn(0, data + skipped, tracks ? tracks + static_cast<std::size_t>(skipped) * m_trackScale : nullptr,
            m_capacity);
        m_start = 0;
        m_size = m_capacity;
        return;
    }
    // Drop the oldest bytes that the block displaces, then append it after the newest.
    const int overflow = std::max(m_size + size - m_capacity, 0);
    // With a capacity of 1000, 900 held from 0 and a block of 300, 200 are displaced: the start
    // becomes 200, 700 remain, and the block goes in at 900.
    m_start = (m_start + overflow) % m_capacity;
    m_size -= overflow;
    copyIn((m_start + m_size) % m_capacity, data, tracks, size);
    m_size += size;
}

PreRollBuffer::Pieces PreRollBuffer::pieces() const
{
    const int firstPart = std::min(m_size, m_capacity - m_start);
    Pieces pieces{std::span(m_ring.data() + m_start, static_cast<std::size_t>(firstPart)),
        std::span(m_ring.data(), static_cast<std::size_t>(m_size - firstPart)), {}, {}};
    if (m_trackScale > 0) {
        const auto scale = static_cast<std::size_t>(m_trackScale);
        pieces.tracksFirst =
            std::span(m_tracks.data() + static_cast<std::size_t>(m_start) * scale, pieces.first.size() * scale);
        pieces.tracksSecond = std::span(m_tracks.data(), pieces.second.size() * scale);
    }
    return pieces;
}

} // namespace aurevant
