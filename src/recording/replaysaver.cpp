/*
 * Turns a stretch of kept audio, FLAC in memory, into a finished file of the requested codec. A
 * save is queued on a pool thread, which opens a writer and runs the decoder over the clip; the
 * decoder pulls its bytes through one callback and pushes PCM through another straight into that
 * writer. Errors met inside the callbacks are stored and reported once decoding has ended, and the
 * result goes to the caller's function on the pool thread.
 */
#include "recording/replaysaver.h"

#include "base/chandle.h"
#include "recording/takewriter.h"
#include "writers/codectable.h"
#include "writers/outputfile.h"

#include <FLAC/stream_decoder.h>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace aurevant {

namespace {

// Decodes a clip from memory and hands its audio, the skipped frames left out, to the take's
// writer in blocks.
class ClipDecoder {
public:
    ClipDecoder(const ReplayClip& clip, TakeWriter& writer) : m_clip(clip), m_writer(writer)
    {
        m_toSkip = clip.skipFrames;
        m_toWrite = clip.frames;
    }

    // The writer's reason when a write failed, else the decoder's when the stream was damaged.
    std::optional<QString> run()
    {
        const CHandle<FLAC__StreamDecoder, FLAC__stream_decoder_delete> decoder(FLAC__stream_decoder_new());
        if (!decoder ||
            FLAC__stream_decoder_init_stream(decoder.get(), &ClipDecoder::read, nullptr, nullptr, nullptr, nullptr,
                &ClipDecoder::decoded, nullptr, &ClipDecoder::failed, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return QStringLiteral("Can not initialize FLAC decoder");
        const bool finished = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
        FLAC__stream_decoder_finish(decoder.get());
        // Asked first: a failed write aborts the decoder, so `finished` is false as well and the
        // real reason would be lost behind the decoding error.
        if (m_writeError)
            return m_writeError;
        // The decoder may resynchronise after a damaged frame and still reach the end, so
        // `finished` alone does not prove the audio whole.
        if (!finished || m_damaged)
            return QStringLiteral("The kept audio could not be decoded");
        return std::nullopt;
    }

private:
    static FLAC__StreamDecoderReadStatus read(
        const FLAC__StreamDecoder*, FLAC__byte buffer[], std::size_t* bytes, void* user)
    {
        auto* self = static_cast<ClipDecoder*>(user);
        const std::size_t left = self->m_clip.flac.size() - self->m_read;
        *bytes = std::min(*bytes, left);
        if (*bytes == 0)
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        std::memcpy(buffer, self->m_clip.flac.data() + self->m_read, *bytes);
        self->m_read += *bytes;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderWriteStatus decoded(
        const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const channels[], void* user)
    {
        return static_cast<ClipDecoder*>(user)->write(frame, channels);
    }

    static void failed(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user)
    {
        static_cast<ClipDecoder*>(user)->m_damaged = true;
    }

    FLAC__StreamDecoderWriteStatus write(const FLAC__Frame* frame, const FLAC__int32* const channels[])
    {
        const auto channelCount = static_cast<int>(frame->header.channels);
        // With 5000 frames to skip and blocks of 4096, the first block is skipped whole (count 0),
        // the second starts at 904 and gives up to 3192 frames. Once m_toWrite is 0, later blocks
        // are decoded but dropped.
        std::int64_t first = std::min<std::int64_t>(m_toSkip, frame->header.blocksize);
        m_toSkip -= first;
        const std::int64_t count = std::min<std::int64_t>(frame->header.blocksize - first, m_toWrite);
        if (count <= 0)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        // The decoder gives one array per channel, the writer takes them interleaved: in stereo,
        // frame 2 of the right channel lands at index 5. The samples fit 16 bits because the
        // replay buffer keeps 16-bit audio.
        m_block.resize(static_cast<std::size_t>(count * channelCount));
        for (std::int64_t i = 0; i < count; ++i) {
            for (int c = 0; c < channelCount; ++c)
                m_block[static_cast<std::size_t>(i * channelCount + c)] =
                    static_cast<std::int16_t>(channels[c][first + i]);
        }
        m_toWrite -= count;
        // The caller is the decoder's C code, which an exception must not cross, so the reason is
        // kept for run() and the decoder is told to abort.
        try {
            m_writer.write(reinterpret_cast<const std::uint8_t*>(m_block.data()),
                static_cast<int>(m_block.size() * sizeof(std::int16_t)));
        } catch (const WriterError& error) {
            m_writeError = error.message();
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    const ReplayClip& m_clip;
    TakeWriter& m_writer;
    std::size_t m_read = 0;
    std::int64_t m_toSkip = 0;
    std::int64_t m_toWrite = 0;
    std::vector<std::int16_t> m_block;
    std::optional<QString> m_writeError;
    bool m_damaged = false;
};

} // namespace

ReplaySaved writeReplay(const ReplayRequest& request)
{
    ReplaySaved result;
    result.rate = static_cast<int>(request.clip.format.samplesPerSec);
    result.frames = request.clip.frames;
    result.path = request.path;
    if (request.clip.frames == 0) {
        result.error = QStringLiteral("Nothing has been kept yet");
        return result;
    }
    // A save is whole or nothing: what could not be written (an empty file on a full disk, the
    // start of the audio) goes, and the answer gives the reason.
    TakeWriter writer;
    writer.setFactory([](int codec, const QString& path, const WriterContext& context) {
        const QString file = withExtension(path, codecInfo(codec).extension);
        // Looked up before the writer is created, since afterwards an old file and a new one look
        // alike. exists() follows links and is false for a dangling one, hence the second test.
        const bool existed = QFileInfo::exists(file) || QFileInfo(file).isSymLink();
        try {
            return createWriter(codec, path, context);
        } catch (const WriterError& error) {
            // Created, then the writer could not write its start.
            if (!existed && error.code() != EEXIST)
                QFile::remove(file);
            throw;
        }
    });
    try {
        // From here on the path is the one the writer really opened, which is also the one removed
        // on failure.
        result.path = writer.open(request.codec, request.path, request.context);
    } catch (const WriterError& error) {
        result.error = error.message();
        return result;
    }
    std::optional<QString> failure = ClipDecoder(request.clip, writer).run();
    // Closing can fail too, so its reason counts like one from decoding.
    if (failure)
        writer.discard();
    else
        failure = writer.close();
    if (failure)
        QFile::remove(result.path);
    result.saved = !failure;
    result.error = failure.value_or(QString());
    return result;
}

ReplaySaver::ReplaySaver()
{
    // One thread, so saves run one after another in the order asked.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("replay saver"));
}

ReplaySaver::~ReplaySaver()
{
    // A save under way or queued still finishes and calls its `done` before the saver goes.
    m_pool.waitForDone();
}

void ReplaySaver::save(ReplayRequest request, Done done)
{
    // The task owns the clip, so the replay buffer can go on overwriting its audio meanwhile.
    m_pool.start([request = std::move(request), done = std::move(done)] { done(writeReplay(request)); });
}

} // namespace aurevant
