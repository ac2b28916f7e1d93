/*
 * Turns a recording's tags and chapters into bytes and fits them into room that is already in the
 * file. The comment formats take name and value pairs: rewriteCommentList edits such a list in
 * memory, and writeOggComments and writeFlacComments read the region around it, call it and write
 * the region back at the same offset and length, so that no audio moves. writeCommentsAndChapters
 * sits on top and retries with fewer fields when a write is refused. The ID3 functions only build
 * byte vectors and touch no file; their frames go into id3Tag, which pads them to a given size.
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

// The tag header and a frame header are both ten bytes long, so this serves id3Tag and
// appendId3Frame alike.
constexpr std::size_t kId3HeaderBytes = 10;
// A CTOC's flags: the top of the table, its entries in order.
constexpr std::uint8_t kTopLevelOrdered = 0x03;

std::uint32_t readLittleEndian32(const std::uint8_t* in)
{
    // Each byte is widened before its shift; as a plain int, a high byte of 0x80 or more shifted
    // by 24 would run into the sign bit.
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
        static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

void appendLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendBytes(std::vector<std::uint8_t>& out, const QByteArray& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// An ID3v2.4 frame: its id, its size in the syncsafe form and no flags, then its content.
void appendId3Frame(std::vector<std::uint8_t>& out, const char* id, const std::vector<std::uint8_t>& content)
{
    // Kept as an offset, not a pointer, because the resize may move the buffer. The zeros it adds
    // also serve as the two flag bytes at the end of the header.
    const std::size_t at = out.size();
    out.resize(at + kId3HeaderBytes, 0);
    std::memcpy(out.data() + at, id, 4);
    // The size counts the content alone, without the ten header bytes.
    putSyncsafe(out.data() + at + 4, static_cast<std::uint32_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
}

// The title of a CHAP frame's TIT2 subframe. Readers built on libavformat take a subframe's size
// as a plain number, which agrees with the syncsafe one only below 128: longer titles are cut on
// a character, with an ellipsis.
QByteArray chapterTitle(const QString& title)
{
    constexpr qsizetype kMostBytes = 127 - 1; // after the encoding byte
    const QByteArray ellipsis = "\xE2\x80\xA6";
    QByteArray text = title.toUtf8();
    if (text.size() <= kMostBytes)
        return text;
    // Leaves 123 bytes of text, so that the three bytes of the ellipsis still fit in the 126.
    qsizetype cut = kMostBytes - ellipsis.size();
    // A byte of the form 10xxxxxx continues a character, so the cut moves back to that character's
    // first byte and drops it whole. With a two-byte character at 122 and 123, the cut goes from
    // 123 to 122 and the result has 125 bytes.
    while (cut > 0 && (static_cast<std::uint8_t>(text.at(cut)) & 0xC0) == 0x80)
        --cut;
    text.truncate(cut);
    return text + ellipsis;
}

// A position in frames of audio to the nearest millisecond.
std::int64_t milliseconds(std::int64_t frame, std::uint32_t rate)
{
    const auto r = static_cast<std::int64_t>(rate);
    // Adding half the rate rounds to the nearest: at 44100 Hz frame 22 gives 0 ms and frame 23
    // gives 1 ms. A negative frame counts as 0. The rate must not be 0, which both callers check
    // first.
    return (std::max<std::int64_t>(frame, 0) * 1000 + r / 2) / r;
}

bool sameFieldName(const QByteArray& comment, const QByteArray& name)
{
    // The size test comes first, so that the index of the '=' is valid. Requiring the '=' right
    // after the name keeps TITLE from matching TITLESORT=x; case does not matter in comment names.
    return comment.size() > name.size() && comment.at(name.size()) == '=' &&
        comment.left(name.size()).compare(name, Qt::CaseInsensitive) == 0;
}

// The bytes of a file region, or empty when they cannot all be read.
std::vector<std::uint8_t> readRegion(const OutputFile& file, std::uint64_t offset, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    // A short read counts as a failure too, so callers get either the full size or nothing. A
    // request for 0 bytes also gives an empty vector, so there emptiness alone does not tell a
    // failure.
    if (file.readAt(offset, bytes.data(), size) != static_cast<long>(size))
        bytes.clear();
    return bytes;
}

} // namespace

void putSyncsafe(std::uint8_t* out, std::uint32_t value)
{
    // Seven bits go into each byte, the lowest into the last one, and the top bit stays clear: 200
    // becomes 00 00 01 48 in hex. Bits above the 28th are dropped.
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
    // The tag counts in steps of 1/256 dB: a gain of +3 dB becomes -2 dB against the R128 level,
    // and so -512.
    const double q78 = std::round((gain.trackGainDb + kReferenceDifferenceDb) * 256.0);
    // Clamping before the conversion keeps the number within a signed 16-bit value.
    const long value = std::lround(std::clamp(q78, -32768.0, 32767.0));
    return {{"R128_TRACK_GAIN", QByteArray::number(static_cast<qlonglong>(value))}};
}

std::vector<TagField> chapterCommentFields(const ChapterList& chapters, std::uint32_t rate)
{
    // The field name has three digits for the number. Too many chapters, or a rate of 0 that
    // milliseconds() could not divide by, give no fields at all rather than a partial list.
    constexpr std::size_t kMostNumbered = 999;
    if (chapters.size() > kMostNumbered || rate == 0)
        return {};
    std::vector<TagField> fields;
    int number = 0;
    for (const Chapter& chapter : chapters) {
        const std::int64_t ms = milliseconds(chapter.startFrame, rate);
        char name[24];
        char time[32];
        std::snprintf(name, sizeof name, "CHAPTER%03d", ++number);
        // The hours are not wrapped, the other parts are: 3723004 ms becomes 01:02:03.004.
        std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
            static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
            static_cast<long long>(ms % 1000));
        fields.emplace_back(name, time);
        // Readers take a name only for a chapter whose time came first.
        if (!chapter.title.isEmpty())
            fields.emplace_back(QByteArray(name) + "NAME", chapter.title.toUtf8());
    }
    return fields;
}

std::vector<std::uint8_t> id3Tag(std::size_t size, const std::vector<std::uint8_t>& frames)
{
    // The size is that of the whole tag, header included. Frames that do not fit give an empty
    // result, never a cut tag; what they leave over stays zero as padding.
    if (size < kId3HeaderBytes + frames.size())
        return {};
    std::vector<std::uint8_t> tag(size, 0);
    // Version 2.4.0 and no flags. The explicit length is needed because the literal contains zero
    // bytes.
    std::memcpy(tag.data(), "ID3\x04\x00\x00", 6);
    // The header's size field leaves out the header itself but includes the padding.
    putSyncsafe(tag.data() + 6, static_cast<std::uint32_t>(size - kId3HeaderBytes));
    std::copy(frames.begin(), frames.end(), tag.begin() + kId3HeaderBytes);
    return tag;
}

std::vector<std::uint8_t> id3UserTextFrames(const std::vector<TagField>& fields)
{
    std::vector<std::uint8_t> frames;
    for (const auto& [name, value] : fields) {
        // UTF-8, the name as description, the value.
        std::vector<std::uint8_t> content{3};
        appendBytes(content, name);
        // The zero ends the description; the value needs no end mark, as the frame's size bounds
        // it.
        content.push_back(0);
        appendBytes(content, value);
        appendId3Frame(frames, "TXXX", content);
    }
    return frames;
}

std::vector<std::uint8_t> id3ChapterFrames(const ChapterList& chapters, std::uint32_t rate, std::int64_t totalFrames)
{
    // The table of contents holds its number of entries in a single byte.
    constexpr std::size_t kMostEntries = 255;
    if (chapters.empty() || chapters.size() > kMostEntries || rate == 0)
        return {};
    const std::int64_t endMs = milliseconds(totalFrames, rate);
    std::vector<std::uint8_t> frames;
    // The table's own id with its closing zero, the flags and the entry count. The loop appends
    // the chapter ids, so the frame can only be written after it.
    std::vector<std::uint8_t> toc{'t', 'o', 'c', 0, kTopLevelOrdered, static_cast<std::uint8_t>(chapters.size())};
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const QByteArray id = "chp" + QByteArray::number(static_cast<qulonglong>(i));
        const std::int64_t start = milliseconds(chapters[i].startFrame, rate);
        // A chapter ends where the next one starts, the last one at the end of the recording. The
        // maximum keeps an end from falling before its start when the next position is lower.
        const std::int64_t end =
            std::max(start, i + 1 < chapters.size() ? milliseconds(chapters[i + 1].startFrame, rate) : endMs);
        std::vector<std::uint8_t> content;
        appendBytes(content, id);
        content.push_back(0);
        appendBigEndian32(content, static_cast<std::uint32_t>(start));
        appendBigEndian32(content, static_cast<std::uint32_t>(end));
        // No byte offsets: players go by the times.
        appendBigEndian32(content, 0xFFFFFFFFu);
        appendBigEndian32(content, 0xFFFFFFFFu);
        if (!chapters[i].title.isEmpty()) {
            std::vector<std::uint8_t> title{3};
            appendBytes(title, chapterTitle(chapters[i].title));
            // The title goes inside the chapter's content, so the size of the CHAP frame covers
            // it.
            appendId3Frame(content, "TIT2", title);
        }
        appendId3Frame(frames, "CHAP", content);
        appendBytes(toc, id);
        toc.push_back(0);
    }
    appendId3Frame(frames, "CTOC", toc);
    return frames;
}

// Replaces the named fields in a comment list, where the span holds the list and the spare bytes
// after it. Returns the bytes now in use, or 0 with the span unchanged when the list is malformed
// or the result does not fit. Even an empty list takes 8 bytes, two lengths of four, so 0 is never
// a valid result.
std::size_t rewriteCommentList(std::span<std::uint8_t> list, bool framingBit, const std::vector<TagField>& fields)
{
    // Read the vendor and the comments, checking every length against the bytes there are.
    std::size_t at = 0;
    const auto take32 = [&](std::uint32_t& value) {
        // `at` never passes the end, so this subtraction cannot wrap, whereas adding a length read
        // from the file to `at` might.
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
        // Every comment with the name of a new field is dropped, repeated ones included, so that
        // the new value replaces the old instead of joining it.
        if (std::none_of(
                fields.begin(), fields.end(), [&](const TagField& f) { return sameFieldName(comment, f.first); }))
            comments.append(comment);
    }
    if (framingBit && (at == list.size() || (list[at] & 1) == 0))
        return 0;
    for (const auto& [name, value] : fields) {
        // A field with an empty value has already removed its old comments above and adds none:
        // that is how a tag is deleted.
        if (!value.isEmpty())
            comments.append(name + '=' + value);
    }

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
    if (rewritten.size() > list.size())
        return 0;
    std::copy(rewritten.begin(), rewritten.end(), list.begin());
    // Clears what is left of the old list, so that only zeros follow the new one.
    std::fill(list.begin() + static_cast<std::ptrdiff_t>(rewritten.size()), list.end(), 0);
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
        const std::size_t segments = header[kSegmentCountByte];
        const std::vector<std::uint8_t> lacing = readRegion(file, offset + kPageHeaderBytes, segments);
        if (lacing.size() != segments)
            return 0;
        headerLength = kPageHeaderBytes + segments;
        // A page stores its body length as a table of byte values whose sum is the length.
        std::size_t body = 0;
        for (const std::uint8_t value : lacing)
            body += value;
        return headerLength + body;
    };

    std::size_t headerLength = 0;
    const std::size_t firstPage = pageLength(0, headerLength);
    // The length of the first page is also the offset of the second. This call overwrites
    // headerLength, which from here on describes the second page.
    const std::size_t secondPage = firstPage ? pageLength(firstPage, headerLength) : 0;
    if (secondPage == 0)
        return EINVAL;
    std::vector<std::uint8_t> page = readRegion(file, firstPage, secondPage);
    if (page.empty())
        return EINVAL;

    // The comment packet starts the page and ends at its first lacing value below 255.
    std::size_t packetLength = 0;
    // For example, the values 255, 255, 10 make a packet of 520 bytes. Padding counts as part of
    // the packet, so this is the whole room for the comments.
    for (std::size_t i = kPageHeaderBytes; i < headerLength; ++i) {
        packetLength += page[i];
        if (page[i] < 255)
            break;
    }
    std::uint8_t* packet = page.data() + headerLength;
    const auto magicLength = static_cast<std::size_t>(magic.size());
    // The list starts right after the magic. The rewrite happens inside `page` and keeps the
    // packet's length, so the table of lacing values in the header stays valid.
    if (packetLength < magicLength || std::memcmp(packet, magic.constData(), magicLength) != 0 ||
        rewriteCommentList(std::span(packet + magicLength, packetLength - magicLength), framingBit, fields) == 0)
        return EINVAL;

    // The checksum covers header and body, so it has to be set after the comments have changed and
    // before the page is written.
    ogg_page oggPage{};
    oggPage.header = page.data();
    oggPage.header_len = static_cast<long>(headerLength);
    oggPage.body = packet;
    oggPage.body_len = static_cast<long>(page.size() - headerLength);
    ogg_page_checksum_set(&oggPage);
    return file.writeAt(firstPage, page.data(), page.size());
}

int writeFlacComments(OutputFile& file, const std::vector<TagField>& fields)
{
    constexpr std::uint8_t kLastBlock = 0x80;
    constexpr std::uint8_t kPadding = 1;
    constexpr std::uint8_t kVorbisComment = 4;
    constexpr std::size_t kBlockHeaderBytes = 4;
    const auto blockLength = [](const std::vector<std::uint8_t>& header) {
        // Block lengths are 24 bits, high byte first, and leave out the four header bytes.
        return std::size_t{header[1]} << 16 | std::size_t{header[2]} << 8 | header[3];
    };

    // Walk the metadata blocks after "fLaC" to the comment block and the padding after it.
    std::uint64_t offset = 4;
    for (;;) {
        const std::vector<std::uint8_t> header = readRegion(file, offset, kBlockHeaderBytes);
        // The comment block needs a padding block after it, so reaching the last block means there
        // is no room to use. This also ends the walk.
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
        // Both blocks with their headers, read and later written as one region of fixed length.
        const std::size_t regionLength = (next - offset) + kBlockHeaderBytes + blockLength(paddingHeader);
        std::vector<std::uint8_t> region = readRegion(file, offset, regionLength);
        if (region.empty())
            return EINVAL;

        // The comments take what they need of the padding; a padding block header stays behind.
        const std::size_t commentRoom = regionLength - 2 * kBlockHeaderBytes;
        // The span runs over the old padding header too, which is harmless as `region` is only a
        // working copy. With 100 bytes of comments and 1000 of padding the room is 1100; a new
        // list of 300 bytes leaves 800 of padding.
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
        const std::size_t padding = regionLength - 2 * kBlockHeaderBytes - used;
        std::uint8_t* paddingBlock = rewritten.data() + kBlockHeaderBytes + used;
        // Keeps the last-block flag of the old padding header, so the metadata ends at the same
        // block as before.
        paddingBlock[0] = paddingHeader[0];
        paddingBlock[1] = static_cast<std::uint8_t>(padding >> 16);
        paddingBlock[2] = static_cast<std::uint8_t>(padding >> 8);
        paddingBlock[3] = static_cast<std::uint8_t>(padding);
        // The region keeps its length, so the audio frames after it stay in place.
        return file.writeAt(offset, rewritten.data(), rewritten.size());
    }
}

// Returns true only when the chapters were stored; a false result says nothing about the other
// tags. The attempts go from all fields to fewer, and in the Ogg and FLAC writers above a list
// that does not fit is refused before anything reaches the file.
bool writeCommentsAndChapters(const ChapterList& chapters, std::uint32_t rate, const std::vector<TagField>& track,
    const std::vector<TagField>& loudness, const std::function<int(const std::vector<TagField>&)>& write)
{
    std::vector<TagField> fields = track;
    fields.insert(fields.end(), loudness.begin(), loudness.end());
    if (!chapters.empty()) {
        std::vector<TagField> withChapters = chapterCommentFields(chapters, rate);
        if (!withChapters.empty()) {
            withChapters.insert(withChapters.begin(), fields.begin(), fields.end());
            if (write(withChapters) == 0)
                return true;
        }
    }
    // Without track fields the list was the loudness fields alone, so trying those once more would
    // gain nothing.
    if (fields.empty() || write(fields) == 0 || track.empty())
        return false;
    // Last attempt: the short loudness fields may fit where the track's texts did not. Its failure
    // is ignored, since the result concerns the chapters alone.
    if (!loudness.empty())
        static_cast<void>(write(loudness));
    return false;
}

} // namespace aurevant
