/*
 * Cuts a byte stream into whole MPEG, ADTS or Ogg units. FrameSplitter::feed appends each piece to
 * one buffer and asks the subclass's examine what stands at its front: a frame goes to the sink, a
 * skip sets a count that may reach beyond the buffered bytes, no frame drops one byte, and a need
 * for more ends the round until the next call. The MPEG and ADTS variants accept a first frame
 * only when a matching header follows it, then stay locked to those header bits without looking
 * ahead. Ogg checks each page's checksum instead and keeps no lock.
 */
#include "stream/framesplitter.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace aurevant {

namespace {

// The fixed part of a page header; its last byte counts the entries of the segment table behind
// it.
constexpr std::size_t kOggHeaderBytes = 27;
constexpr std::size_t kId3HeaderBytes = 10;

std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Bytes of the ID3v2 tag that starts `bytes`, 0 when none does, or SIZE_MAX while the header is
// incomplete.
std::size_t id3TagLength(std::span<const std::uint8_t> bytes)
{
    // Fewer than three bytes count as no tag, but the caller then waits for four and the test runs
    // again.
    if (bytes.size() < 3 || std::memcmp(bytes.data(), "ID3", 3) != 0)
        return 0;
    if (bytes.size() < kId3HeaderBytes)
        return SIZE_MAX;
    // The size is stored seven bits to a byte, so a set top bit means this is no tag.
    for (int i = 6; i < 10; ++i) {
        if (bytes[i] & 0x80)
            return 0;
    }
    // Size bytes 0, 0, 2, 1 give 2 × 128 + 1 = 257, so 267 bytes with the header.
    const std::size_t size =
        std::size_t{bytes[6]} << 21 | std::size_t{bytes[7]} << 14 | std::size_t{bytes[8]} << 7 | bytes[9];
    // The size leaves out the header and the optional footer, ten bytes each.
    const bool footer = (bytes[5] & 0x10) != 0;
    return kId3HeaderBytes + size + (footer ? kId3HeaderBytes : 0);
}

} // namespace

void FrameSplitter::feed(const char* data, std::size_t size, const FrameSink& sink)
{
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), reinterpret_cast<const std::uint8_t*>(data),
        reinterpret_cast<const std::uint8_t*>(data) + size);
    for (;;) {
        const std::span<const std::uint8_t> rest(m_buffer.data() + m_start, m_buffer.size() - m_start);
        if (rest.empty())
            break;
        // The count outlives the call: of a 5000-byte tag with 1400 bytes buffered, 3600 are left
        // for the next pieces.
        if (m_skipLeft > 0) {
            const std::size_t skip = std::min(m_skipLeft, rest.size());
            m_skipLeft -= skip;
            m_skipped += skip;
            m_start += skip;
            m_offset += skip;
            continue;
        }
        const Candidate candidate = examine(rest);
        if (candidate.kind == Candidate::Kind::NeedMore)
            break;
        std::size_t consumed = 1;
        if (candidate.kind == Candidate::Kind::Frame) {
            // The span points into m_buffer, so it holds only during the call, and the sink must
            // not feed this splitter.
            sink(rest.first(candidate.length), m_offset);
            ++m_frames;
            consumed = candidate.length;
        } else if (candidate.kind == Candidate::Kind::Skip) {
            // Nothing is consumed here; the next turn of the loop does the skipping.
            m_skipLeft = candidate.length;
            continue;
        } else {
            // Moving on by a single byte tries every position as a possible start.
            m_skipped += 1;
        }
        m_start += consumed;
        m_offset += consumed;
    }
    // What stays is less than one frame (and what confirms it): move it to the front.
    if (m_start > 0) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
}

