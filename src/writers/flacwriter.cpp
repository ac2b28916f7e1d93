/*
 * Encodes 16-bit PCM to a FLAC file through libFLAC's stream encoder. The constructor sets up the
 * encoder, reserves metadata blocks, creates the file and starts the stream; write then widens the
 * samples and feeds them in, and the encoder hands its output back through static callbacks to
 * writeEncoded, which writes it and counts bytes and frames. Those counts drive the return value
 * of write and the length patched into the header during recording. The first write failure is
 * kept in m_writeError, blocks all further output and takes precedence over the encoder's own
 * error in the messages.
 */
#include "writers/flacwriter.h"

#include "writers/tracktagfields.h"

#include <algorithm>
#include <array>

namespace aurevant {

namespace {

constexpr int kHighestLevel = 8;
// Samples are widened in pieces of this many frames, so any block size needs no allocation.
constexpr int kFramesPerPiece = 8192;
// "fLaC", then the STREAMINFO block's header; the total sample count sits 13 bytes into the block.
constexpr std::uint64_t kStreamInfoOffset = 8;
// Byte 21 of the file: 4 bytes of signature, 4 of block header, then 13 into the block.
constexpr std::uint64_t kTotalSamplesOffset = kStreamInfoOffset + 13;
// As often as the WAV writer refreshes its header.
constexpr std::uint32_t kSecondsBetweenLengthUpdates = 4;

QString initError(FLAC__StreamEncoderInitStatus status)
{
    // The status is also the index into libFLAC's table of texts.
    return QStringLiteral("Can not initialize FLAC encoder (%1)")
        .arg(QString::fromLatin1(FLAC__StreamEncoderInitStatusString[status]));
}

} // namespace

// Does everything that can be refused without a file first, so an unusable format or a failed
// set-up throws before the file is created. The refresh interval is counted in frames: 4 seconds
// at 44100 Hz are 176400.
FlacWriter::FlacWriter(const QString& fileName, const WriterContext& context)
    : AudioWriter(withExtension(fileName, QStringLiteral("flac"))), m_encoder(FLAC__stream_encoder_new()),
      m_channels(context.format.channels), m_blockAlign(context.format.blockAlign),
      m_bitsPerSample(context.format.bitsPerSample), m_rate(context.format.samplesPerSec),
      m_totalSamplesInterval(std::uint64_t{kSecondsBetweenLengthUpdates} * context.format.samplesPerSec),
      m_nextTotalSamplesRefresh(m_totalSamplesInterval)
{
    if (!m_encoder)
        throw WriterError(QStringLiteral("Can not initialize FLAC encoder"));
    // write reads exactly two bytes per sample with no gaps, so a stereo frame must be 4 bytes.
    if (m_channels < 1 || m_bitsPerSample != 16 || m_blockAlign != 2 * m_channels)
        throw WriterError(QStringLiteral("Can not initialize FLAC encoder"));

    FLAC__StreamEncoder* encoder = m_encoder.get();
    FLAC__stream_encoder_set_verify(encoder, false);
    // With the streamable subset on, the encoder would refuse to start with settings outside it.
    FLAC__stream_encoder_set_streamable_subset(encoder, false);
    FLAC__stream_encoder_set_compression_level(
        encoder, static_cast<uint32_t>(std::clamp(context.flacLevel, 0, kHighestLevel)));
    FLAC__stream_encoder_set_channels(encoder, static_cast<uint32_t>(m_channels));
    FLAC__stream_encoder_set_bits_per_sample(encoder, static_cast<uint32_t>(m_bitsPerSample));
    FLAC__stream_encoder_set_sample_rate(encoder, context.format.samplesPerSec);

    // One 32-bit value per sample, the width libFLAC takes whatever the bit depth.
    m_samples.resize(std::size_t{kFramesPerPiece} * static_cast<std::size_t>(m_channels));

    // The encoder keeps pointers to the blocks instead of copying them, so the blocks themselves
    // are held by members that outlive this constructor.
    std::vector<FLAC__StreamMetadata*> blocks;
    if (const std::vector<TagField> fields = trackCommentFields(context.trackTags); !fields.empty()) {
        m_trackComments.reset(FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
        if (!m_trackComments)
            throw WriterError(QStringLiteral("Can not initialize FLAC encoder"));
        // The false passed to the append call hands the entry's memory to the comment block, which
        // frees it later.
        for (const auto& [name, value] : fields) {
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(
                    &entry, name.constData(), value.constData()) ||
                !FLAC__metadata_object_vorbiscomment_append_comment(m_trackComments.get(), entry, false))
                throw WriterError(QStringLiteral("Can not initialize FLAC encoder"));
        }
        blocks.push_back(m_trackComments.get());
    }
    // These tags are known only when the recording ends, so a padding block keeps room for them
    // ahead of the audio.
    if (context.loudnessTags || context.chapters || context.trackTagsLater) {
        // Without a comment block given, the encoder adds its own in front of the given blocks.
        m_tagRoom.reset(FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING));
        if (!m_tagRoom)
            throw WriterError(QStringLiteral("Can not initialize FLAC encoder"));
        // A padding block is described by its length alone; there is no content to allocate.
        m_tagRoom.get()->length = static_cast<uint32_t>(tagRoomBytes(context.chapters));
        blocks.push_back(m_tagRoom.get());
    }
    if (!blocks.empty())
        FLAC__stream_encoder_set_metadata(encoder, blocks.data(), static_cast<uint32_t>(blocks.size()));

