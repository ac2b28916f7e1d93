/*
 * Writes one take through an AudioWriter made by a replaceable factory and, on request, each side
 * of a stereo mix through a writer of its own. open() creates the files and resets the per-file
 * state, write() feeds the same block to the writers and to their loudness meters, and close()
 * hands over gain, chapters and tags before it finishes each file. discard() lets go of the
 * writers without finishing them. Since write(), removedWithFolder() and rescueInto() use the
 * current writer unchecked, they need a successful open() before them.
 */
#include "recording/takewriter.h"

#include "audio/waveformat.h"
#include "loudness/loudnessmeter.h"
#include "naming/autonames.h"
#include "writers/chapters.h"
#include "writers/codectable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace aurevant {

namespace {

// How often a file that appeared between choosing its name and creating it gets another name.
constexpr int kMaxCreateAttempts = 10;
// How often the file is checked for having been removed with its folder, in seconds of audio.
constexpr int kRemovalCheckSeconds = 4;

} // namespace

TakeWriter::TakeWriter() : m_createWriter(&createWriter)
{ }

TakeWriter::~TakeWriter() = default;

// The order, output then input, is the side index used in write() and rescueInto(). Only the last
// suffix counts as the extension: "a.b.mp3" gives base "a.b" and ".mp3", and a name without a
// suffix gets no trailing dot.
QStringList TakeWriter::trackPathsFor(const QString& path)
{
    const QFileInfo info(path);
    const QString base = info.dir().filePath(info.completeBaseName());
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return {base + outputTrackSuffix() + extension, base + inputTrackSuffix() + extension};
}

QString TakeWriter::open(int codec, QString path, const WriterContext& context, bool withTracks)
{
    m_tracks.clear();
    m_trackPaths.clear();
    // Only a name that already exists is worth another try, and not when the caller wants existing
    // files replaced. The tenth failure goes to the caller, as does any other error at once.
    for (int attempt = 1;; ++attempt) {
        try {
            m_writer = m_createWriter(codec, path, context);
            break;
        } catch (const WriterError& error) {
            if (error.code() != EEXIST || context.replaceExisting || attempt >= kMaxCreateAttempts)
                throw;
            path = unusedFileName(path);
        }
    }
    if (!m_writer)
        throw WriterError(QStringLiteral("No writer for this format."));
    // The caller must go on with the returned path, as it can differ from the one it passed in.
    path = m_writer->fileName();
    m_laterTrackTags.reset();
    m_bytesPerSecond = context.format.avgBytesPerSec;
    m_bytesPerFrame = context.format.blockAlign;
    m_bytesSinceRemovalCheck = 0;
    m_loudness = context.loudnessTags && codec != kCodecWav
        ? std::make_unique<LoudnessMeter>(context.format.samplesPerSec, context.format.channels)
        : nullptr;
    m_rate = context.format.samplesPerSec;
    m_codec = codec;
    // For anything but two channels the request for tracks is ignored, without an error.
    if (withTracks && context.format.channels == 2) {
        try {
            openTracks(codec, context);
        } catch (const WriterError&) {
            // The name has to be read before discard() releases the writer that knows it. A take
            // whose sides cannot be created leaves no main file behind either.
            const QString created = m_writer->fileName();
            discard();
            QFile::remove(created);
            throw;
        }
    }
    return path;
}

// Named after the take's file as it was created; a name another program took meanwhile moves on,
// as the take's own does.
void TakeWriter::openTracks(int codec, const WriterContext& context)
{
    const WriterContext& trackContext = context;
    const QStringList paths = trackPathsFor(m_writer->fileName());
    for (QString path : paths) {
        Track track;
        for (int attempt = 1;; ++attempt) {
            try {
                track.writer = m_createWriter(codec, path, trackContext);
                break;
            } catch (const WriterError& error) {
                if (error.code() != EEXIST || trackContext.replaceExisting || attempt >= kMaxCreateAttempts) {
                    // m_trackPaths holds only sides finished in earlier rounds of the loop, so a
                    // failure at the second side removes the first one's file.
                    for (const QString& made : std::as_const(m_trackPaths))
                        QFile::remove(made);
                    m_tracks.clear();
                    m_trackPaths.clear();
                    throw;
                }
                path = unusedFileName(path);
            }
        }
        if (!track.writer)
            throw WriterError(QStringLiteral("No writer for this format."));
        if (m_loudness)
            track.loudness = std::make_unique<LoudnessMeter>(context.format.samplesPerSec, context.format.channels);
        m_trackPaths.push_back(track.writer->fileName());
        m_tracks.push_back(std::move(track));
    }
    // Counted in 16-bit samples, so half the byte limit holds exactly one largest block; write()
    // must not be given more than kMaxPcmBlockBytes.
    m_trackBlock.assign(static_cast<std::size_t>(kMaxPcmBlockBytes / 2), 0);
}

