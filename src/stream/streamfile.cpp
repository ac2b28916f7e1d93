/*
 * Puts a station's audio into one file and keeps that file's tags and name in step with the title.
 * create() claims a free name and writes the start of the file, writeFrame() appends to it,
 * retag() writes over the start and renames, and finish() closes. The MP3 tag is built with
 * kTagRoomBytes both at creation and later, so that a new one covers the old one and leaves the
 * audio behind it alone.
 */
#include "stream/streamfile.h"

#include "stream/oggheaders.h"
#include "writers/tagroom.h"
#include "writers/tracktagfields.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <vector>

namespace aurevant {

namespace {

constexpr int kMaxBaseNameLength = 180;
constexpr int kMaxNumberedNames = 1000;

QString numberedPath(const QString& folder, const QString& baseName, const QString& extension, int number)
{
    const QString name = number == 1 ? baseName : QStringLiteral("%1 (%2)").arg(baseName).arg(number);
    return QDir(folder).filePath(name + QLatin1Char('.') + extension);
}

} // namespace

QString streamFileBaseName(const TrackTags& tags, const QString& fallbackName)
{
    QString name = tags.artist.isEmpty() ? tags.title : tags.artist + QLatin1String(" - ") + tags.title;
    if (tags.title.isEmpty())
        name = fallbackName;
    // Applied to the fallback too, as station names can hold slashes: "A/B - Song" becomes "A_B -
    // Song" instead of naming a folder. Control characters turn into underscores before the
    // trimming, so a trailing line break stays as "_".
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    name = name.trimmed();
    // A leading dot would hide the file on Unix. A name of dots alone ends up empty here and
    // becomes "Stream" below.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.size() > kMaxBaseNameLength)
        name.truncate(kMaxBaseNameLength);
    return name.isEmpty() ? QStringLiteral("Stream") : name;
}

std::unique_ptr<StreamFile> StreamFile::create(const QString& folder, const QString& fallbackName, StreamFormat format,
    const TrackTags& tags, const OggHeaders* headers, int& error)
{
    std::unique_ptr<StreamFile> file(new StreamFile);
    file->m_folder = folder;
    file->m_format = format;
    const QString baseName = streamFileBaseName(tags, fallbackName);
    // Starting on EEXIST lets the loop run its first turn; after that only a taken name leads to
    // the next number, while success or another error ends it.
    error = EEXIST;
    for (int number = 1; number <= kMaxNumberedNames && error == EEXIST; ++number) {
        file->m_path = numberedPath(folder, baseName, extensionFor(format), number);
        error = file->m_file.create(file->m_path, false);
    }
    if (error != 0)
        return nullptr;

    if (isOgg(format)) {
        if (headers == nullptr || !headers->complete()) {
            error = EINVAL;
        } else {
            file->m_commentMagic = headers->commentMagic();
            file->m_commentFramingBit = headers->commentFramingBit();
            const QByteArray pages = headers->filePages(tags, file->m_nextSequence);
            error = file->m_file.write(pages.constData(), static_cast<std::size_t>(pages.size()));
        }
    } else if (format == StreamFormat::Mp3) {
        const std::vector<std::uint8_t> tag = id3Tag(kTagRoomBytes, id3TrackFrames(tags));
        error = tag.empty() ? EINVAL : file->m_file.write(tag.data(), tag.size());
    }
    // The file was made by this call, so removing it takes nothing that was there before and
    // leaves no file with half a start.
    if (error != 0) {
        file->m_file.close();
        QFile::remove(file->m_path);
        return nullptr;
    }
    return file;
}

int StreamFile::writeFrame(std::span<const std::uint8_t> frame)
{
    if (!isOgg(m_format)) {
        const int error = m_file.write(frame.data(), frame.size());
        m_frames += error == 0;
        return error;
    }
    // The frame is read-only and the page needs this file's own sequence number, so a copy is
    // changed.
    std::vector<std::uint8_t> page(frame.begin(), frame.end());
    resequencePage(page, m_nextSequence);
    const std::uint64_t offset = m_file.position();
    const int error = m_file.write(page.data(), page.size());
    // The number moves on only after a successful write, which keeps the pages in the file counted
    // without a gap. finish() needs the place of the last page to mark it.
    if (error == 0) {
        ++m_nextSequence;
        ++m_frames;
        m_lastPage.set(offset, page.size());
    }
    return error;
}

int StreamFile::writeTags(const TrackTags& tags)
{
    if (isOgg(m_format))
        return writeOggComments(m_file, m_commentMagic, m_commentFramingBit, trackCommentReplacements(tags));
    if (m_format == StreamFormat::Mp3) {
        const std::vector<std::uint8_t> tag = id3Tag(kTagRoomBytes, id3TrackFrames(tags));
        return tag.empty() ? EINVAL : m_file.writeAt(0, tag.data(), tag.size());
    }
    return 0;
}

// The tags go first, so a failed write leaves the name as it was. AAC has no tags to write and is
// only renamed.
int StreamFile::retag(const TrackTags& tags, const QString& fallbackName)
{
    const int error = writeTags(tags);
    if (error != 0)
        return error;
    const QString baseName = streamFileBaseName(tags, fallbackName);
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        const QString path = numberedPath(m_folder, baseName, extensionFor(m_format), number);
        // Reaching the file's own name means every lower number is taken: "Song (2).mp3" stays as
        // it is while another "Song.mp3" exists.
        if (path == m_path)
            return 0;
        // RENAME_NOREPLACE makes the check and the rename one step, so no file that appears in
        // between is overwritten. The open descriptor follows the file, and writing goes on under
        // the new name.
        if (::renameat2(AT_FDCWD, QFile::encodeName(m_path).constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                RENAME_NOREPLACE) == 0) {
            m_path = path;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int StreamFile::finish()
{
    if (!m_file.isOpen())
        return 0;
    // Without a frame written there is no last page to mark.
    if (isOgg(m_format) && m_frames > 0)
        m_lastPage.markEndOfStream(m_file);
    return m_file.close();
}

} // namespace aurevant
