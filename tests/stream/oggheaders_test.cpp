/*
 * Checks that OggHeaders reads tags from the header pages of a Vorbis stream, even with damaged
 * comments, and writes header pages with new tags. commentPacket() builds the comment packet,
 * headerPages() has libogg put it into pages, and headersOf() feeds these to OggHeaders. The pages
 * written are split and read again the same way.
 */
#include "stream/framesplitter.h"
#include "stream/oggheaders.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <ogg/ogg.h>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

QByteArray littleEndian32(std::uint32_t value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The count is passed apart from the list so that a test can state a wrong one. Vendor length is
// at byte 7 and the vendor at 11; with the vendor "v" the count is at 12 and the first comment's
// length at 16, where the cases below overwrite it.
QByteArray commentPacket(const QByteArray& vendor, const QList<QByteArray>& comments, std::uint32_t count)
{
    QByteArray packet = QByteArray("\x03vorbis", 7) + littleEndian32(static_cast<std::uint32_t>(vendor.size())) +
        vendor + littleEndian32(count);
    for (const QByteArray& comment : comments)
        packet += littleEndian32(static_cast<std::uint32_t>(comment.size())) + comment;
    return packet + '\x01';
}

// The header pages of a Vorbis stream with this comment packet, as libogg lays them out.
QList<QByteArray> headerPages(const QByteArray& comments)
{
    const QList<QByteArray> packets{QByteArray("\x01vorbis", 7) + QByteArray(23, '\x01'), comments,
        QByteArray("\x05vorbis", 7) + QByteArray(3000, '\x07')};
    ogg_stream_state stream{};
    ogg_stream_init(&stream, 77);
    QList<QByteArray> pages;
    ogg_page page{};
    for (qsizetype i = 0; i < packets.size(); ++i) {
        // The packet needs a writable pointer, so it gets a copy, which libogg copies into the
        // stream in turn.
        QByteArray bytes = packets[i];
        ogg_packet packet{};
        packet.packet = reinterpret_cast<unsigned char*>(bytes.data());
        packet.bytes = bytes.size();
        packet.b_o_s = i == 0;
        packet.packetno = i;
        ogg_stream_packetin(&stream, &packet);
        // Flushing after each packet ends the page there, so no page holds parts of two packets.
        // The page points into the stream's memory and is copied before the next call.
        while (ogg_stream_flush(&stream, &page) != 0)
            pages.append(QByteArray(reinterpret_cast<const char*>(page.header), page.header_len) +
                QByteArray(reinterpret_cast<const char*>(page.body), page.body_len));
    }
    ogg_stream_clear(&stream);
    return pages;
}

OggHeaders headersOf(const QList<QByteArray>& pages)
{
    OggHeaders headers;
    for (const QByteArray& page : pages)
        headers.take(
            std::span(reinterpret_cast<const std::uint8_t*>(page.constData()), static_cast<std::size_t>(page.size())));
    return headers;
}

} // namespace

TEST(OggHeaders, ReadTheTitleOfCommentsAsFarAsTheyHoldAndStartFilesThatReadBack)
{
    // Tags read before the damage count, as with the overstated number of comments; a length that
    // runs past the packet ends the reading there. A title without an artist is split at its dash.
    const struct {
        const char* name;
        QByteArray comments;
        TrackTags tags;
    } cases[] = {
        {"title and artist", commentPacket("vendor", {"TITLE=Song", "artist=Band", "ENCODER=x"}, 3),
            {"Song", "Band", {}}},
        {"a stream title", commentPacket("v", {"title=Band - Song"}, 1), {"Song", "Band", {}}},
        {"no title", commentPacket("v", {"ENCODER=x"}, 1), {}},
        {"a vendor longer than the packet",
            commentPacket("v", {"TITLE=Song"}, 1).replace(7, 4, littleEndian32(0xFFFFFFFF)), {}},
        {"more comments counted than there are", commentPacket("v", {"TITLE=Song"}, 0xFFFFFFFF), {"Song", {}, {}}},
        {"a comment longer than the packet",
            commentPacket("v", {"TITLE=Song", "ARTIST=Band"}, 2).replace(16, 4, littleEndian32(1 << 30)), {}},
        {"cut short", commentPacket("vendor", {"TITLE=Song"}, 1).left(14), {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const OggHeaders headers = headersOf(headerPages(entry.comments));
        // Damaged comments do not keep the headers from being complete.
        ASSERT_TRUE(headers.complete());
        EXPECT_EQ(headers.format(), StreamFormat::OggVorbis);
        EXPECT_EQ(headers.tags(), entry.tags);

        // A file's first pages: whole, checked pages, whose comments hold the new tags only.
        std::uint32_t pageCount = 0;
        const TrackTags retitled{"New Song", "New Band", {}};
        const QByteArray pages = headers.filePages(retitled, pageCount);
        QList<QByteArray> found;
        OggPageSplitter splitter;
        splitter.feed(pages.constData(), static_cast<std::size_t>(pages.size()),
            [&](std::span<const std::uint8_t> page, std::uint64_t) {
                found.append(
                    QByteArray(reinterpret_cast<const char*>(page.data()), static_cast<qsizetype>(page.size())));
            });
        // The splitter hands on whole pages, so equality here means that it skipped no byte.
        EXPECT_EQ(found.join(), pages);
        EXPECT_EQ(found.size(), static_cast<qsizetype>(pageCount));
        EXPECT_EQ(headersOf(found).tags(), retitled);
        // Comments other than the title and artist are carried over.
        EXPECT_EQ(pages.contains("ENCODER=x"), entry.comments.contains("ENCODER=x"));
    }
}
