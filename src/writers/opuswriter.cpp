#include "writers/opuswriter.h"

#include "writers/codectable.h"
#include "writers/tracktagfields.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <iterator>
#include <random>

namespace aurevant {

namespace {

// opusenc's defaults where libopus has others (constrained VBR, complexity 9, 24-bit input), so
// that the files compare with what opusenc makes.
constexpr int kComplexity = 10;
constexpr int kInputBits = 16;
// libopusenc holds back 2 s of audio for the encoder's look-ahead and up to 1 s more before it
// cuts a page. A quarter of a second of each keeps what a crash can take to about half a second,
// for about 1 % more bytes in page headers at 96 kbit/s.
constexpr int kDecisionDelay = 12000; // samples at 48 kHz
constexpr int kMuxingDelay = 12000;

} // namespace

static_assert(std::endian::native == std::endian::little, "PCM blocks are little-endian 16-bit samples");

OpusWriter::OpusWriter(const QString& fileName, const WriterContext& context)
    : AudioWriter(withExtension(fileName, QStringLiteral("opus"))),
      m_encoderError(context.messages, QStringLiteral("Opus encoding error. ")),
      m_blockAlign(context.format.blockAlign), m_rate(context.format.samplesPerSec)
{
    setUpEncoder(context);

    if (const int error = m_file.create(m_fileName, context.replaceExisting))
        throw WriterError(
            QStringLiteral("Can not create output file: %1 (%2)").arg(m_fileName, systemReason(error)), error);
    // The headers go to the file now, so that even a recording without audio has them. libopusenc
    // (0.2.1) sets where the stream ends only on a write: without one, draining a recording that
    // got no audio would read an unset value, so an empty write sets it here.
    const opus_int16 noAudio[2] = {};
    if (ope_encoder_flush_header(m_encoder.get()) != OPE_OK ||
        ope_encoder_write(m_encoder.get(), noAudio, 0) != OPE_OK) {
        const int error = m_pageWriteError != 0 ? m_pageWriteError : EIO;
        throw WriterError(
            QStringLiteral("Can not create output file: %1 (%2)").arg(m_fileName, systemReason(error)), error);
    }
}

void OpusWriter::setUpEncoder(const WriterContext& context)
{
    const int channels = context.format.channels;
    const auto rate = static_cast<opus_int32>(context.format.samplesPerSec);
    const auto refused = [&] {
        return WriterError(QStringLiteral("Opus encoder does not accept %1 Hz, %2 channels").arg(rate).arg(channels));
    };
    if (channels < 1 || channels > 2 || m_blockAlign != 2 * channels || rate <= 0)
        throw refused();

    const CHandle<OggOpusComments, ope_comments_destroy> comments(ope_comments_create());
    if (!comments)
        throw WriterError(QStringLiteral("Can not initialize Opus encoder"));
    for (const auto& [name, value] : trackCommentFields(context.trackTags)) {
        if (ope_comments_add(comments.get(), name.constData(), value.constData()) != OPE_OK)
            throw WriterError(QStringLiteral("Can not initialize Opus encoder"));
    }
    const OpusEncCallbacks callbacks{&OpusWriter::writePage, &OpusWriter::closeStream};
    int error = OPE_OK;
    m_encoder.reset(ope_encoder_create_callbacks(&callbacks, this, comments.get(), rate, channels, 0, &error));
    if (!m_encoder || error != OPE_OK)
        throw refused();

    OggOpusEnc* encoder = m_encoder.get();
    const int bitrate = std::clamp(context.opusKbps, kMinOpusKbps, kMaxOpusKbps) * 1000;
    std::random_device entropy;
    const int results[] = {
        ope_encoder_ctl(encoder, OPUS_SET_BITRATE(bitrate)),
        ope_encoder_ctl(encoder, OPUS_SET_VBR(1)),
        ope_encoder_ctl(encoder, OPUS_SET_VBR_CONSTRAINT(0)),
        ope_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(kComplexity)),
        ope_encoder_ctl(encoder, OPUS_SET_LSB_DEPTH(kInputBits)),
        ope_encoder_ctl(encoder, OPE_SET_DECISION_DELAY(kDecisionDelay)),
        ope_encoder_ctl(encoder, OPE_SET_MUXING_DELAY(kMuxingDelay)),
        ope_encoder_ctl(encoder, OPE_SET_SERIALNO(static_cast<opus_int32>(entropy() & 0x7fffffff))),
        // libopusenc keeps 512 bytes, room enough for the gain tag; chapters and a track told later
        // get the larger rooms of the other formats.
        context.chapters || context.trackTagsLater
            ? ope_encoder_ctl(encoder, OPE_SET_COMMENT_PADDING(tagRoomBytes(context.chapters)))
            : OPE_OK,
    };
    if (std::any_of(std::begin(results), std::end(results), [](int result) { return result != OPE_OK; }))
        throw WriterError(QStringLiteral("Can not initialize Opus encoder"));
}

