#pragma once

#include "base/tracktags.h"
#include "stream/streamformat.h"

#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

namespace aurevant {

// The header packets of an Ogg Vorbis or Opus stream (identification, comments, and Vorbis'
// setup), kept from the pages that open the stream, so that every file cut from it can start with
// them and play: a file that starts in the middle of a stream has nothing to decode with.
// Used on the stream's thread.
class OggHeaders {
public:
    enum class PageKind { Header, Audio, Skipped };

    // Takes a page of the stream. A page that begins a stream (a new connection, a new link of a
    // chain) starts the headers anew; pages before the first such one are skipped.
    PageKind take(std::span<const std::uint8_t> page);
    bool complete() const { return m_complete; }
    StreamFormat format() const { return m_format; }
    std::uint32_t serial() const { return m_serial; }

    // The pages a new file starts with: the identification packet alone on the first page, then
    // the comments with the tags and room for retagging in place, then Vorbis' setup. Their
    // sequence numbers run from 0; `pageCount` tells how many there are.
    QByteArray filePages(const TrackTags& tags, std::uint32_t& pageCount) const;
    // The title the stream's comments give (TITLE, ARTIST), which a server that changes the title
    // of an Ogg stream sends as the comments of a new link. TITLE alone is read as a stream title,
    // "Artist - Title".
    TrackTags tags() const;
    // The comment packet's signature and whether it ends with a framing bit, for writeOggComments.
    QByteArray commentMagic() const;
    bool commentFramingBit() const { return m_format == StreamFormat::OggVorbis; }

private:
    // The comments of the stream's comment packet, "NAME=value", as far as they can be read.
    std::vector<QByteArray> comments(QByteArray& vendor) const;
    QByteArray commentPacket(const TrackTags& tags) const;

    StreamFormat m_format = StreamFormat::Unknown;
    std::uint32_t m_serial = 0;
    bool m_started = false;
    bool m_complete = false;
    std::vector<QByteArray> m_packets;
    QByteArray m_partial;
};

// The page with its sequence number replaced and its checksum made anew.
void resequencePage(std::span<std::uint8_t> page, std::uint32_t sequence);

} // namespace aurevant
