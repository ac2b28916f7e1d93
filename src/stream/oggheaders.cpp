/*
 * Collects the header packets from the pages that open an Ogg stream and writes them out again as
 * the opening pages of a file. take() joins packets across pages into m_packets, where index 1 is
 * the comment packet; tags() and commentPacket() read it through comments(), and filePages() puts
 * the rebuilt one in its place. m_format, set from the first page, decides the comment signature,
 * the framing bit and how many packets are needed. Until take() has completed the set, filePages()
 * gives nothing.
 */
#include "stream/oggheaders.h"

#include "stream/icytitle.h"
#include "writers/tracktagfields.h"

#include <ogg/ogg.h>

#include <cstring>

namespace aurevant {

namespace {

constexpr std::size_t kPageHeaderBytes = 27;
constexpr unsigned char kContinued = 0x01;
constexpr unsigned char kBeginOfStream = 0x02;
// Room in the comment packet for the tags a file gets once its title is known.
constexpr int kCommentRoomBytes = 1024;
// The most one header packet may take; Vorbis' setup is some kilobytes.
constexpr qsizetype kMaxHeaderPacketBytes = 256 * 1024;

std::uint32_t littleEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
        std::uint32_t{bytes[3]} << 24;
}

void appendLittleEndian32(QByteArray& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The segment count in byte 26 gives the header's length: 3 segments make 27 + 3 = 30 bytes, and
// the rest is body. The span must be exactly one page, since the checksum covers all of it.
void checksum(std::span<std::uint8_t> page)
{
    ogg_page header{};
    header.header = page.data();
    header.header_len = static_cast<long>(kPageHeaderBytes + page[26]);
    header.body = page.data() + header.header_len;
    header.body_len = static_cast<long>(page.size()) - header.header_len;
    ogg_page_checksum_set(&header);
}

void appendPage(QByteArray& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header), page.header_len);
    out.append(reinterpret_cast<const char*>(page.body), page.body_len);
}

} // namespace