    // The file must exist before the stream is started, because the init call already writes the
    // signature and metadata through the callback.
    if (const int error = m_file.create(m_fileName, context.replaceExisting))
        throw WriterError(QStringLiteral("Can not initialize FLAC encoder: %1").arg(systemReason(error)), error);
    // The seek and tell callbacks let the encoder go back at the end and complete the stream
    // information. It keeps this as the user pointer, so the object must stay at its address.
    const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
        encoder, &FlacWriter::writeCallback, &FlacWriter::seekCallback, &FlacWriter::tellCallback, nullptr, this);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        // The encoder's status says just that a callback failed; the stored error has the system's
        // reason.
        if (m_writeError)
            throw WriterError(QStringLiteral("Can not initialize FLAC encoder: %1").arg(systemReason(m_writeError)));
        throw WriterError(initError(status));
    }
}

FlacWriter::~FlacWriter()
{
    // Has to run in this destructor: once the base class's own runs, the encoder, the file and
    // this class's overrides are gone.
    finishQuietly();
}

void FlacWriter::finishFile()
{
    // The encoder writes its last frames and then the stream information with the checksum.
    const bool encoderFinished = FLAC__stream_encoder_finish(m_encoder.get());
    // After a write failure writeEncoded also refuses the encoder's final header, so the number of
    // frames that did reach the file is patched in directly.
    if (m_writeError)
        writeTotalSamples();
    else if (m_tagRoom && encoderFinished) {
        // Extras: the audio is whole without them.
        m_chaptersStored = writeCommentsAndChapters(m_chapters, m_rate,
            m_laterTrackTags ? trackCommentReplacements(*m_laterTrackTags) : std::vector<TagField>(),
            m_replayGain ? replayGainFields(*m_replayGain) : std::vector<TagField>(),
            [this](const std::vector<TagField>& fields) { return writeFlacComments(m_file, fields); });
    }
    // Closed before any error is thrown, so the file does not stay open on failure.
    const int closeError = m_file.close();
    if (const int error = firstFailure({m_writeError, closeError}))
        throw WriterError(QStringLiteral("Failed to write data to file: %1").arg(systemReason(error)), error);
    // Reached when the file itself was written and closed without error but the encoder reports a
    // failure of its own.
    if (!encoderFinished)
        throw encoderError();
}