OpusWriter::~OpusWriter()
{
    finishQuietly();
}

int OpusWriter::writePage(void* writer, const unsigned char* page, opus_int32 size)
{
    auto* self = static_cast<OpusWriter*>(writer);
    if (self->m_pageWriteError != 0 || size < 0)
        return 1;
    const std::uint64_t start = self->m_file.position();
    self->m_pageWriteError = self->m_file.write(page, static_cast<std::size_t>(size));
    if (self->m_pageWriteError != 0)
        return 1;
    self->m_lastPage.set(start, static_cast<std::size_t>(size));
    return 0;
}

int OpusWriter::closeStream(void* writer)
{
    // The writer closes the file itself, after it may have ended the stream on a whole page.
    static_cast<void>(writer);
    return 0;
}

int OpusWriter::write(const void* data, int byteCount)
{
    const int frames = byteCount > 0 ? byteCount / m_blockAlign : 0;
    if (m_writeFailed || frames == 0)
        return 0;
    const std::uint64_t start = m_file.position();
    const int result = ope_encoder_write(m_encoder.get(), static_cast<const opus_int16*>(data), frames);
    if (m_pageWriteError != 0) {
        m_writeFailed = true;
        throw WriterError(
            QStringLiteral("Failed to write data to file: %1").arg(systemReason(m_pageWriteError)), m_pageWriteError);
    }
    if (result != OPE_OK)
        m_encoderError.report();
    return static_cast<int>(m_file.position() - start);
}

void OpusWriter::finishFile()
{
    // Draining encodes what libopusenc still holds and ends the stream; a recording without
    // audio gets an end page too. After a failed write the file ends on its last whole page,
    // which then becomes the end of the stream, as it does when the drain cannot complete.
    int writeError = 0;
    bool ended = false;
    if (!m_writeFailed) {
        const int result = ope_encoder_drain(m_encoder.get());
        writeError = m_pageWriteError;
        ended = result == OPE_OK;
        if (!ended && writeError == 0)
            m_encoderError.report();
    }
    if (!ended)
        m_lastPage.markEndOfStream(m_file);
    else {
        // Into the padding libopusenc leaves after the comments; without the tags the recording
        // is whole all the same.
        m_chaptersStored = writeCommentsAndChapters(m_chapters, m_rate,
            m_laterTrackTags ? trackCommentReplacements(*m_laterTrackTags) : std::vector<TagField>(),
            m_replayGain ? opusGainFields(*m_replayGain) : std::vector<TagField>(),
            [this](
                const std::vector<TagField>& fields) { return writeOggComments(m_file, "OpusTags", false, fields); });
    }
    const int closeError = m_file.close();
    if (const int error = firstFailure({writeError, closeError}))
        throw WriterError(QStringLiteral("Failed to write data to file: %1").arg(systemReason(error)), error);
}

int OpusWriter::moveTo(const QString& path)
{
    const int error = m_file.moveTo(path);
    if (error == 0)
        m_fileName = path;
    return error;
}

} // namespace aurevant