void resequencePage(std::span<std::uint8_t> page, std::uint32_t sequence)
{
    for (int i = 0; i < 4; ++i)
        page[18 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((sequence >> (8 * i)) & 0xFF);
    // The checksum covers the sequence number in bytes 18 to 21, so it has to come after they are
    // written.
    checksum(page);
}

// The caller must pass one whole page: the segment table and the body are read by the lengths the
// page itself gives.
OggHeaders::PageKind OggHeaders::take(std::span<const std::uint8_t> page)
{
    const unsigned char flags = page[5];
    if (flags & kBeginOfStream) {
        m_started = true;
        m_complete = false;
        m_packets.clear();
        m_partial.clear();
        m_serial = littleEndian32(page.data() + 14);
        m_format = StreamFormat::Unknown;
    }
    // Pages of another serial are skipped. After a refused first packet or an oversized one,
    // m_started stays false until the next page that begins a stream.
    if (!m_started || littleEndian32(page.data() + 14) != m_serial)
        return PageKind::Skipped;
    if (m_complete)
        return PageKind::Audio;

    const std::size_t segments = page[26];
    const std::uint8_t* body = page.data() + kPageHeaderBytes + segments;
    // Bytes still waiting in m_partial belong to a packet this page does not continue, so they
    // must not be joined to the new one.
    if (!(flags & kContinued))
        m_partial.clear();
    for (std::size_t i = 0; i < segments && !m_complete; ++i) {
        const std::uint8_t lacing = page[kPageHeaderBytes + i];
        m_partial.append(reinterpret_cast<const char*>(body), lacing);
        body += lacing;
        if (m_partial.size() > kMaxHeaderPacketBytes) {
            m_started = false;
            return PageKind::Skipped;
        }
        // A segment of 255 bytes means the packet goes on; a shorter one ends it. A packet of 600
        // bytes comes as 255, 255, 90, one of 510 as 255, 255, 0.
        if (lacing == 255)
            continue;
        m_packets.push_back(m_partial);
        m_partial.clear();
        if (m_packets.size() == 1) {
            m_format = formatFromFirstBytes(
                QByteArrayView(reinterpret_cast<const char*>(page.data()), static_cast<qsizetype>(page.size())));
            if (!isOgg(m_format)) {
                m_started = false;
                return PageKind::Skipped;
            }
        }
        // Vorbis has a setup packet after the comments, Opus does not. The page that completes the
        // set still counts as Header; Audio starts with the page after it.
        const std::size_t needed = m_format == StreamFormat::OggVorbis ? 3 : 2;
        m_complete = m_packets.size() == needed;
    }
    return PageKind::Header;
}

QByteArray OggHeaders::commentMagic() const
{
    return m_format == StreamFormat::OggVorbis ? QByteArray("\x03vorbis", 7) : QByteArray("OpusTags");
}

// Reads the signature, the vendor's length and text, the number of comments, then the length and
// text of each. `vendor` is left as it was if it cannot be read, and a damaged packet gives the
// comments found before the damage.
std::vector<QByteArray> OggHeaders::comments(QByteArray& vendor) const
{
    std::vector<QByteArray> found;
    if (m_packets.size() < 2)
        return found;
    const QByteArray magic = commentMagic();
    const QByteArray& packet = m_packets[1];
    if (!packet.startsWith(magic) || packet.size() < magic.size() + 4)
        return found;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(packet.constData());
    const auto size = static_cast<std::size_t>(packet.size());
    std::size_t at = static_cast<std::size_t>(magic.size());
    const std::uint32_t vendorLength = littleEndian32(bytes + at);
    at += 4;
    // `at` never passes `size`, so the subtraction cannot wrap, while adding a huge length to `at`
    // could where std::size_t has 32 bits.
    if (vendorLength > size - at)
        return found;
    vendor = packet.mid(static_cast<qsizetype>(at), vendorLength);
    at += vendorLength;
    if (size - at < 4)
        return found;
    std::uint32_t count = littleEndian32(bytes + at);
    at += 4;
    // The count comes from the stream and may be far too high; the bytes left in the packet bound
    // the loop.
    while (count-- > 0 && size - at >= 4) {
        const std::uint32_t length = littleEndian32(bytes + at);
        at += 4;
        if (length > size - at)
            break;
        found.push_back(packet.mid(static_cast<qsizetype>(at), length));
        at += length;
    }
    return found;
}

TrackTags OggHeaders::tags() const
{
    QByteArray vendor;
    QString title, artist;
    for (const QByteArray& comment : comments(vendor)) {
        const qsizetype equals = comment.indexOf('=');
        const QByteArray name = comment.left(equals).toUpper();
        const QString value = QString::fromUtf8(comment.mid(equals + 1)).left(kMaxStreamTitleLength).trimmed();
        // The first TITLE and the first ARTIST with any text win; later ones are ignored.
        if (name == "TITLE" && title.isEmpty())
            title = value;
        else if (name == "ARTIST" && artist.isEmpty())
            artist = value;
    }
    if (artist.isEmpty())
        return tagsFromStreamTitle(title);
    return TrackTags{title, artist, {}};
}

QByteArray OggHeaders::commentPacket(const TrackTags& tags) const
{
    const QByteArray magic = commentMagic();
    // Stays in use when comments() finds no readable vendor.
    QByteArray vendor = "Aurevant";
    // The stream's vendor and its comments other than those the tags replace.
    std::vector<QByteArray> kept;
    for (const QByteArray& comment : comments(vendor)) {
        const QByteArray name = comment.left(comment.indexOf('=')).toUpper();
        if (name != "TITLE" && name != "ARTIST" && name != "ALBUM")
            kept.push_back(comment);
    }
    for (const auto& [name, value] : trackCommentFields(tags))
        kept.push_back(name + '=' + value);

    QByteArray packet = magic;
    appendLittleEndian32(packet, static_cast<std::uint32_t>(vendor.size()));
    packet += vendor;
    appendLittleEndian32(packet, static_cast<std::uint32_t>(kept.size()));
    for (const QByteArray& comment : kept) {
        appendLittleEndian32(packet, static_cast<std::uint32_t>(comment.size()));
        packet += comment;
    }
    if (commentFramingBit())
        packet.append('\x01');
    // No length field counts these zeros, so longer comments can later take their place while the
    // packet keeps its size.
    packet.append(QByteArray(kCommentRoomBytes, '\0'));
    return packet;
}

QByteArray OggHeaders::filePages(const TrackTags& tags, std::uint32_t& pageCount) const
{
    QByteArray pages;
    pageCount = 0;
    if (!m_complete)
        return pages;
    ogg_stream_state stream{};
    // Numbering starts at 0, so `pageCount` ends up as the sequence number for the page that
    // follows. What this allocates is freed by ogg_stream_clear().
    ogg_stream_init(&stream, static_cast<int>(m_serial));
    std::vector<QByteArray> packets = m_packets;
    packets[1] = commentPacket(tags);
    ogg_page page{};
    for (std::size_t i = 0; i < packets.size(); ++i) {
        ogg_packet packet{};
        packet.packet = reinterpret_cast<unsigned char*>(packets[i].data());
        packet.bytes = packets[i].size();
        packet.b_o_s = i == 0;
        packet.granulepos = 0;
        packet.packetno = static_cast<ogg_int64_t>(i);
        ogg_stream_packetin(&stream, &packet);
        // The identification packet has a page of its own, and the comments start the next.
        if (i == 0 || i + 1 == packets.size()) {
            // Flushing closes a page even when it is not full. Vorbis' comments are not flushed by
            // themselves and may share a page with the setup; for Opus the comments are the last
            // packet.
            while (ogg_stream_flush(&stream, &page) != 0) {
                appendPage(pages, page);
                ++pageCount;
            }
        }
    }
    ogg_stream_clear(&stream);
    return pages;
}

} // namespace aurevant