std::size_t mpegFrameLength(const std::uint8_t* header)
{
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (header[1] >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (header[1] >> 1) & 3; // 1: III, 2: II, 3: I
    const int bitrateIndex = header[2] >> 4;
    const int rateIndex = (header[2] >> 2) & 3;
    const int padding = (header[2] >> 1) & 1;
    // Index 0 states no bitrate to compute a length from. Refusing bitrate index 15 and rate index
    // 3 also keeps the table lookups below in range.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || (header[3] & 3) == 2)
        return 0;
    static constexpr std::array<std::array<int, 15>, 5> kBitrates{{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG 1, Layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}, // MPEG 1, Layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}, // MPEG 1, Layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}, // MPEG 2, 2.5, Layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}, // MPEG 2, 2.5, Layer II, III
    }};
    static constexpr std::array<int, 3> kRates{44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    // For MPEG 1 the layer codes 3, 2, 1 become rows 0, 1, 2; the other versions share row 4 for
    // Layers II and III.
    const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const long bitrate = kBitrates[static_cast<std::size_t>(table)][static_cast<std::size_t>(bitrateIndex)] * 1000L;
    // MPEG 2 halves the rate and 2.5 quarters it: 44100, 22050, 11025.
    const long rate = kRates[static_cast<std::size_t>(rateIndex)] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    if (layer == 3)
        return static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
    // Layer III below MPEG 1 has half the samples per frame. At 128 kbit/s and 44100 Hz, MPEG 1
    // Layer III gives 417 bytes, 418 with padding.
    const long factor = (layer == 1 && !mpeg1) ? 72 : 144;
    return static_cast<std::size_t>(factor * bitrate / rate + padding);
}

std::size_t adtsFrameLength(const std::uint8_t* header)
{
    // The mask ignores the MPEG version and checksum bits but demands layer 0, which
    // mpegFrameLength refuses, so no header passes both tests.
    if (header[0] != 0xFF || (header[1] & 0xF6) != 0xF0)
        return 0;
    const int rateIndex = (header[2] >> 2) & 0xF;
    if (rateIndex > 12)
        return 0;
    // Thirteen bits over three bytes, header included: 0, 0x2E, 0xE0 give 46 × 8 + 7 = 375.
    const std::size_t length = std::size_t{header[3] & 3u} << 11 | std::size_t{header[4]} << 3 | header[5] >> 5;
    const std::size_t headerLength = (header[1] & 1) ? 7 : 9;
    return length > headerLength ? length : 0;
}

FrameSplitter::Candidate Mp3FrameSplitter::examine(std::span<const std::uint8_t> bytes)
{
    using Kind = Candidate::Kind;
    if (!m_locked) {
        const std::size_t tag = id3TagLength(bytes);
        if (tag == SIZE_MAX)
            return {Kind::NeedMore};
        if (tag > 0)
            return {Kind::Skip, tag};
    }
    if (bytes.size() < 4)
        return {Kind::NeedMore};
    const std::size_t length = mpegFrameLength(bytes.data());
    // Version, layer and rate stay the same from frame to frame; the channel mode does not in
    // LAME's first frame, which carries its Info tag.
    constexpr std::uint32_t kFixedMask = 0xFFFE0C00;
    // Bitrate and padding lie outside the mask, so a stream of variable bitrate keeps its lock.
    const std::uint32_t fixedBits = bigEndian32(bytes.data()) & kFixedMask;
    if (length == 0 || (m_locked && fixedBits != m_fixedBits)) {
        // Without the lock, the next candidate needs confirming by its successor again.
        m_locked = false;
        return {Kind::NoFrame};
    }
    if (m_locked)
        return bytes.size() < length ? Candidate{Kind::NeedMore} : Candidate{Kind::Frame, length};
    // A first frame of 417 bytes waits for 421, to include the next header.
    if (bytes.size() < length + 4)
        return {Kind::NeedMore};
    const std::uint8_t* next = bytes.data() + length;
    // Sync bits can occur by chance inside audio data; a matching header at exactly the computed
    // distance is far less likely.
    if (mpegFrameLength(next) == 0 || (bigEndian32(next) & kFixedMask) != fixedBits)
        return {Kind::NoFrame};
    m_locked = true;
    m_fixedBits = fixedBits;
    return {Kind::Frame, length};
}

FrameSplitter::Candidate AdtsFrameSplitter::examine(std::span<const std::uint8_t> bytes)
{
    using Kind = Candidate::Kind;
    constexpr std::size_t kHeaderBytes = 7;
    if (bytes.size() < kHeaderBytes)
        return {Kind::NeedMore};
    const std::size_t length = adtsFrameLength(bytes.data());
    // Profile, rate and channels stay the same from frame to frame.
    constexpr std::uint32_t kFixedMask = 0xFFF6FDC0;
    // Frame length, private and checksum bits lie outside the mask, as they may differ between
    // frames of one stream.
    const std::uint32_t fixedBits = bigEndian32(bytes.data()) & kFixedMask;
    if (length == 0 || (m_locked && fixedBits != m_fixedBits)) {
        m_locked = false;
        return {Kind::NoFrame};
    }
    if (m_locked)
        return bytes.size() < length ? Candidate{Kind::NeedMore} : Candidate{Kind::Frame, length};
    if (bytes.size() < length + kHeaderBytes)
        return {Kind::NeedMore};
    const std::uint8_t* next = bytes.data() + length;
    if (adtsFrameLength(next) == 0 || (bigEndian32(next) & kFixedMask) != fixedBits)
        return {Kind::NoFrame};
    m_locked = true;
    m_fixedBits = fixedBits;
    // Only the first frame is handed out; the header that confirmed it stays buffered and is
    // examined next.
    return {Kind::Frame, length};
}

FrameSplitter::Candidate OggPageSplitter::examine(std::span<const std::uint8_t> bytes)
{
    using Kind = Candidate::Kind;
    // A partial match such as "Og" may still become a page, while "Ox" is dropped at once.
    if (bytes.size() < 4)
        return std::memcmp(bytes.data(), "OggS", bytes.size()) == 0 ? Candidate{Kind::NeedMore}
                                                                    : Candidate{Kind::NoFrame};
    if (std::memcmp(bytes.data(), "OggS", 4) != 0)
        return {Kind::NoFrame};
    if (bytes.size() < kOggHeaderBytes)
        return {Kind::NeedMore};
    if (bytes[4] != 0)
        return {Kind::NoFrame};
    const std::size_t segments = bytes[26];
    const std::size_t headerLength = kOggHeaderBytes + segments;
    if (bytes.size() < headerLength)
        return {Kind::NeedMore};
    // Each table entry gives a segment's size, 0 to 255: entries 255 and 40 make a body of 295
    // bytes.
    std::size_t bodyLength = 0;
    for (std::size_t i = kOggHeaderBytes; i < headerLength; ++i)
        bodyLength += bytes[i];
    const std::size_t length = headerLength + bodyLength;
    if (bytes.size() < length)
        return {Kind::NeedMore};

    // Computing the checksum writes it into the header, so a copy with room for the longest
    // segment table takes it and the received bytes stay as they were.
    std::array<std::uint8_t, kOggHeaderBytes + 255> header{};
    std::memcpy(header.data(), bytes.data(), headerLength);
    ogg_page page{};
    page.header = header.data();
    page.header_len = static_cast<long>(headerLength);
    // libogg only reads the body to sum its checksum.
    page.body = const_cast<std::uint8_t*>(bytes.data() + headerLength);
    page.body_len = static_cast<long>(bodyLength);
    ogg_page_checksum_set(&page);
    // Bytes 22 to 25 hold the checksum; a mismatch drops one byte, not the stated length, which
    // may itself be wrong.
    if (std::memcmp(header.data() + 22, bytes.data() + 22, 4) != 0)
        return {Kind::NoFrame};
    return {Kind::Frame, length};
}

std::unique_ptr<FrameSplitter> createFrameSplitter(StreamFormat format)
{
    switch (format) {
    case StreamFormat::Mp3:
        return std::make_unique<Mp3FrameSplitter>();
    case StreamFormat::Aac:
        return std::make_unique<AdtsFrameSplitter>();
    // Pages are framed alike whatever codec they carry.
    case StreamFormat::OggVorbis:
    case StreamFormat::OggOpus:
        return std::make_unique<OggPageSplitter>();
    // Yields a null pointer, which the caller has to check for.
    case StreamFormat::Unknown:
        break;
    }
    return nullptr;
}

} // namespace aurevant
