#pragma once

#include "stream/streamformat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace aurevant {

// Finds the whole frames (MP3, ADTS) or pages (Ogg) in a station's audio bytes, however they come
// in pieces, and skips what is none (a start in the middle of a frame, an ID3 tag, junk). Holds
// at most one unfinished frame and the rest of the last piece fed. Used on the stream's thread.
class FrameSplitter {
public:
    // A whole frame, with the count of audio bytes before it since the splitter began.
    using FrameSink = std::function<void(std::span<const std::uint8_t> frame, std::uint64_t offset)>;

    virtual ~FrameSplitter() = default;

    void feed(const char* data, std::size_t size, const FrameSink& sink);
    // Bytes passed over as no part of a frame.
    std::uint64_t skippedBytes() const { return m_skipped; }
    std::uint64_t frameCount() const { return m_frames; }

protected:
    // What the bytes at the start of `bytes` are.
    struct Candidate {
        enum class Kind { NoFrame, NeedMore, Frame, Skip } kind = Kind::NoFrame;
        std::size_t length = 0;
    };
    virtual Candidate examine(std::span<const std::uint8_t> bytes) = 0;

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0;
    std::uint64_t m_offset = 0;
    std::uint64_t m_skipped = 0;
    std::size_t m_skipLeft = 0;
    std::uint64_t m_frames = 0;
};

// MPEG audio (Layer I, II, III; MPEG 1, 2, 2.5): the frame sync and the header's length with its
// padding. A frame counts once the next one follows it with the same version, layer and rate;
// an ID3v2 tag before the first frame is skipped.
class Mp3FrameSplitter final : public FrameSplitter {
protected:
    Candidate examine(std::span<const std::uint8_t> bytes) override;

private:
    bool m_locked = false;
    std::uint32_t m_fixedBits = 0;
};

// AAC in ADTS: the header's frame length; the same confirmation by the next header.
class AdtsFrameSplitter final : public FrameSplitter {
protected:
    Candidate examine(std::span<const std::uint8_t> bytes) override;

private:
    bool m_locked = false;
    std::uint32_t m_fixedBits = 0;
};

// Ogg: the page header with its segment table; a page counts when its CRC matches.
class OggPageSplitter final : public FrameSplitter {
protected:
    Candidate examine(std::span<const std::uint8_t> bytes) override;
};

std::unique_ptr<FrameSplitter> createFrameSplitter(StreamFormat format);

// The length of the MPEG audio frame whose header starts `header` (4 bytes), or 0 when it is none.
std::size_t mpegFrameLength(const std::uint8_t* header);
// The length of the ADTS frame whose header starts `header` (7 bytes), or 0 when it is none.
std::size_t adtsFrameLength(const std::uint8_t* header);

} // namespace aurevant
