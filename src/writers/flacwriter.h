#pragma once

#include "base/chandle.h"
#include "writers/audiowriter.h"
#include "writers/outputfile.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <vector>

namespace aurevant {

// Encodes a recording to a FLAC file with libFLAC's stream encoder at the compression level of
// the settings; the file always gets the extension ".flac". The encoder writes through our own
// callbacks so that a failing disk is noticed. Owns the encoder, the file and the sample buffer.
// Used by the thread that records.
class FlacWriter final : public AudioWriter {
public:
    // Raises WriterError when the encoder cannot be set up or the file cannot be created.
    FlacWriter(const QString& fileName, const WriterContext& context);
    ~FlacWriter() override;

    // Returns the bytes the encoder added to the file since the last call; the encoder writes in
    // its own rhythm, so a block may add none and a later one several blocks' worth.
    int write(const void* data, int byteCount) override;
    bool fileRemoved() const override { return m_file.removed(); }
    int moveTo(const QString& path) override;

private:
    void finishFile() override;
    WriterError encoderError() const;
    static FLAC__StreamEncoderWriteStatus writeCallback(const FLAC__StreamEncoder* encoder, const FLAC__byte buffer[],
        size_t bytes, uint32_t samples, uint32_t currentFrame, void* user);
    static FLAC__StreamEncoderSeekStatus seekCallback(
        const FLAC__StreamEncoder* encoder, FLAC__uint64 absoluteByteOffset, void* user);
    static FLAC__StreamEncoderTellStatus tellCallback(
        const FLAC__StreamEncoder* encoder, FLAC__uint64* absoluteByteOffset, void* user);
    FLAC__StreamEncoderWriteStatus writeEncoded(const FLAC__byte* buffer, size_t bytes, uint32_t samples);
    // Writes the frames in the file so far into the stream information. The encoder fills it in
    // only when it finishes; until then a file left by a crash or a failed write still tells its
    // length, up to the last refresh.
    void writeTotalSamples() noexcept;

    OutputFile m_file;
    // The padding block kept for the tags; the encoder uses it until it is finished.
    CHandle<FLAC__StreamMetadata, FLAC__metadata_object_delete> m_tagRoom;
    // The track's comments, ahead of the room; without them the encoder adds an empty comment block.
    CHandle<FLAC__StreamMetadata, FLAC__metadata_object_delete> m_trackComments;
    CHandle<FLAC__StreamEncoder, FLAC__stream_encoder_delete> m_encoder;
    std::vector<FLAC__int32> m_samples;
    int m_channels;
    int m_blockAlign;
    int m_bitsPerSample;
    std::uint32_t m_rate;
    std::uint64_t m_framesInFile = 0; // stereo frames in the audio frames written so far
    std::uint64_t m_totalSamplesInterval; // frames between refreshes of the stream information
    std::uint64_t m_nextTotalSamplesRefresh;
    std::size_t m_bytesNotCounted = 0; // written by the encoder, not yet returned by write
    int m_writeError = 0;
};

} // namespace aurevant
