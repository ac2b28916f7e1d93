/*
 * Turns the bytes of a station's connection into files, split by title. Data runs from
 * dataArrived() through the demux, which hands audio to audioArrived() and titles to
 * metadataArrived(); the splitter then gives whole frames to frameArrived(), which opens, changes
 * and fills the file. A title waits in m_pendingTitle until the frames reach its offset. m_running
 * guards the callbacks, since a failure deep inside a feed stops the take while its callers are
 * still on the stack.
 */
#include "stream/streamtake.h"

#include "base/systemreason.h"
#include "stream/framesplitter.h"
#include "stream/icydemux.h"
#include "stream/icytitle.h"
#include "stream/streamconnection.h"
#include "stream/streamfile.h"

#include <QDateTime>

namespace aurevant {

namespace {

// Bytes passed over without a single frame before the stream is taken for something else.
constexpr std::uint64_t kMaxBytesWithoutFrame = 256 * 1024;

} // namespace

StreamTake::StreamTake(StreamSettings settings, QObject* parent) : QObject(parent), m_settings(std::move(settings))
{ }

StreamTake::~StreamTake()
{
    if (m_connection)
        m_connection->close();
    finishFile();
}

void StreamTake::start()
{
    if (m_running)
        return;
    m_running = true;
    m_connection = std::make_unique<StreamConnection>(m_settings.url, m_settings.trustedCertificates);
    // Connected before open(), so that no signal of the connection is missed.
    connect(m_connection.get(), &StreamConnection::opened, this, &StreamTake::connectionOpened);
    connect(m_connection.get(), &StreamConnection::received, this, &StreamTake::dataArrived);
    connect(m_connection.get(), &StreamConnection::lost, this, &StreamTake::stationLost);
    connect(m_connection.get(), &StreamConnection::back, this, &StreamTake::stationBack);
    connect(m_connection.get(), &StreamConnection::refused, this, &StreamTake::fail);
    m_connection->open();
}

void StreamTake::stop()
{
    if (!m_running)
        return;
    // Cleared before finishFile(), which reports an error through fail() only while the take runs.
    // A file that ends badly during a stop therefore brings no `failed`, just `fileFinished` and
    // `stopped`.
    m_running = false;
    m_connection->close();
    finishFile();
    emit stopped();
}

void StreamTake::fail(const QString& text)
{
    if (!m_running)
        return;
    // Cleared first so that an error in finishFile() does not lead back here and emit `failed` and
    // `stopped` twice.
    m_running = false;
    m_connection->close();
    finishFile();
    emit failed(text);
    emit stopped();
}

QString StreamTake::fallbackName() const
{
    const QString station = m_stationName.isEmpty() ? m_settings.url.host() : m_stationName;
    return station + QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
}

// Runs for each connection, also after a loss. The open file is left alone: MP3 or AAC in the same
// format goes on in it, while Ogg starts a new one when its header pages arrive.
void StreamTake::connectionOpened(const QByteArray& contentType, qint64 metaInterval, const QString& stationName)
{
    if (!stationName.isEmpty())
        m_stationName = stationName;
    m_contentTypeFormat = formatFromContentType(contentType);
    m_demux = std::make_unique<IcyDemux>(
        static_cast<std::size_t>(metaInterval),
        [this](const char* data, std::size_t size) { audioArrived(data, size); },
        [this](QByteArrayView block, std::uint64_t offset) { metadataArrived(block, offset); });
    // A new connection starts anywhere in a frame: find the frames again. Its offsets start anew.
    m_splitter.reset();
    // A waiting title is dropped because its offset counts from the old connection. If the station
    // sends it again it still differs from m_title and is taken up then.
    m_pendingTitle.reset();
}

void StreamTake::dataArrived(const QByteArray& data)
{
    const std::uint64_t before = m_file ? m_file->bytes() : 0;
    m_demux->feed(data.constData(), static_cast<std::size_t>(data.size()));
    // The file may have been finished, or replaced by the next one, during the feed, so it is
    // looked at afresh.
    if (m_file && m_file->bytes() != before)
        emit fileGrew(static_cast<qint64>(m_file->bytes()));
}

void StreamTake::audioArrived(const char* data, std::size_t size)
{
    if (!m_running)
        return;
    if (!m_splitter) {
        const StreamFormat format = confirmedFormat(
            m_contentTypeFormat, formatFromFirstBytes(QByteArrayView(data, static_cast<qsizetype>(size))));
        if (format == StreamFormat::Unknown) {
            fail(tr("The station sends audio in a form that cannot be recorded as sent."));
            return;
        }
        // For example, a station recorded as OggOpus that comes back as "application/ogg" reads as
        // OggVorbis here. That counts as the same family, so m_format stays OggOpus until the
        // headers settle it.
        const bool sameFamily = isOgg(format) == isOgg(m_format);
        // A station back in another format goes on in a file of that one.
        if (m_format != StreamFormat::Unknown && (!sameFamily || (!isOgg(format) && format != m_format)))
            finishFile();
        // Ogg tells Vorbis from Opus in its headers.
        if (!sameFamily || !isOgg(format))
            m_format = format;
        // For Ogg the signal waits for the complete headers in frameArrived().
        if (!isOgg(m_format))
            emit formatKnown(m_format);
        m_splitter = createFrameSplitter(m_format);
    }
    m_splitter->feed(
        data, size, [this](std::span<const std::uint8_t> frame, std::uint64_t offset) { frameArrived(frame, offset); });
    // Checked after the feed, which may itself have stopped the take. Once a frame is found the
    // limit no longer applies to this splitter, however much is skipped later.
    if (m_running && m_splitter && m_splitter->frameCount() == 0 && m_splitter->skippedBytes() > kMaxBytesWithoutFrame)
        fail(tr("The station's audio cannot be read as %1.").arg(extensionFor(m_format).toUpper()));
}

void StreamTake::metadataArrived(QByteArrayView block, std::uint64_t audioOffset)
{
    const std::optional<QString> title = streamTitle(block);
    // Stations repeat the current title; the comparison is with the waiting one if there is one,
    // so a repeat neither starts a file nor moves the offset.
    if (!title || *title == (m_pendingTitle ? *m_pendingTitle : m_title))
        return;
    if (m_file && !m_fileTitled && !m_pendingTitle) {
        // The first title of the take names the file it has already begun.
        m_title = *title;
        m_fileTitled = true;
        const QString before = m_file->path();
        if (const int error = m_file->retag(tagsFromStreamTitle(m_title), fallbackName()))
            fail(tr("The file %1 cannot be renamed after its title: %2").arg(m_file->path(), systemReason(error)));
        else if (m_file->path() != before)
            emit fileRenamed(m_file->path());
        emit titleChanged(m_title);
        return;
    }
    // The file does not change yet, because frames from before the title can still be on their way
    // through the splitter. With no file open, the title waits in the same way and names the first
    // one.
    m_pendingTitle = *title;
    m_pendingOffset = audioOffset;
}

void StreamTake::frameArrived(std::span<const std::uint8_t> frame, std::uint64_t offset)
{
    if (!m_running)
        return;
    if (isOgg(m_format)) {
        const OggHeaders::PageKind kind = m_oggHeaders.take(frame);
        if (kind == OggHeaders::PageKind::Header) {
            // The stream begins anew (a new connection, the next link of a chain): so does the file.
            finishFile();
            if (m_oggHeaders.complete()) {
                m_format = m_oggHeaders.format();
                emit formatKnown(m_format);
                takeTitleFromComments();
            }
            return;
        }
        if (kind == OggHeaders::PageKind::Skipped)
            return;
    }
    // With a title at offset 16000, a frame at 15900 still goes to the old file and one at 16300
    // is the first of the new. The file ends before m_title changes, and the new one is opened
    // below under the new title.
    if (m_pendingTitle && offset >= m_pendingOffset) {
        finishFile();
        m_title = *m_pendingTitle;
        m_fileTitled = true;
        m_pendingTitle.reset();
        emit titleChanged(m_title);
    }
    if (!m_file && !openFile())
        return;
    if (const int error = m_file->writeFrame(frame))
        fail(tr("The file %1 cannot be written: %2").arg(m_file->path(), systemReason(error)));
}

void StreamTake::takeTitleFromComments()
{
    const TrackTags tags = m_oggHeaders.tags();
    // Without a title in the comments, m_title and a waiting title stay as they are.
    if (tags.title.isEmpty())
        return;
    const QString title = tags.artist.isEmpty() ? tags.title : tags.artist + QLatin1String(" - ") + tags.title;
    if (title == m_title)
        return;
    // A title in the ICY metadata still to come is older than the stream that begins here.
    m_pendingTitle.reset();
    m_title = title;
    emit titleChanged(m_title);
}

bool StreamTake::openFile()
{
    int error = 0;
    m_file = StreamFile::create(
        m_settings.folder, fallbackName(), m_format, tagsFromStreamTitle(m_title), &m_oggHeaders, error);
    if (!m_file) {
        fail(tr("The file for the station cannot be made in %1: %2").arg(m_settings.folder, systemReason(error)));
        return false;
    }
    // A file opened without a title bears the fallback name and may still be renamed, once, by
    // metadataArrived(). This also overrides the true set by frameArrived() when the new title is
    // empty.
    m_fileTitled = !m_title.isEmpty();
    emit fileOpened(m_file->path());
    return true;
}

void StreamTake::finishFile()
{
    if (!m_file)
        return;
    // Taken out of m_file first, so that the finishFile() inside fail() finds nothing to finish
    // again. The local pointer keeps the path and size readable for the signals.
    std::unique_ptr<StreamFile> file = std::move(m_file);
    const int error = file->finish();
    emit fileFinished(file->path(), static_cast<qint64>(file->bytes()));
    if (error != 0 && m_running)
        fail(tr("The file %1 cannot be finished: %2").arg(file->path(), systemReason(error)));
}

} // namespace aurevant
