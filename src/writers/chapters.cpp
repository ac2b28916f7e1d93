#include "writers/chapters.h"

#include "writers/outputfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace aurevant {

namespace {

constexpr std::int64_t kCdFramesPerSecond = 75;
constexpr int kTemporaryNameTries = 100;

// The chapter's start in frames of a CD (1/75 s), to the nearest.
std::int64_t cdFrames(std::int64_t audioFrame, std::uint32_t rate)
{
    const auto r = static_cast<std::int64_t>(rate);
    return (std::max<std::int64_t>(audioFrame, 0) * kCdFramesPerSecond + r / 2) / r;
}

QByteArray cueTime(std::int64_t frames)
{
    const std::int64_t seconds = frames / kCdFramesPerSecond;
    return QByteArray::number(seconds / 60).rightJustified(2, '0') + ':' +
        QByteArray::number(seconds % 60).rightJustified(2, '0') + ':' +
        QByteArray::number(frames % kCdFramesPerSecond).rightJustified(2, '0');
}

// A cue sheet has no escapes: a double quote would end the text early and a line break the
// command, so they become a typographic quote and a space.
QByteArray quoted(const QString& text)
{
    QString safe = text;
    safe.replace(QLatin1Char('"'), QChar(0x201D));
    for (QChar& c : safe) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return '"' + safe.toUtf8() + '"';
}

// The type word of the FILE command. Players take WAVE for any file they decode themselves.
QByteArray fileType(const QString& audioPath)
{
    const QString suffix = QFileInfo(audioPath).suffix().toLower();
    if (suffix == QLatin1String("mp3"))
        return "MP3";
    if (suffix == QLatin1String("aif") || suffix == QLatin1String("aiff"))
        return "AIFF";
    return "WAVE";
}

QByteArray sheetText(const QString& audioPath, const ChapterList& chapters, std::uint32_t rate)
{
    QByteArray text = "FILE " + quoted(QFileInfo(audioPath).fileName()) + ' ' + fileType(audioPath) + "\r\n";
    int track = 0;
    for (const Chapter& chapter : chapters) {
        text += "  TRACK " + QByteArray::number(++track).rightJustified(2, '0') + " AUDIO\r\n";
        if (!chapter.title.isEmpty())
            text += "    TITLE " + quoted(chapter.title) + "\r\n";
        text += "    INDEX 01 " + cueTime(cdFrames(chapter.startFrame, rate)) + "\r\n";
    }
    return text;
}

int writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += written;
    }
    return 0;
}

// A file of a new name beside `path`, created exclusively so that no other file is touched, and
// with the permissions a new file of the user gets. The descriptor, or -1 with errno set.
int createTemporaryBeside(const QString& path, QByteArray& temporaryName)
{
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const QByteArray stem = QFile::encodeName(path) + ".tmp-";
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        temporaryName = stem + QByteArray::number(static_cast<qulonglong>(::getpid())) + '-' +
            QByteArray::number(counter++) + '-' + QByteArray::number(entropy() & 0xFFFFFF, 16);
        const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The words of a cue sheet line: plain words, or the text between double quotes.
QStringList lineWords(const QString& line)
{
    QStringList words;
    qsizetype at = 0;
    while (at < line.size()) {
        if (line.at(at).isSpace()) {
            ++at;
            continue;
        }
        if (line.at(at) == QLatin1Char('"')) {
            const qsizetype end = line.indexOf(QLatin1Char('"'), at + 1);
            words.append(line.mid(at + 1, end < 0 ? -1 : end - at - 1));
            at = end < 0 ? line.size() : end + 1;
            continue;
        }
        qsizetype end = at;
        while (end < line.size() && !line.at(end).isSpace())
            ++end;
        words.append(line.mid(at, end - at));
        at = end;
    }
    return words;
}

// MM:SS:FF in frames of a CD, or -1.
std::int64_t parseCueTime(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    bool ok[3] = {};
    const qlonglong minutes = parts[0].toLongLong(&ok[0]);
    const qlonglong seconds = parts[1].toLongLong(&ok[1]);
    const qlonglong frames = parts[2].toLongLong(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || minutes < 0 || seconds < 0 || seconds >= 60 || frames < 0 ||
        frames >= kCdFramesPerSecond)
        return -1;
    return (minutes * 60 + seconds) * kCdFramesPerSecond + frames;
}

// Sheets from elsewhere are often in a Windows code page; a sheet that is not UTF-8 is read as Latin-1.
QString decodeSheet(const QByteArray& bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    return utf8.hasError() ? QString::fromLatin1(body) : text;
}

} // namespace

QString cueSheetPath(const QString& audioPath)
{
    return withExtension(audioPath, QStringLiteral("cue"));
}

int saveCueSheet(const QString& audioPath, const ChapterList& chapters, std::uint32_t rate)
{
    if (rate == 0)
        return EINVAL;
    const QString path = cueSheetPath(audioPath);
    QByteArray temporaryName;
    const int fd = createTemporaryBeside(path, temporaryName);
    if (fd < 0)
        return errno;
    int error = writeAll(fd, sheetText(audioPath, chapters, rate));
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporaryName.constData());
        return error;
    }
    // The new name itself reaches the disk with the folder.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        static_cast<void>(::fsync(folder));
        ::close(folder);
    }
    return 0;
}

ChapterList readCueSheet(const QString& cuePath, std::uint32_t rate)
{
    QFile file(cuePath);
    if (rate == 0 || !file.open(QIODevice::ReadOnly))
        return {};
    const QString text = decodeSheet(file.readAll());

    ChapterList chapters;
    int files = 0;
    bool inTrack = false;
    Chapter track;
    bool trackHasStart = false;
    const auto endTrack = [&] {
        if (inTrack && trackHasStart)
            chapters.push_back(track);
        inTrack = false;
        trackHasStart = false;
        track = Chapter();
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QStringList words = lineWords(line);
        if (words.isEmpty())
            continue;
        const QString command = words[0].toUpper();
        if (command == QLatin1String("FILE")) {
            endTrack();
            // Only the tracks of the audio file the sheet names first.
            if (++files > 1)
                break;
        } else if (command == QLatin1String("TRACK")) {
            endTrack();
            inTrack = files == 1;
        } else if (inTrack && command == QLatin1String("TITLE") && words.size() >= 2) {
            track.title = words[1];
        } else if (inTrack && command == QLatin1String("INDEX") && words.size() >= 3 && words[1].toInt() == 1) {
            const std::int64_t at = parseCueTime(words[2]);
            if (at >= 0) {
                const auto r = static_cast<std::int64_t>(rate);
                track.startFrame = (at * r + kCdFramesPerSecond / 2) / kCdFramesPerSecond;
                trackHasStart = true;
            }
        }
    }
    endTrack();
    std::stable_sort(chapters.begin(), chapters.end(),
        [](const Chapter& a, const Chapter& b) { return a.startFrame < b.startFrame; });
    return chapters;
}

} // namespace aurevant
