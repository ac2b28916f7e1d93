/*
 * Builds loudness tags and puts them into room that the file already has. Gain values become name
 * and text pairs, which go either into a fixed-size ID3 tag or into a Vorbis comment list. The Ogg
 * and FLAC paths both read a region into memory, let the shared list rewriter work on that copy,
 * repair the lengths or checksum around it, and write the region back at the same offset with the
 * same size. A failed check returns before that write, so the file is then left untouched.
 */
#include "writers/tagroom.h"

#include <QByteArrayList>

#include <ogg/ogg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace aurevant {

namespace {

constexpr std::size_t kId3HeaderBytes = 10;

std::uint32_t readLittleEndian32(const std::uint8_t* in)
{
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
        static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

void appendLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendBytes(std::vector<std::uint8_t>& out, const QByteArray& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The '=' must follow the name directly: TITLE matches "title=x" but not "TITLESORT=x". The size
// test comes first to keep the index in range.
bool sameFieldName(const QByteArray& comment, const QByteArray& name)
{
    return comment.size() > name.size() && comment.at(name.size()) == '=' &&
        comment.left(name.size()).compare(name, Qt::CaseInsensitive) == 0;
}

// The bytes of a file region, or empty when they cannot all be read.
std::vector<std::uint8_t> readRegion(const OutputFile& file, std::uint64_t offset, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    // A short read at the end of the file counts as a failure. A request for zero bytes also gives
    // an empty result, so callers that allow it compare sizes instead.
    if (file.readAt(offset, bytes.data(), size) != static_cast<long>(size))
        bytes.clear();
    return bytes;
}

} // namespace

void putSyncsafe(std::uint8_t* out, std::uint32_t value)
{
    // Fills from the last byte backwards, seven bits at a time; bits above the 28th are lost.
    for (int i = 3; i >= 0; --i) {
        out[i] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    }
}

std::vector<TagField> replayGainFields(const ReplayGain& gain)
{
    char gainText[32];
    char peakText[32];
    std::snprintf(gainText, sizeof gainText, "%+.2f dB", gain.trackGainDb);
    std::snprintf(peakText, sizeof peakText, "%.6f", gain.trackPeak);
    return {{"REPLAYGAIN_TRACK_GAIN", gainText}, {"REPLAYGAIN_TRACK_PEAK", peakText}};
}

std::vector<TagField> opusGainFields(const ReplayGain& gain)
{
    // ReplayGain's gain is to -18 LUFS, R128's to -23 LUFS.
    constexpr double kReferenceDifferenceDb = -5.0;
    // A ReplayGain of -4.52 dB becomes -9.52 dB, times 256 is -2437.12, stored as -2437.
    const double q78 = std::round((gain.trackGainDb + kReferenceDifferenceDb) * 256.0);
    // The clamp keeps the number within a signed 16-bit value.
    const long value = std::lround(std::clamp(q78, -32768.0, 32767.0));
    return {{"R128_TRACK_GAIN", QByteArray::number(static_cast<qlonglong>(value))}};
}

std::vector<std::uint8_t> emptyId3Tag()
{
    std::vector<std::uint8_t> tag(kTagRoomBytes, 0);
    // Version 4, revision 0, no flags. The explicit length matters because the literal contains
    // zero bytes.
    std::memcpy(tag.data(), "ID3\x04\x00\x00", 6);
    // The size leaves out the ten header bytes: 1024 - 10 = 1014, stored as 00 00 07 76.
    putSyncsafe(tag.data() + 6, kTagRoomBytes - kId3HeaderBytes);
    return tag;
}

std::vector<std::uint8_t> id3TagWith(const std::vector<TagField>& fields)
{
    std::vector<std::uint8_t> tag = emptyId3Tag();
    std::size_t at = kId3HeaderBytes;
    for (const auto& [name, value] : fields) {
        // TXXX: UTF-8, the name as description, the value.
        const std::size_t content =
            1 + static_cast<std::size_t>(name.size()) + 1 + static_cast<std::size_t>(value.size());
        // A frame header also takes ten bytes, so the constant serves again. REPLAYGAIN_TRACK_GAIN
        // with "-4.52 dB" has 1 + 21 + 1 + 8 = 31 bytes of content and takes 41 in the tag.
        if (at + kId3HeaderBytes + content > tag.size())
            return {};
        std::memcpy(tag.data() + at, "TXXX", 4);
        putSyncsafe(tag.data() + at + 4, static_cast<std::uint32_t>(content));
        at += kId3HeaderBytes;
        tag[at] = 3;
        std::memcpy(tag.data() + at + 1, name.constData(), static_cast<std::size_t>(name.size()));
        // The offset of 2 skips the encoding byte and the zero that ends the name. That zero, like
        // the two frame flag bytes, is already there from the empty tag.
        std::memcpy(tag.data() + at + 2 + name.size(), value.constData(), static_cast<std::size_t>(value.size()));
        at += content;
    }
    return tag;
}

// Parses into copies and builds the new list in a separate buffer, so `list` is first modified
// after the last check has passed.
std::size_t rewriteCommentList(std::span<std::uint8_t> list, bool framingBit, const std::vector<TagField>& fields)
{
    // Read the vendor and the comments, checking every length against the bytes there are.
    std::size_t at = 0;
    const auto take32 = [&](std::uint32_t& value) {
        // Since `at` never passes the end, subtracting cannot wrap, whereas adding an untested
        // length to `at` could on a 32-bit size.
        if (list.size() - at < 4)
            return false;
        value = readLittleEndian32(list.data() + at);
        at += 4;
        return true;
    };
    const auto takeBytes = [&](std::uint32_t size, QByteArray& out) {
        if (list.size() - at < size)
            return false;
        out = QByteArray(reinterpret_cast<const char*>(list.data() + at), static_cast<qsizetype>(size));
        at += size;
        return true;
    };
    std::uint32_t size = 0;
    QByteArray vendor;
    std::uint32_t count = 0;
    if (!take32(size) || !takeBytes(size, vendor) || !take32(count))
        return 0;
    QByteArrayList comments;
    for (std::uint32_t i = 0; i < count; ++i) {
        QByteArray comment;
        if (!take32(size) || !takeBytes(size, comment))
            return 0;
        // Drops each old comment that a new field replaces, duplicates included; the others keep
        // their order, and the new fields follow them.
        if (std::none_of(
                fields.begin(), fields.end(), [&](const TagField& f) { return sameFieldName(comment, f.first); }))
            comments.append(comment);
    }
    // The end test must come first, or the framing byte would be read past the list.
    if (framingBit && (at == list.size() || (list[at] & 1) == 0))
        return 0;
    for (const auto& [name, value] : fields)
        comments.append(name + '=' + value);

    std::vector<std::uint8_t> rewritten;
    appendLittleEndian32(rewritten, static_cast<std::uint32_t>(vendor.size()));
    appendBytes(rewritten, vendor);
    appendLittleEndian32(rewritten, static_cast<std::uint32_t>(comments.size()));
    for (const QByteArray& comment : comments) {
        appendLittleEndian32(rewritten, static_cast<std::uint32_t>(comment.size()));
        appendBytes(rewritten, comment);
    }
    if (framingBit)
        rewritten.push_back(1);
    // The limit is the whole span, so a longer list may grow into the padding behind the old one.
    if (rewritten.size() > list.size())
        return 0;
    std::copy(rewritten.begin(), rewritten.end(), list.begin());
    // Clears what remains of a longer old list.
    std::fill(list.begin() + static_cast<std::ptrdiff_t>(rewritten.size()), list.end(), 0);
    // The count includes the framing byte. A 4-byte vendor and the single comment "A=b" take 4 + 4
    // + 4 + 4 + 3 = 19 bytes, or 20 with framing.
    return rewritten.size();
}

int writeOggComments(OutputFile& file, const QByteArray& magic, bool framingBit, const std::vector<TagField>& fields)
{
    constexpr std::size_t kPageHeaderBytes = 27;
    constexpr int kSegmentCountByte = 26;
    // The end of a page from its header, or 0 when there is no page there.
    const auto pageLength = [&file](std::uint64_t offset, std::size_t& headerLength) -> std::size_t {
        std::vector<std::uint8_t> header = readRegion(file, offset, kPageHeaderBytes);
        if (header.empty() || std::memcmp(header.data(), "OggS", 4) != 0)
            return 0;
        // The segment table follows the fixed header with one length byte per segment; the body is
        // their sum. Lengths 255, 255 and 10 give a header of 30, a body of 520 and a page of 550
        // bytes.
        const std::size_t segments = header[kSegmentCountByte];
        const std::vector<std::uint8_t> lacing = readRegion(file, offset + kPageHeaderBytes, segments);
        if (lacing.size() != segments)
            return 0;
        headerLength = kPageHeaderBytes + segments;
        std::size_t body = 0;
        for (const std::uint8_t value : lacing)
            body += value;
        return headerLength + body;
    };

    std::size_t headerLength = 0;
    const std::size_t firstPage = pageLength(0, headerLength);
    // The second call overwrites headerLength, which from here on describes the second page.
    const std::size_t secondPage = firstPage ? pageLength(firstPage, headerLength) : 0;
    if (secondPage == 0)
        return EINVAL;
    std::vector<std::uint8_t> page = readRegion(file, firstPage, secondPage);
    if (page.empty())
        return EINVAL;

    // The comment packet starts the page and ends at its first lacing value below 255.
    std::size_t packetLength = 0;
    for (std::size_t i = kPageHeaderBytes; i < headerLength; ++i) {
        packetLength += page[i];
        if (page[i] < 255)
            break;
    }
    std::uint8_t* packet = page.data() + headerLength;
    const auto magicLength = static_cast<std::size_t>(magic.size());
    // The list gets the whole rest of the packet, zero padding included. The packet length does
    // not change, so the segment table stays valid.
    if (packetLength < magicLength || std::memcmp(packet, magic.constData(), magicLength) != 0 ||
        rewriteCommentList(std::span(packet + magicLength, packetLength - magicLength), framingBit, fields) == 0)
        return EINVAL;

    ogg_page oggPage{};
    oggPage.header = page.data();
    oggPage.header_len = static_cast<long>(headerLength);
    oggPage.body = packet;
    oggPage.body_len = static_cast<long>(page.size() - headerLength);
    // The checksum covers header and body, so it has to be set after the comments are rewritten.
    ogg_page_checksum_set(&oggPage);
    return file.writeAt(firstPage, page.data(), page.size());
}

int writeFlacComments(OutputFile& file, const std::vector<TagField>& fields)
{
    constexpr std::uint8_t kLastBlock = 0x80;
    constexpr std::uint8_t kPadding = 1;
    constexpr std::uint8_t kVorbisComment = 4;
    constexpr std::size_t kBlockHeaderBytes = 4;
    // Block lengths are 24 bits with the highest byte first: 00 04 00 is 1024.
    const auto blockLength = [](const std::vector<std::uint8_t>& header) {
        return std::size_t{header[1]} << 16 | std::size_t{header[2]} << 8 | header[3];
    };

    // Walk the metadata blocks after "fLaC" to the comment block and the padding after it.
    std::uint64_t offset = 4;
    for (;;) {
        const std::vector<std::uint8_t> header = readRegion(file, offset, kBlockHeaderBytes);
        // The last metadata block ends the search even if it holds comments, since no padding
        // block can follow it. A failed read ends it too, so the walk cannot run on past the file.
        if (header.empty() || (header[0] & kLastBlock))
            return EINVAL;
        const std::uint64_t next = offset + kBlockHeaderBytes + blockLength(header);
        if ((header[0] & 0x7F) != kVorbisComment) {
            offset = next;
            continue;
        }
        const std::vector<std::uint8_t> paddingHeader = readRegion(file, next, kBlockHeaderBytes);
        if (paddingHeader.empty() || (paddingHeader[0] & 0x7F) != kPadding)
            return EINVAL;
        // Spans both blocks with both headers. With 100 bytes of comments and 900 of padding the
        // region is 1008 bytes, and the new list may use 1000 of them.
        const std::size_t regionLength = (next - offset) + kBlockHeaderBytes + blockLength(paddingHeader);
        std::vector<std::uint8_t> region = readRegion(file, offset, regionLength);
        if (region.empty())
            return EINVAL;

        // The comments take what they need of the padding; a padding block header stays behind.
        const std::size_t commentRoom = regionLength - 2 * kBlockHeaderBytes;
        std::span<std::uint8_t> comments(region.data() + kBlockHeaderBytes, commentRoom);
        const std::size_t used = rewriteCommentList(comments, false, fields);
        if (used == 0)
            return EINVAL;
        std::vector<std::uint8_t> rewritten(region.size(), 0);
        rewritten[0] = header[0];
        rewritten[1] = static_cast<std::uint8_t>(used >> 16);
        rewritten[2] = static_cast<std::uint8_t>(used >> 8);
        rewritten[3] = static_cast<std::uint8_t>(used);
        std::copy_n(comments.begin(), used, rewritten.begin() + kBlockHeaderBytes);
        // Whatever the list leaves becomes padding. In a region of 1008 bytes, a list of 160
        // leaves 840, and 4 + 160 + 4 + 840 is 1008 again, so the audio behind stays in place.
        const std::size_t padding = regionLength - 2 * kBlockHeaderBytes - used;
        std::uint8_t* paddingBlock = rewritten.data() + kBlockHeaderBytes + used;
        // Keeps the last-block flag, which tells decoders whether audio frames follow this block.
        paddingBlock[0] = paddingHeader[0];
        paddingBlock[1] = static_cast<std::uint8_t>(padding >> 16);
        paddingBlock[2] = static_cast<std::uint8_t>(padding >> 8);
        paddingBlock[3] = static_cast<std::uint8_t>(padding);
        return file.writeAt(offset, rewritten.data(), rewritten.size());
    }
}

} // namespace aurevant
