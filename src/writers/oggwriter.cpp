/*
 * Turns blocks of 16-bit PCM into an Ogg Vorbis file, handing it whole pages in batches. The
 * constructor sets up the encoder, creates the file and writes the three header packets; after
 * that each block goes through analysis, packets and pages into m_pages, which one call then
 * writes out. Finishing drains the encoder, fills the room kept in the comment header and closes
 * the file. A failed write sets a flag that steers the finish, which then ends the stream on the
 * last page known to be written.
 */
#include "writers/oggwriter.h"

#include "writers/tracktagfields.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <bit>
#include <random>

namespace aurevant {

namespace {

// Maps 16-bit samples to the range libvorbis works in: -32768 becomes -1.0, 16384 becomes 0.5 and
// 32767 stays just below 1.0.
constexpr float kSampleScale = 1.0f / 32768.0f;
constexpr int kQualitySteps = 10;
// Enough for the pages of a block of about a second at the highest quality; grows if ever needed.
constexpr std::size_t kPageBufferBytes = 256 * 1024;

} // namespace

static_assert(std::endian::native == std::endian::little, "PCM blocks are little-endian 16-bit samples");

OggWriter::OggWriter(const QString& fileName, const WriterContext& context)
    : AudioWriter(withExtension(fileName, QStringLiteral("ogg"))),
      m_encoderError(context.messages, QStringLiteral("OGG vbEncWrite Error. ")), m_channels(context.format.channels),
      m_blockAlign(context.format.blockAlign), m_rate(context.format.samplesPerSec)
{
    const auto rate = static_cast<long>(context.format.samplesPerSec);
    // The setting's steps 0 to 10 become libvorbis's 0.0 to 1.0: 7 gives 0.7, and 12 is clamped to
    // 10 and gives 1.0.
    const float quality = static_cast<float>(std::clamp(context.oggQuality, 0, kQualitySteps)) / kQualitySteps;

    vorbis_info_init(m_info.get());
    m_info.setLive();
    // Only 16-bit samples pass, so stereo needs a block align of 4. write() relies on this when it
    // divides by m_blockAlign and steps through the samples by channel.
    if (m_channels < 1 || m_blockAlign != 2 * m_channels ||
        vorbis_encode_init_vbr(m_info.get(), m_channels, rate, quality) != 0)
        throw WriterError(
            QStringLiteral("OGG Vorbis encoder does not accept %1 Hz, %2 channels").arg(rate).arg(m_channels));
    vorbis_comment_init(m_comment.get());
    m_comment.setLive();
    for (const auto& [name, value] : trackCommentFields(context.trackTags))
        vorbis_comment_add_tag(m_comment.get(), name.constData(), value.constData());
    if (vorbis_analysis_init(m_dsp.get(), m_info.get()) != 0)
        throw WriterError(QStringLiteral("Can not initialize OGG Vorbis encoder"));
    m_dsp.setLive();
    if (vorbis_block_init(m_dsp.get(), m_block.get()) != 0)
        throw WriterError(QStringLiteral("Can not initialize OGG Vorbis encoder"));
    m_block.setLive();
    // Each logical Ogg stream carries a serial number, and streams joined into one file must
    // differ in it, hence a random one. The mask keeps it within a non-negative int.
    std::random_device entropy;
    if (ogg_stream_init(m_stream.get(), static_cast<int>(entropy() & 0x7fffffff)) != 0)
        throw WriterError(QStringLiteral("Can not initialize OGG Vorbis encoder"));
    m_stream.setLive();

    m_pages.reserve(kPageBufferBytes);

    // Created only once the encoder accepted its settings, so a refused format leaves no new file
    // behind.
    if (const int error = m_file.create(m_fileName, context.replaceExisting))
        throw WriterError(
            QStringLiteral("Can not create output file: %1 (%2)").arg(m_fileName, systemReason(error)), error);

    ogg_packet identification;
    ogg_packet comments;
    ogg_packet codebooks;
    vorbis_analysis_headerout(m_dsp.get(), m_comment.get(), &identification, &comments, &codebooks);
    // The decoder that measures the peak needs the three headers, in this order, before its first
    // audio packet. It gets the comment packet before the padding is added.
    if (context.loudnessTags) {
        m_decodedPeak.emplace(m_channels);
        m_decodedPeak->add(identification);
        m_decodedPeak->add(comments);
        m_decodedPeak->add(codebooks);
    }
    // Zeros after the comment header's framing bit keep the room for the tags; readers stop at the bit.
    std::vector<unsigned char> paddedComments;
    // The packet points into paddedComments from here on, so the vector has to live until
    // ogg_stream_packetin has copied the bytes.
    if (context.loudnessTags || context.chapters || context.trackTagsLater) {
        paddedComments.assign(comments.packet, comments.packet + comments.bytes);
        paddedComments.resize(paddedComments.size() + static_cast<std::size_t>(tagRoomBytes(context.chapters)), 0);
        comments.packet = paddedComments.data();
        comments.bytes = static_cast<long>(paddedComments.size());
        m_tagRoom = true;
    }
    ogg_stream_packetin(m_stream.get(), &identification);
    ogg_stream_packetin(m_stream.get(), &comments);
    ogg_stream_packetin(m_stream.get(), &codebooks);
    // The audio starts on a page of its own, as the Ogg Vorbis specification asks.
    ogg_page page;
    while (ogg_stream_flush(m_stream.get(), &page) != 0)
        addPage(page);
    if (const int error = writePages())
        throw WriterError(QStringLiteral("Can not create output file: %1 (%2)").arg(m_fileName, systemReason(error)));
}

// Finished here, because the base class destructor runs when the encoder and file members are
// already gone.
OggWriter::~OggWriter()
{
    finishQuietly();
}

void OggWriter::finishFile()
{
    // After a failed write the file ends on its last whole page, and pages after a gap would
    // only make readers stumble; a recording without audio has no audio page to end on. Either
    // way the page last written becomes the end of the stream.
    int writeError = 0;
    if (m_writeFailed || m_framesWritten == 0) {
        m_lastPage.markEndOfStream(m_file);
    } else {
        // A count of zero tells libvorbis that the input has ended. It then releases the blocks it
        // held back and marks the last packet as the end of the stream, so the flag needs no
        // patching when the write succeeds.
        vorbis_analysis_wrote(m_dsp.get(), 0);
        collectPages(true);
        writeError = writePages();
        if (writeError != 0)
            m_lastPage.markEndOfStream(m_file);
    }
    if (m_tagRoom && !m_writeFailed && writeError == 0) {
        // Without the tags the recording is whole all the same.
        const std::vector<TagField> loudness =
            m_replayGain ? replayGainFields(withDecodedPeak(*m_replayGain)) : std::vector<TagField>();
        const std::vector<TagField> track =
            m_laterTrackTags ? trackCommentReplacements(*m_laterTrackTags) : std::vector<TagField>();
        m_chaptersStored =
            writeCommentsAndChapters(m_chapters, m_rate, track, loudness, [this](const std::vector<TagField>& fields) {
                return writeOggComments(m_file, "\x03vorbis", true, fields);
            });
    }
    // Closed before anything is thrown, so that a failed last write does not leave the file open.
    const int closeError = m_file.close();
    if (const int error = firstFailure({writeError, closeError}))
        throw WriterError(QStringLiteral("Failed to write data to file: %1").arg(systemReason(error)), error);
}

// Returns the bytes of the pages written by this call, not the bytes consumed: 0 while a page is
// still filling up.
int OggWriter::write(const void* data, int byteCount)
{
    const auto* samples = static_cast<const std::int16_t*>(data);
    const int frames = byteCount > 0 ? byteCount / m_blockAlign : 0;
    if (frames > 0) {
        // libvorbis lends one float array per channel, so the interleaved samples are pulled
        // apart. In stereo, frame 2 of channel 1 comes from samples[5].
        float** channels = vorbis_analysis_buffer(m_dsp.get(), frames);
        for (int c = 0; c < m_channels; ++c) {
            float* out = channels[c];
            const std::int16_t* in = samples + c;
            for (int i = 0; i < frames; ++i)
                out[i] = static_cast<float>(in[i * m_channels]) * kSampleScale;
        }
        if (vorbis_analysis_wrote(m_dsp.get(), frames) != 0)
            m_encoderError.report();
        m_framesWritten += static_cast<std::uint64_t>(frames);
    }
    if (collectPages(false) != 0)
        m_encoderError.report();

    if (m_writeFailed)
        return 0;
    // Taken now because writePages() empties the buffer.
    const int bytes = static_cast<int>(m_pages.size());
    if (const int error = writePages()) {
        m_writeFailed = true;
        throw WriterError(QStringLiteral("Failed to write data to file: %1").arg(systemReason(error)), error);
    }
    return bytes;
}

// Drains all blocks that are ready and appends the finished pages to m_pages. An error gives -1
// but does not stop the loop, so later blocks are still encoded.
int OggWriter::collectPages(bool endOfStream)
{
    int result = 0;
    ogg_packet packet;
    while (vorbis_analysis_blockout(m_dsp.get(), m_block.get()) == 1) {
        if (vorbis_analysis(m_block.get(), nullptr) != 0 || vorbis_bitrate_addblock(m_block.get()) != 0) {
            result = -1;
            continue;
        }
        while (vorbis_bitrate_flushpacket(m_dsp.get(), &packet) == 1) {
            if (m_decodedPeak)
                m_decodedPeak->add(packet);
            if (ogg_stream_packetin(m_stream.get(), &packet) != 0)
                result = -1;
        }
    }
    ogg_page page;
    // Yields only pages libogg considers full; the remaining packets wait in m_stream for a later
    // call, or for the flush below at the end of the stream.
    while (ogg_stream_pageout(m_stream.get(), &page) != 0)
        addPage(page);
    if (endOfStream) {
        while (ogg_stream_flush(m_stream.get(), &page) != 0)
            addPage(page);
    }
    return result;
}

void OggWriter::addPage(const ogg_page& page)
{
    // Overwritten by each page, so it ends up as the start of the batch's last one: after pages of
    // 4000 and 3000 bytes it is 4000.
    m_lastPageInBatch = m_pages.size();
    m_pages.insert(m_pages.end(), page.header, page.header + page.header_len);
    m_pages.insert(m_pages.end(), page.body, page.body + page.body_len);
}

int OggWriter::writePages()
{
    // Without this return an empty batch would be paired with the m_lastPageInBatch of an earlier
    // one, and the unsigned size below would wrap around.
    if (m_pages.empty())
        return 0;
    const std::uint64_t start = m_file.position();
    const int error = m_file.write(m_pages.data(), m_pages.size());
    // With the batch above written at 10000, the last page is at 14000 and 3000 bytes long. On
    // failure the page of the previous good batch stays recorded.
    if (error == 0)
        m_lastPage.set(start + m_lastPageInBatch, m_pages.size() - m_lastPageInBatch);
    m_pages.clear();
    return error;
}

ReplayGain OggWriter::withDecodedPeak(ReplayGain gain) const
{
    // Lossy coding can push the decoded signal above the input's peak, so the higher value wins:
    // 0.98 measured and 1.02 decoded gives 1.02.
    if (m_decodedPeak)
        gain.trackPeak = std::max(gain.trackPeak, m_decodedPeak->peak());
    return gain;
}

int OggWriter::moveTo(const QString& path)
{
    const int error = m_file.moveTo(path);
    if (error == 0)
        m_fileName = path;
    return error;
}

} // namespace aurevant