// Returns what the main writer reports; the results of the sides are not part of it. `size` is in
// bytes of the mix, and `tracks` holds twice as many.
int TakeWriter::write(const std::uint8_t* data, int size, const std::uint8_t* tracks)
{
    const int written = m_writer->write(data, size);
    if (m_loudness)
        m_loudness->add(reinterpret_cast<const std::int16_t*>(data), size / m_bytesPerFrame);
    m_bytesSinceRemovalCheck += size;
    const int frames = size / m_bytesPerFrame;
    const auto* samples = reinterpret_cast<const std::int16_t*>(tracks);
    for (std::size_t side = 0; side < m_tracks.size(); ++side) {
        Track& track = m_tracks[side];
        std::int16_t* block = m_trackBlock.data();
        for (int i = 0; i < frames; ++i) {
            // A frame of tracks is four samples, two for each side: frame 5 of side 1 is read from
            // samples 22 and 23. Without tracks the side gets silence of the same length, which
            // keeps it in step with the mix.
            block[2 * i] = samples ? samples[4 * i + 2 * side] : std::int16_t{0};
            block[2 * i + 1] = samples ? samples[4 * i + 2 * side + 1] : std::int16_t{0};
        }
        track.writer->write(reinterpret_cast<const std::uint8_t*>(block), size);
        if (track.loudness)
            track.loudness->add(block, frames);
    }
    return written;
}

bool TakeWriter::removedWithFolder()
{
    // The count advances with audio written, not with time, so nothing is checked while no audio
    // arrives. At 192000 bytes per second a check is due every 768000 bytes.
    if (m_bytesSinceRemovalCheck < kRemovalCheckSeconds * m_bytesPerSecond)
        return false;
    m_bytesSinceRemovalCheck = 0;
    return m_writer->fileRemoved();
}

// The open file lives on, unnamed, until it is closed: what it holds can still be saved.
TakeWriter::Rescue TakeWriter::rescueInto(const QString& folder)
{
    Rescue rescue;
    rescue.removedPath = m_writer->fileName();
    rescue.newPath = unusedFileName(QDir(folder).filePath(QFileInfo(rescue.removedPath).fileName()));
    rescue.error = m_writer->moveTo(rescue.newPath);
    if (rescue.error == 0 && !m_tracks.empty()) {
        // The sides follow under the names of the moved file; one that cannot stays where it was.
        const QStringList paths = trackPathsFor(rescue.newPath);
        for (std::size_t side = 0; side < m_tracks.size(); ++side) {
            const QString path = unusedFileName(paths[static_cast<int>(side)]);
            // The path changes only once the move succeeded, so the list keeps naming the place
            // where the side's file was left.
            if (m_tracks[side].writer->moveTo(path) == 0)
                m_trackPaths[static_cast<int>(side)] = path;
        }
    }
    return rescue;
}

// Everything is handed over before writer.finish(). A WriterError from finishing comes back as its
// message, which lets close() go on with the remaining files. Without a loudness result no gain is
// set.
std::optional<QString> TakeWriter::finish(AudioWriter& writer, LoudnessMeter* loudness, const ChapterList& chapters)
{
    if (loudness) {
        if (const std::optional<Loudness> measured = loudness->result())
            writer.setReplayGain({replayGainDb(*measured), measured->truePeak});
    }
    if (!chapters.empty())
        writer.setChapters(chapters);
    if (m_laterTrackTags)
        writer.setTrackTags(*m_laterTrackTags);
    try {
        writer.finish();
    } catch (const WriterError& error) {
        return error.message();
    }
    return std::nullopt;
}

// Taking the writer out first makes a second call return at once without an error. The sides are
// finished even when the main file failed, and the first failure is the one reported.
std::optional<QString> TakeWriter::close()
{
    if (!m_writer)
        return std::nullopt;
    const std::unique_ptr<AudioWriter> writer = std::move(m_writer);
    const std::unique_ptr<LoudnessMeter> loudness = std::move(m_loudness);
    const ChapterList chapters = std::exchange(m_chapters, {});
    std::optional<QString> failure = finish(*writer, loudness.get(), chapters);
    // The cue sheet goes only when the finished file holds the chapters itself; after a failure it
    // stays as their copy.
    if (!failure && !chapters.empty() && writer->chaptersStored())
        QFile::remove(cueSheetPath(writer->fileName()));
    // The sides keep their chapters as the take's file does: in the file, or in a cue sheet beside it.
    for (Track& track : m_tracks) {
        const std::optional<QString> trackFailure = finish(*track.writer, track.loudness.get(), chapters);
        if (!failure)
            failure = trackFailure;
        if (!trackFailure && !chapters.empty() && !track.writer->chaptersStored())
            saveCueSheet(track.writer->fileName(), chapters, m_rate);
    }
    m_tracks.clear();
    // Reset only here because finish() applies these tags to the main file and to both sides.
    m_laterTrackTags.reset();
    return failure;
}

void TakeWriter::discard()
{
    m_writer.reset();
    m_tracks.clear();
    m_laterTrackTags.reset();
    m_loudness.reset();
}

} // namespace aurevant
