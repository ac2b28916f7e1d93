#pragma once

#include "base/chandle.h"
#include "writers/audiowriter.h"
#include "writers/encodernotice.h"
#include "writers/lastoggpage.h"
#include "writers/outputfile.h"

#include <opusenc.h>

#include <cstdint>

namespace aurevant {

// Encodes a recording to an Ogg Opus file (variable bitrate from the Opus bitrate setting) with
// libopusenc, which resamples the recording to the 48 kHz of every Opus file; the file always
// gets the extension ".opus". Owns the encoder and the file. Used by the thread that records.
class OpusWriter final : public AudioWriter {
public:
    // Raises WriterError when the encoder refuses the format or the file cannot be created.
    OpusWriter(const QString& fileName, const WriterContext& context);
    ~OpusWriter() override;

    int write(const void* data, int byteCount) override;
    bool fileRemoved() const override { return m_file.removed(); }
    int moveTo(const QString& path) override;

private:
    void finishFile() override;
    // libopusenc's callbacks; it hands over one whole page per call.
    static int writePage(void* writer, const unsigned char* page, opus_int32 size);
    static int closeStream(void* writer);
    void setUpEncoder(const WriterContext& context);

    // The encoder writes to the file until it is destroyed, so the file is declared first.
    OutputFile m_file;
    CHandle<OggOpusEnc, ope_encoder_destroy> m_encoder;
    EncoderNotice m_encoderError;
    LastOggPage m_lastPage;
    int m_blockAlign;
    std::uint32_t m_rate; // of the recording, which the chapters count in
    int m_pageWriteError = 0; // the errno of the page write that failed
    bool m_writeFailed = false; // write() raised; nothing more goes to the file
};

} // namespace aurevant
