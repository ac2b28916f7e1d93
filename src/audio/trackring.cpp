#include "audio/trackring.h"

#include <algorithm>
#include <cstring>

namespace aurevant {

TrackRing::TrackRing() = default;
TrackRing::~TrackRing() = default;

void TrackRing::prepare(std::size_t frames, std::size_t blockFrames)
{
    if (prepared() || frames == 0 || blockFrames == 0)
        return;
    m_blockFrames = blockFrames;
    m_outgoing.assign(sizeof(Header) + blockFrames * kFrameBytes, 0);
    m_record.assign(blockFrames * kChannels, 0);
    // A header for every tenth of a second at 8 kHz and more is room enough for the marks.
    m_storage = std::make_unique<AudioRing>(frames * kFrameBytes + frames / 800 * sizeof(Header) + m_outgoing.size());
    m_ring.store(m_storage.get(), std::memory_order_release);
}

void TrackRing::write(std::uint64_t position, int mixFrameBytes, const std::int16_t* output, const std::int16_t* input,
    std::size_t frames)
{
    AudioRing* ring = m_ring.load(std::memory_order_acquire);
    if (!ring)
        return;
    while (frames > 0) {
        const std::size_t count = std::min(frames, m_blockFrames);
        const Header header{position, count};
        std::memcpy(m_outgoing.data(), &header, sizeof header);
        auto* samples = reinterpret_cast<std::int16_t*>(m_outgoing.data() + sizeof header);
        for (std::size_t i = 0; i < count; ++i) {
            samples[i * kChannels] = output[i * 2];
            samples[i * kChannels + 1] = output[i * 2 + 1];
            samples[i * kChannels + 2] = input[i * 2];
            samples[i * kChannels + 3] = input[i * 2 + 1];
        }
        // A record that does not fit is lost whole; its frames are read as silence.
        ring->write(m_outgoing.data(), sizeof header + count * kFrameBytes, steadyClockMs());
        output += count * 2;
        input += count * 2;
        frames -= count;
        position += count * static_cast<std::uint64_t>(mixFrameBytes);
    }
}

bool TrackRing::takeHeader()
{
    if (m_haveNext)
        return true;
    AudioRing* ring = m_ring.load(std::memory_order_acquire);
    while (ring->takeGap()) {
    }
    // Records go in whole: a header that is there comes with its frames.
    if (ring->read(&m_next, sizeof m_next) != sizeof m_next)
        return false;
    m_haveNext = true;
    return true;
}

bool TrackRing::nextRecord()
{
    if (!takeHeader())
        return false;
    m_current = m_next;
    m_haveNext = false;
    const std::size_t bytes = std::min<std::size_t>(m_current.frames, m_blockFrames) * kFrameBytes;
    m_ring.load(std::memory_order_relaxed)->read(m_record.data(), bytes);
    m_currentOffset = 0;
    m_haveCurrent = true;
    return true;
}

void TrackRing::readFor(std::uint64_t position, std::size_t frames, int mixFrameBytes, std::int16_t* out)
{
    std::fill(out, out + frames * kChannels, std::int16_t{0});
    if (!prepared() || mixFrameBytes <= 0)
        return;
    const auto frameBytes = static_cast<std::uint64_t>(mixFrameBytes);
    const std::uint64_t end = position + frames * frameBytes;
    std::uint64_t cursor = position;
    while (cursor < end) {
        if (!m_haveCurrent && !nextRecord())
            return;
        // A block the mix's ring dropped was marked again for the block that took its place:
        // that one is there by now, since the mix's frames at that place have been read.
        while (m_currentOffset == 0 && takeHeader() && m_next.position == m_current.position)
            nextRecord();
        const std::uint64_t start = m_current.position + m_currentOffset * frameBytes;
        const std::uint64_t recordEnd = m_current.position + m_current.frames * frameBytes;
        if (recordEnd <= cursor) {
            m_haveCurrent = false;
            continue;
        }
        if (start >= end)
            return;
        const std::uint64_t from = std::max(cursor, start);
        const std::uint64_t to = std::min(end, recordEnd);
        m_currentOffset += static_cast<std::size_t>((from - start) / frameBytes);
        const auto count = static_cast<std::size_t>((to - from) / frameBytes);
        std::copy_n(m_record.data() + m_currentOffset * kChannels, count * kChannels,
            out + static_cast<std::size_t>((from - position) / frameBytes) * kChannels);
        m_currentOffset += count;
        cursor = to;
    }
}

} // namespace aurevant
