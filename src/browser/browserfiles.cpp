/*
 * Does the recordings browser's work on files: it lists a folder, reads one entry per recording,
 * formats the values to show, checks a new name, copies a file and prepares the call of a sound
 * editor. Listing decides by name and file attributes alone, while readEntry opens the file for
 * its tag and length, so it is the slower step. What counts as a recording, its format label and
 * whether a typed name needs an extension all rest on codecOfFile. The functions share no state;
 * the copy reports failure as a text, and an empty text means success.
 */
#include "browser/browserfiles.h"

#include "browser/audiotag.h"
#include "writers/codectable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace aurevant {

namespace {

// -1 for a name without one of the output formats' extensions.
int codecOfFile(const QString& name)
{
    // Only the part after the last dot counts, in any case: "Take.WAV" matches "wav",
    // "take.mp3.txt" matches nothing.
    const QString suffix = QFileInfo(name).suffix().toLower();
    for (int codec = 0; codec < kCodecCount; ++codec) {
        if (suffix == codecInfo(codec).extension)
            return codec;
    }
    return -1;
}

bool hasAudioExtension(const QString& name)
{
    return codecOfFile(name) >= 0;
}

quint32 littleEndian32(const char* bytes)
{
    // Read as unsigned, since a plain char of 0x80 or more could be negative and would fill the
    // upper bits. The bytes 44 AC 00 00 give 0xAC44, which is 44100.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return quint32{b[0]} | quint32{b[1]} << 8 | quint32{b[2]} << 16 | quint32{b[3]} << 24;
}

// The whole seconds of audio a WAV file holds: its data chunk as far as the file goes. A header
// that claims more (a take cut short, a copy that stopped) would make TagLib give its claim, or
// nothing at all. Empty when the file is not a RIFF WAVE with a format before its data.
std::optional<int> heldWavSeconds(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The RIFF size in bytes 4 to 7 is left unchecked, because a file cut short may state a wrong
    // one.
    const QByteArray head = file.read(12);
    if (head.size() != 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    quint32 bytesPerSecond = 0;
    // A chunk's header, then its body padded to an even length.
    for (qint64 at = 12; at + 8 <= file.size();) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray chunk = file.read(8);
        if (chunk.size() != 8)
            return std::nullopt;
        const quint32 size = littleEndian32(chunk.constData() + 4);
        const qint64 body = at + 8;
        if (chunk.startsWith("fmt ")) {
            // The byte rate stands at offset 8, after the format tag, the channels (2 bytes each)
            // and the sample rate (4 bytes).
            const QByteArray format = file.read(12);
            if (format.size() != 12)
                return std::nullopt;
            bytesPerSecond = littleEndian32(format.constData() + 8);
        } else if (chunk.startsWith("data")) {
            // Covers a data chunk before any format as well as a stated rate of 0, either of which
            // would divide by zero below.
            if (bytesPerSecond == 0)
                return std::nullopt;
            // At 176,400 bytes per second, a header claiming 1,764,000 bytes with only 882,000
            // present gives 5 seconds, not 10.
            const qint64 held = std::min<qint64>(size, file.size() - body);
            return static_cast<int>(held / bytesPerSecond);
        }
        // A chunk of 5 bytes takes 8 + 5 + 1 in the file. The sum is 64-bit, so a size near 4 GiB
        // cannot wrap, and each round moves on by at least 8 bytes, so the loop ends.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace

bool isListedRecording(const QFileInfo& file)
{
    // Leaving out hidden files also keeps the dot-named temporary of copyThroughTemporary out of
    // the list while a copy runs.
    return file.isFile() && !file.isHidden() && file.size() > 0 && hasAudioExtension(file.fileName());
}

std::vector<QFileInfo> listRecordings(const QString& folder)
{
    std::vector<QFileInfo> result;
    // QDir takes an empty path as the current directory, whose files would be listed instead.
    if (folder.isEmpty())
        return result;
    const QDir dir(folder);
    if (!dir.exists())
        return result;
    // The order is whatever the file system gives; nothing here sorts it.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        if (isListedRecording(file))
            result.push_back(file);
    }
    return result;
}

RecordingEntry readEntry(const QFileInfo& file)
{
    RecordingEntry entry;
    entry.file = file.fileName();
    entry.bytes = file.size();
    entry.modified = file.lastModified();
    const AudioTag tag = readTag(file.filePath());
    entry.title = safeTagText(tag.title, kMaxEntryText);
    entry.artist = safeTagText(tag.artist, kMaxEntryText);
    entry.duration = tag.length;
    // For WAV the length counted from the data replaces the tag reader's, which stays only when
    // the chunks cannot be followed.
    if (codecOfFile(file.fileName()) == kCodecWav) {
        if (const std::optional<int> held = heldWavSeconds(file.filePath()))
            entry.duration = *held;
    }
    entry.loudness = tag.loudness;
    return entry;
}

QString formatDuration(int seconds)
{
    // A negative length shows as 0:00:00. 3725 seconds become "1:02:05"; the hours are not padded.
    seconds = std::max(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString formatFileSize(qint64 bytes)
{
    return QLocale().formattedDataSize(std::max<qint64>(0, bytes), 1, QLocale::DataSizeSIFormat);
}

QString formatOfFile(const QString& name)
{
    const int codec = codecOfFile(name);
    return codec < 0 ? QString() : codecInfo(codec).formatLabel;
}

// Checks without renaming. The result holds either the name to use, with an empty message, or an
// empty name and the message to show.
RenameCheck checkRename(const QString& folder, const QString& oldName, const QString& typed)
{
    QString name = typed.trimmed();
    if (name.isEmpty())
        return {QString(), QCoreApplication::translate("BrowserFiles", "The file name cannot be empty.")};
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return {QString(), QCoreApplication::translate("BrowserFiles", "A file name cannot contain \"/\".")};
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {QString(), QCoreApplication::translate("BrowserFiles", "\"%1\" cannot be a file name.").arg(name)};
    // For "old.mp3", the typed "take.v2" becomes "take.v2.mp3", as "v2" is no audio extension,
    // while "take.ogg" stays as typed.
    if (!hasAudioExtension(name)) {
        const QString suffix = QFileInfo(oldName).suffix();
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
    }
    // Measured after the extension is added and in encoded bytes, which is what the file system
    // limits.
    if (QFile::encodeName(name).size() > 255)
        return {
            QString(), QCoreApplication::translate("BrowserFiles", "The file name is too long: at most 255 bytes.")};
    // Has to come before the search for an existing file, which would find the recording itself.
    if (name == oldName)
        return {name, QString()};
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to see that
    // the name is taken.
    const QFileInfo target(QDir(folder).filePath(name));
    // A name that differs from the old one only in case is another file here, so it too must be free.
    if (target.exists() || target.isSymLink())
        return {
            QString(), QCoreApplication::translate("BrowserFiles", "A file named \"%1\" already exists.").arg(name)};
    return {name, QString()};
}

QString copyThroughTemporary(const QString& source, const QString& target, const std::atomic<bool>* cancelled)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    const QFileInfo targetInfo(target);
    // The temporary lies in the target's folder because rename works only within one file system.
    // Until the rename, every early return destroys this object, which removes the partial copy
    // and leaves an existing target as it was.
    QTemporaryFile out(targetInfo.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(targetInfo.fileName())));
    if (!out.open())
        return out.errorString();
    char buffer[1 << 16];
    for (;;) {
        // Looked at once per block of 64 KiB; a null pointer means the copy cannot be cancelled.
        if (cancelled && *cancelled)
            return QCoreApplication::translate("BrowserFiles", "The copy was cancelled.");
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0)
            return in.errorString();
        if (got == 0)
            break;
        if (out.write(buffer, got) != got)
            return out.errorString();
    }
    // Moves Qt's own buffer to the system first, as fsync covers only what has arrived there.
    if (!out.flush())
        return out.errorString();
    // On disk before it takes the name: a crash after the rename must not leave an empty file.
    if (::fsync(out.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // A QTemporaryFile is created for its owner alone; the copy gets the source's permissions
    // instead.
    out.setPermissions(in.permissions());
    out.close();
    // POSIX rename replaces an existing target in one step; Qt's would refuse it.
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // Only now is the copy complete, so any failure up to the rename still cleans up.
    out.setAutoRemove(false);
    return QString();
}

bool isSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo first(a);
    const QFileInfo second(b);
    // The canonical path resolves symbolic links. It is empty for a missing file, so without the
    // exists() test two different missing files would count as the same.
    return first == second || (first.exists() && first.canonicalFilePath() == second.canonicalFilePath());
}

QStringList editorCommandLine(const QString& command, const QString& file)
{
    // Split before the file name goes in, so a path with spaces stays one argument: "edit
    // --open=%f" gives "edit" and "--open=/a/my take.wav".
    QStringList words = QProcess::splitCommand(command);
    bool placed = false;
    for (QString& word : words) {
        if (word.contains(QLatin1String("%f"))) {
            word.replace(QLatin1String("%f"), file);
            placed = true;
        }
    }
    // Without a placeholder the file becomes the last argument. An empty command stays an empty
    // list, with no program to start.
    if (!words.isEmpty() && !placed)
        words << file;
    return words;
}

QString findSoundEditor(const QString& folder)
{
    if (folder.isEmpty())
        return QString();
    // The order is the preference: the first one that is an executable file wins.
    for (const char* name : {"trimlet", "lumetra"}) {
        const QFileInfo program(QDir(folder).filePath(QLatin1String(name)));
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    return QString();
}

// Empty when the setting is missing, which findSoundEditor answers with an empty path.
QString soundEditorFolder()
{
    return QSettings(QStringLiteral("Velmora"), QStringLiteral("Lumetra"))
        .value(QStringLiteral("Settings/path"))
        .toString();
}

// One axis alone has to reach the threshold; the two distances are not added up.
bool isDragDistance(const QPoint& from, const QPoint& to)
{
    return std::abs(to.x() - from.x()) >= kDragThreshold || std::abs(to.y() - from.y()) >= kDragThreshold;
}

} // namespace aurevant
