#pragma once

#include "writers/audiowriter.h"
#include "writers/outputfile.h"

#include <cstdint>
#include <vector>

namespace aurevant {

// Writes 16-bit PCM into a RIFF WAVE file with the 44-byte header. Audio is collected in a
// 100 ms buffer and written a full buffer at a time. The header's two sizes are brought up to
// date when the first buffer reaches the file and then every second of audio, so a file left by
// a killed program plays all but its last second at most.
// Used by the thread that records.
class WavWriter final : public AudioWriter {
public:
    // Largest data chunk whose RIFF size (data + 36) still fits 32 bits, in whole frames.
    static constexpr std::uint32_t kMaxDataBytes = 0xFFFFFFFFu - 36u - 3u;

    WavWriter(const QString& fileName, const WriterContext& context, std::uint32_t maxDataBytes = kMaxDataBytes);
    ~WavWriter() override;

    int write(const void* data, int byteCount) override;
    bool hasRoomFor(std::int64_t byteCount) const override;
    bool fileRemoved() const override { return m_file.removed(); }
    int moveTo(const QString& path) override;

    std::uint32_t sourceCapacity() const { return static_cast<std::uint32_t>(m_source.size()); }

private:
    void finishFile() override;
    // Writes the buffered audio; returns 0 or the errno of the failed write.
    int flushSource();
    // Returns 0 or the errno of the failed write.
    int updateHeaderSizes();

    WaveFormat m_format;
    std::uint32_t m_maxDataBytes;
    std::vector<std::uint8_t> m_source;
    std::size_t m_sourceFilled = 0;
    std::int64_t m_acceptedBytes = 0; // passed to Write, written or still buffered
    std::uint32_t m_dataBytesOnDisk = 0;
    std::uint32_t m_dataBytesInHeader = 0;
    std::uint32_t m_headerUpdateInterval;
    int m_writtenThisCall = 0;
    OutputFile m_file;
};

} // namespace aurevant
