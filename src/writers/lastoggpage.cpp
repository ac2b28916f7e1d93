/*
 * Rereads the last recorded Ogg page from the file, sets one bit in its header, recomputes the
 * checksum and writes it back at the same offset and length.
 */
#include "writers/lastoggpage.h"

#include <ogg/ogg.h>

#include <new>
#include <vector>

namespace aurevant {

void LastOggPage::markEndOfStream(OutputFile& file) const noexcept
{
    constexpr std::size_t kFixedHeaderBytes = 27;
    constexpr int kHeaderTypeByte = 5;
    constexpr int kSegmentCountByte = 26;
    constexpr unsigned char kEndOfStream = 0x04;
    // With no page recorded the size is 0 and nothing is touched; from 27 bytes on, the segment
    // count at index 26 can be read.
    if (m_size < kFixedHeaderBytes)
        return;
    try {
        std::vector<unsigned char> bytes(m_size);
        if (file.readAt(m_offset, bytes.data(), bytes.size()) != static_cast<long>(bytes.size()))
            return;
        ogg_page page{};
        page.header = bytes.data();
        // One lacing byte per segment follows the fixed part: 30 segments make a 57-byte header.
        page.header_len = static_cast<long>(kFixedHeaderBytes + bytes[kSegmentCountByte]);
        page.body = bytes.data() + page.header_len;
        page.body_len = static_cast<long>(bytes.size()) - page.header_len;
        if (page.body_len < 0)
            return;
        page.header[kHeaderTypeByte] |= kEndOfStream;
        ogg_page_checksum_set(&page);
        const int error = file.writeAt(m_offset, bytes.data(), bytes.size());
        static_cast<void>(error);
    } catch (const std::bad_alloc&) {
        // Without memory for one page the file stays as it was; readers still get its audio.
    }
}

} // namespace aurevant