// Returns the bytes the file grew by, which may be 0 while the encoder is still filling a block. A
// trailing part of a frame is dropped: 10 bytes of stereo are 2 frames. Large input goes in
// pieces, so 20000 frames are encoded as 8192, 8192 and 3616.
int FlacWriter::write(const void* data, int byteCount)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    int frames = byteCount > 0 ? byteCount / m_blockAlign : 0;
    while (frames > 0) {
        const int frameCount = std::min(frames, kFramesPerPiece);
        const int sampleCount = frameCount * m_channels;
        for (int i = 0; i < sampleCount; ++i) {
            const std::uint8_t low = bytes[2 * i];
            const std::uint8_t high = bytes[2 * i + 1];
            // Puts the little-endian bytes together the same way on any host. The signed cast that
            // follows restores the sign: FF FF becomes 65535 and then -1.
            const auto sample = static_cast<std::uint16_t>(high << 8 | low);
            m_samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(sample);
        }
        if (!FLAC__stream_encoder_process_interleaved(
                m_encoder.get(), m_samples.data(), static_cast<uint32_t>(frameCount))) {
            if (m_writeError)
                throw WriterError(
                    QStringLiteral("Failed to write data to file: %1").arg(systemReason(m_writeError)), m_writeError);
            throw encoderError();
        }
        bytes += static_cast<std::ptrdiff_t>(sampleCount) * 2;
        frames -= frameCount;
    }
    // Keeps the header's length near the truth during recording, so a file cut short still states
    // most of its length. The next refresh is counted from the frames now in the file.
    if (m_framesInFile >= m_nextTotalSamplesRefresh) {
        writeTotalSamples();
        m_nextTotalSamplesRefresh = m_framesInFile + m_totalSamplesInterval;
    }
    // What the encoder wrote since the last block; the first one also counts the file's head.
    const int added = static_cast<int>(m_bytesNotCounted);
    m_bytesNotCounted = 0;
    return added;
}

// Reads the encoder's current state, so call it while that state still reflects the failure.
WriterError FlacWriter::encoderError() const
{
    const FLAC__StreamEncoderState state = FLAC__stream_encoder_get_state(m_encoder.get());
    return WriterError(
        QStringLiteral("FLAC encoding error (%1)").arg(QString::fromLatin1(FLAC__StreamEncoderStateString[state])));
}

// Plain static functions, as the C library needs; each gets the writer back from the user pointer
// given at init.
FLAC__StreamEncoderWriteStatus FlacWriter::writeCallback(
    const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t samples, uint32_t, void* user)
{
    return static_cast<FlacWriter*>(user)->writeEncoded(buffer, bytes, samples);
}

FLAC__StreamEncoderSeekStatus FlacWriter::seekCallback(
    const FLAC__StreamEncoder*, FLAC__uint64 absoluteByteOffset, void* user)
{
    if (static_cast<FlacWriter*>(user)->m_file.seek(absoluteByteOffset) != 0)
        return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus FlacWriter::tellCallback(
    const FLAC__StreamEncoder*, FLAC__uint64* absoluteByteOffset, void* user)
{
    *absoluteByteOffset = static_cast<FlacWriter*>(user)->m_file.position();
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

FLAC__StreamEncoderWriteStatus FlacWriter::writeEncoded(const FLAC__byte* buffer, size_t bytes, uint32_t samples)
{
    // After a failure the file ends on its last whole frame; nothing may follow a gap.
    if (m_writeError)
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    if (const int error = m_file.write(buffer, bytes)) {
        m_writeError = error;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    // Counted once the whole buffer is written. The encoder passes 0 samples for metadata, so the
    // header does not add to the length.
    m_framesInFile += samples;
    m_bytesNotCounted += bytes;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

void FlacWriter::writeTotalSamples() noexcept
{
    // Total samples: 36 bits after the 4 low bits of (bits per sample - 1).
    std::array<std::uint8_t, 5> field{};
    // At 16 bits the upper half of this byte is F, which must be written back unchanged because it
    // shares the byte with the count. For 176400 frames (hex 2B110) the field is F0 00 02 B1 10.
    field[0] = static_cast<std::uint8_t>(((m_bitsPerSample - 1) & 0x0F) << 4 | ((m_framesInFile >> 32) & 0x0F));
    for (int i = 1; i < 5; ++i)
        field[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(m_framesInFile >> (8 * (4 - i)));
    // The error is dropped because the audio frames do not depend on this field, and a successful
    // finish has the encoder write the count itself.
    const int error = m_file.writeAt(kTotalSamplesOffset, field.data(), field.size());
    static_cast<void>(error);
}

int FlacWriter::moveTo(const QString& path)
{
    const int error = m_file.moveTo(path);
    // The name changes only after a successful move, so that it keeps pointing at the file as it
    // is on disk.
    if (error == 0)
        m_fileName = path;
    return error;
}

} // namespace aurevant
