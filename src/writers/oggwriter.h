#pragma once

#include "writers/audiowriter.h"
#include "writers/decodedpeak.h"
#include "writers/encodernotice.h"
#include "writers/lastoggpage.h"
#include "writers/outputfile.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace aurevant {

// Encodes a recording to an Ogg Vorbis file (variable bitrate from the quality setting) with
// libvorbisenc and libogg; the file always gets the extension ".ogg". Owns the encoder state,
// the file and the page buffer. Used by the thread that records.
class OggWriter final : public AudioWriter {
public:
    // Raises WriterError when the encoder refuses the format or the file cannot be created.
    OggWriter(const QString& fileName, const WriterContext& context);
    ~OggWriter() override;

    int write(const void* data, int byteCount) override;
    bool fileRemoved() const override { return m_file.removed(); }
    int moveTo(const QString& path) override;

private:
    void finishFile() override;
    // Moves finished packets into pages and the pages into m_pages.
    int collectPages(bool endOfStream);
    void addPage(const ogg_page& page);
    // Writes m_pages to the file; returns 0 or the errno.
    int writePages();
    // The peak tag holds the higher of the measured input's true peak and the decoded file's.
    ReplayGain withDecodedPeak(ReplayGain gain) const;

    // Declared in set-up order, so that they are cleared in the reverse order.
    VorbisStruct<vorbis_info, vorbis_info_clear> m_info;
    VorbisStruct<vorbis_comment, vorbis_comment_clear> m_comment;
    VorbisStruct<vorbis_dsp_state, vorbis_dsp_clear> m_dsp;
    VorbisStruct<vorbis_block, vorbis_block_clear> m_block;
    VorbisStruct<ogg_stream_state, ogg_stream_clear> m_stream;

    OutputFile m_file;
    std::vector<std::uint8_t> m_pages;
    EncoderNotice m_encoderError;
    int m_channels;
    int m_blockAlign;
    std::uint32_t m_rate;
    std::uint64_t m_framesWritten = 0;
    std::size_t m_lastPageInBatch = 0; // where the last page of m_pages starts
    LastOggPage m_lastPage;
    bool m_writeFailed = false;
    bool m_tagRoom = false;
    std::optional<VorbisDecodedPeak> m_decodedPeak; // while loudness tags are written
};

} // namespace aurevant
