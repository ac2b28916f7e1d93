#pragma once

#include "base/chandle.h"
#include "writers/audiowriter.h"
#include "writers/outputfile.h"

#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <vector>

// Encodes a recording to a FLAC file with libFLAC's stream encoder at the compression level of
// the settings; the file always gets the extension ".flac". The encoder writes through our own
// callbacks so that a failing disk is noticed. Owns the encoder, the file and the sample buffer.
// Lives in the user-interface thread.
class FlacWriter final : public AudioWriter {
public:
    // Raises WriterError when the encoder cannot be set up or the file cannot be created.
    FlacWriter(const QString& fileName, const WriterContext& context);
    ~FlacWriter() override;

    // Returns 0: the encoder writes the file in its own rhythm.
    int write(const void* data, int byteCount) override;

private:
    static FLAC__StreamEncoderWriteStatus writeCallback(const FLAC__StreamEncoder* encoder, const FLAC__byte buffer[],
        size_t bytes, uint32_t samples, uint32_t currentFrame, void* user);
    static FLAC__StreamEncoderSeekStatus seekCallback(
        const FLAC__StreamEncoder* encoder, FLAC__uint64 absoluteByteOffset, void* user);
    static FLAC__StreamEncoderTellStatus tellCallback(
        const FLAC__StreamEncoder* encoder, FLAC__uint64* absoluteByteOffset, void* user);
    FLAC__StreamEncoderWriteStatus writeEncoded(const FLAC__byte* buffer, size_t bytes, uint32_t samples);
    // The encoder leaves the stream information alone after a failed write; the file then
    // still tells its true length.
    void completeStreamInfo() noexcept;

    OutputFile m_file;
    CHandle<FLAC__StreamEncoder, FLAC__stream_encoder_delete> m_encoder;
    std::vector<FLAC__int32> m_samples;
    int m_channels;
    int m_blockAlign;
    int m_bitsPerSample;
    std::uint64_t m_framesInFile = 0; // stereo frames in the audio frames written so far
    int m_writeError = 0;
};
