/*
 * Drains the ring by taking a gap if one is due and otherwise reading a block, until neither
 * yields anything. Audio and silence leave through the same block handler, in stream order.
 */
#include "audio/ringreader.h"

#include <algorithm>

namespace aurevant {

RingReader::RingReader(AudioRing& ring, int maxBlockBytes)
    : m_ring(ring), m_maxBlockBytes(maxBlockBytes), m_block(std::make_unique<std::uint8_t[]>(maxBlockBytes)),
      m_silence(std::make_unique<std::uint8_t[]>(maxBlockBytes))
{ }

void RingReader::drain(int blockBytes, const BlockHandler& blockHandler, const GapHandler& gapHandler)
{
    if (m_draining)
        return;
    // Both buffers hold m_maxBlockBytes, and a size of at least 1 keeps the silence loop
    // advancing.
    blockBytes = std::clamp(blockBytes, 1, m_maxBlockBytes);
    m_draining = true;
    for (;;) {
        // Tried before read, which also returns 0 in front of a gap and would end the loop there.
        if (const auto gap = m_ring.takeGap()) {
            if (gapHandler)
                gapHandler(*gap);
            handOverSilence(gap->bytes, blockBytes, blockHandler);
            continue;
        }
        const std::size_t bytes = m_ring.read(m_block.get(), static_cast<std::size_t>(blockBytes));
        if (bytes == 0)
            break;
        blockHandler(m_block.get(), static_cast<int>(bytes));
    }
    m_draining = false;
}

void RingReader::handOverSilence(std::uint64_t bytes, int blockBytes, const BlockHandler& blockHandler)
{
    while (bytes > 0) {
        const auto size = static_cast<int>(std::min<std::uint64_t>(bytes, static_cast<std::uint64_t>(blockBytes)));
        // 1000 bytes in blocks of 400 go out as 400, 400 and 200.
        blockHandler(m_silence.get(), size);
        bytes -= static_cast<std::uint64_t>(size);
    }
}

} // namespace aurevant
