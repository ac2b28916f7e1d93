#pragma once

#include "base/chandle.h"
#include "writers/audiowriter.h"
#include "writers/decodedpeak.h"
#include "writers/outputfile.h"

#include <lame/lame.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace aurevant {

// Encodes a recording to a constant-bitrate MP3 file with LAME: dual channel, original bit
// set, LAME's Info frame first (after the room for tags), so that players know the exact length
// and leave out the encoder's delay and padding. Owns the LAME encoder, the file and one output
// buffer. Used by the thread that records.
class Mp3Writer final : public AudioWriter {
public:
    // Raises WriterError when LAME refuses the rate or the file cannot be created.
    Mp3Writer(const QString& fileName, const WriterContext& context);
    ~Mp3Writer() override;

    int write(const void* data, int byteCount) override;
    bool fileRemoved() const override { return m_file.removed(); }
    int moveTo(const QString& path) override;

private:
    void finishFile() override;
    // Turns the empty frame LAME puts first in its first output into an Info frame without
    // counts; returns its size, or 0 when LAME writes none.
    std::size_t placeInfoFrame(int encoded);
    // Puts LAME's final Info frame in its place.
    void writeInfoFrame();
    // Rewrites the tag at the start with the loudness tags and the chapters.
    void writeTags();
    void cutToWholeFrames() noexcept;
    // The peak tag holds the higher of the measured input's true peak and the decoded file's.
    ReplayGain withDecodedPeak(ReplayGain gain) const;

    CHandle<lame_global_flags, lame_close> m_lame;
    OutputFile m_file;
    std::vector<unsigned char> m_output;
    int m_channels;
    int m_blockAlign;
    int m_maxFramesPerCall;
    std::uint32_t m_rate;
    std::int64_t m_inputFrames = 0; // handed to write()
    bool m_writeFailed = false;
    std::uint64_t m_audioStart = 0; // after the room kept for tags
    bool m_infoFramePending = true; // until LAME's first output
    std::size_t m_infoFrameBytes = 0; // at m_audioStart
    std::optional<Mp3DecodedPeak> m_decodedPeak; // while loudness tags are written
    std::vector<std::uint8_t> m_trackFrames; // the ID3 frames of the track, ahead of the loudness tags
};

} // namespace aurevant
