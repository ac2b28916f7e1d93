/*
 * Writes PCM audio behind a 44-byte WAVE header and keeps the header's sizes close to what is on
 * disk. Incoming bytes collect in a 100 ms buffer; a full one goes to the file through
 * flushSource, which also decides when updateHeaderSizes runs. Closing flushes the remainder and
 * states the final sizes.
 */
#include "writers/wavwriter.h"

#include <array>
#include <cstring>

namespace aurevant {

namespace {

constexpr std::uint32_t kHeaderSize = 44;
constexpr std::uint32_t kRiffSizeOffset = 4;
constexpr std::uint32_t kDataSizeOffset = 40;
constexpr std::uint32_t kPcmFormatSize = 16;
constexpr std::uint32_t kSecondsBetweenHeaderUpdates = 1;

void putLe16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, kHeaderSize> makeHeader(const WaveFormat& format)
{
    std::array<std::uint8_t, kHeaderSize> header{};
    std::memcpy(&header[0], "RIFF", 4);
    putLe32(&header[4], kHeaderSize - 8);
    std::memcpy(&header[8], "WAVE", 4);
    std::memcpy(&header[12], "fmt ", 4);
    putLe32(&header[16], kPcmFormatSize);
    putLe16(&header[20], format.formatTag);
    putLe16(&header[22], format.channels);
    putLe32(&header[24], format.samplesPerSec);
    putLe32(&header[28], format.avgBytesPerSec);
    putLe16(&header[32], format.blockAlign);
    putLe16(&header[34], format.bitsPerSample);
    std::memcpy(&header[36], "data", 4);
    putLe32(&header[40], 0);
    return header;
}

} // namespace

WavWriter::WavWriter(const QString& fileName, const WriterContext& context, std::uint32_t maxDataBytes)
    : AudioWriter(fileName), m_format(context.format)
{
    // A format that states no block size counts as four bytes a frame, which keeps the remainder
    // below from dividing by zero. The limit is rounded down to whole frames: 1003 bytes with
    // 4-byte frames become 1000.
    const std::uint32_t blockAlign = m_format.blockAlign ? m_format.blockAlign : 4u;
    m_maxDataBytes = maxDataBytes - maxDataBytes % blockAlign;

    // Frames in 100 ms, rounded half up.
    std::uint32_t frames = (m_format.samplesPerSec * 100u + 500u) / 1000u;
    // Rates below 5 Hz round to no frames, and an empty buffer would keep write() looping without
    // progress. At 48000 Hz with 4-byte frames the buffer holds 4800 frames, 19200 bytes.
    if (frames == 0)
        frames = 1;
    m_source.resize(std::size_t{frames} * blockAlign);
    m_headerUpdateInterval = m_format.avgBytesPerSec * kSecondsBetweenHeaderUpdates;

    if (const int error = m_file.create(fileName, context.replaceExisting))
        throw WriterError(QStringLiteral("Can not open file: %1").arg(systemReason(error)), error);

    const auto header = makeHeader(m_format);
    if (const int error = m_file.write(header.data(), header.size()))
        throw WriterError(QStringLiteral("Can not create file header: %1").arg(systemReason(error)), error);
}

WavWriter::~WavWriter()
{
    // Called here because virtual calls still reach this class's finishFile and m_file still
    // exists; neither holds once the base destructor runs.
    finishQuietly();
}

void WavWriter::finishFile()
{
    // Each step runs even after an earlier one failed: the header then still describes the
    // audio that reached the disk.
    const int flushError = flushSource();
    const int headerError = updateHeaderSizes();
    const int closeError = m_file.close();
    if (const int error = firstFailure({flushError, headerError, closeError}))
        throw WriterError(QStringLiteral("Failed to write data to file: %1").arg(systemReason(error)), error);
}

int WavWriter::write(const void* data, int byteCount)
{
    m_writtenThisCall = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t remaining = byteCount > 0 ? static_cast<std::size_t>(byteCount) : 0;
    while (remaining > 0) {
        const std::size_t take = std::min(remaining, m_source.size() - m_sourceFilled);
        std::memcpy(m_source.data() + m_sourceFilled, bytes, take);
        m_sourceFilled += take;
        m_acceptedBytes += static_cast<std::int64_t>(take);
        bytes += take;
        remaining -= take;
        if (m_sourceFilled == m_source.size()) {
            if (const int error = flushSource())
                throw WriterError(QStringLiteral("Failed to write data to file: %1").arg(systemReason(error)), error);
        }
    }
    // Counts what reached the file during this call, not what was taken in: 0 while the buffer
    // fills, and more than byteCount when earlier bytes go out too.
    return m_writtenThisCall;
}

bool WavWriter::hasRoomFor(std::int64_t byteCount) const
{
    return m_acceptedBytes + byteCount <= static_cast<std::int64_t>(m_maxDataBytes);
}

int WavWriter::flushSource()
{
    // Never write past the limit of the size fields, whatever the caller does.
    const std::size_t room = m_maxDataBytes - m_dataBytesOnDisk;
    const std::size_t size = std::min(m_sourceFilled, room);
    // Emptied before the write, so audio that fails or exceeds the room is dropped and not tried
    // again.
    m_sourceFilled = 0;
    if (size == 0)
        return 0;
    // A failed write leaves the file as it was, so the audio on disk stays whole frames.
    if (const int error = m_file.write(m_source.data(), size))
        return error;
    m_dataBytesOnDisk += static_cast<std::uint32_t>(size);
    m_writtenThisCall += static_cast<int>(size);
    // The first buffer states a length at once; after it the header stays less than a second
    // of audio behind the file.
    if (m_dataBytesInHeader == 0 || m_dataBytesOnDisk - m_dataBytesInHeader >= m_headerUpdateInterval)
        return updateHeaderSizes();
    return 0;
}

int WavWriter::updateHeaderSizes()
{
    std::uint8_t size[4];
    putLe32(size, m_dataBytesOnDisk + kHeaderSize - 8);
    const int riffError = m_file.writeAt(kRiffSizeOffset, size, 4);
    putLe32(size, m_dataBytesOnDisk);
    const int dataError = m_file.writeAt(kDataSizeOffset, size, 4);
    const int error = firstFailure({riffError, dataError});
    // Set when both sizes went in; after a failure the old value stays, so the next flush still
    // finds the header due.
    if (error == 0)
        m_dataBytesInHeader = m_dataBytesOnDisk;
    return error;
}

int WavWriter::moveTo(const QString& path)
{
    const int error = m_file.moveTo(path);
    if (error == 0)
        m_fileName = path;
    return error;
}

} // namespace aurevant
