#include "recording/takewriter.h"

#include "loudness/loudnessmeter.h"
#include "naming/autonames.h"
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

QString TakeWriter::open(int codec, QString path, const WriterContext& context)
{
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
    path = m_writer->fileName();
    m_laterTrackTags.reset();
    m_bytesPerSecond = context.format.avgBytesPerSec;
    m_bytesPerFrame = context.format.blockAlign;
    m_bytesSinceRemovalCheck = 0;
    m_loudness = context.loudnessTags && codec != kCodecWav
        ? std::make_unique<LoudnessMeter>(context.format.samplesPerSec, context.format.channels)
        : nullptr;
    return path;
}

int TakeWriter::write(const std::uint8_t* data, int size)
{
    const int written = m_writer->write(data, size);
    if (m_loudness)
        m_loudness->add(reinterpret_cast<const std::int16_t*>(data), size / m_bytesPerFrame);
    m_bytesSinceRemovalCheck += size;
    return written;
}

bool TakeWriter::removedWithFolder()
{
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
    return rescue;
}

std::optional<QString> TakeWriter::close()
{
    if (!m_writer)
        return std::nullopt;
    const std::unique_ptr<AudioWriter> writer = std::move(m_writer);
    if (const std::unique_ptr<LoudnessMeter> loudness = std::move(m_loudness)) {
        if (const std::optional<Loudness> measured = loudness->result())
            writer->setReplayGain({replayGainDb(*measured), measured->truePeak});
    }
    const ChapterList chapters = std::exchange(m_chapters, {});
    if (!chapters.empty())
        writer->setChapters(chapters);
    if (const std::optional<TrackTags> tags = std::exchange(m_laterTrackTags, std::nullopt))
        writer->setTrackTags(*tags);
    try {
        writer->finish();
    } catch (const WriterError& error) {
        return error.message();
    }
    if (!chapters.empty() && writer->chaptersStored())
        QFile::remove(cueSheetPath(writer->fileName()));
    return std::nullopt;
}

void TakeWriter::discard()
{
    m_writer.reset();
    m_laterTrackTags.reset();
    m_loudness.reset();
}

} // namespace aurevant
