/*
 * Makes the files for the browser tests and reads their tags back without TagLib. tagsByTool
 * chooses the reader by extension: the output of a command-line program goes through
 * keyValueLines, while riffInfo walks the chunks of a WAV itself and hands an ID3 chunk to the
 * same reader as an MP3. Names come out in upper case, and ID3 frames and INFO items are
 * translated to the common ones, so tests can compare formats.
 */
#include "browser/browsertestsupport.h"

#include "writers/audiowriter.h"
#include "writers/codectable.h"
#include "writers/writertestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace aurevant {

void makeRecording(const QString& path, int codec, double seconds)
{
    constexpr std::uint32_t kRate = 44100;
    std::unique_ptr<AudioWriter> writer = createWriter(codec, path, contextFor(kRate));
    feed(*writer, stereoTone(kRate, seconds, 440.0, 660.0, 0.3), kRate);
    // Has to run before returning, as callers open the path at once.
    writer->finish();
}

// An existing file is cut to the new length. ASSERT_TRUE ends only this function, not the calling
// test.
void makeFile(const QString& path, int bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

namespace {

// With names given, only the keys found there are kept, under their translated name. Without, each
// key passes.
QMap<QString, QString> keyValueLines(const QString& output, const QMap<QString, QString>& names = {})
{
    QMap<QString, QString> result;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign and lines that begin with one, as neither has a name.
        if (equals <= 0)
            continue;
        QString key = line.left(equals).trimmed().toUpper();
        if (!names.isEmpty()) {
            if (!names.contains(key))
                continue;
            key = names.value(key);
        }
        // mid3v2 also shows what an ID3v1 tag holds, cut to its 28 or 30 characters: the longer counts.
        const QString value = line.mid(equals + 1).trimmed();
        // Of equally long values the first stays. An empty value is never stored, since an unknown
        // key also reads as empty.
        if (value.size() > result.value(key).size())
            result.insert(key, value);
    }
    return result;
}

// The caller must make sure that four bytes are left. The top byte is widened first, because
// shifting an int by 24 could reach the sign bit.
quint32 le32(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<quint32>(p[3]) << 24);
}

QMap<QString, QString> id3Frames(const QString& path)
{
    // ID3v2.4 keeps the date in TDRC, 2.3 the year in TYER; both become DATE.
    static const QMap<QString, QString> kFrames = {{"TIT2", "TITLE"}, {"TPE1", "ARTIST"}, {"TALB", "ALBUM"},
        {"TRCK", "TRACKNUMBER"}, {"TDRC", "DATE"}, {"TYER", "DATE"}, {"TCON", "GENRE"}, {"COMM", "COMMENT"},
        {"TCOP", "COPYRIGHT"}};
    QMap<QString, QString> tags =
        keyValueLines(runTool(QStringLiteral("mid3v2"), {QStringLiteral("-l"), path}).output, kFrames);
    // mid3v2 shows a comment as COMM=description=language=text.
    if (tags.contains(QStringLiteral("COMMENT")))
        tags[QStringLiteral("COMMENT")] = tags.value(QStringLiteral("COMMENT")).section(QLatin1Char('='), 2);
    return tags;
}

// The INFO chunk's items, and the ID3 chunk's frames through mid3v2 (given the chunk as a file of its own).
QMap<QString, QString> riffInfo(const QString& path)
{
    static const QMap<QString, QString> kNames = {{"INAM", "TITLE"}, {"IART", "ARTIST"}, {"IPRD", "ALBUM"},
        {"IPRT", "TRACKNUMBER"}, {"ICRD", "DATE"}, {"IGNR", "GENRE"}, {"ICMT", "COMMENT"}, {"ICOP", "COPYRIGHT"}};
    QMap<QString, QString> result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = file.readAll();
    // Starts after the 12 bytes of RIFF, size and WAVE, and goes on while a whole chunk header is
    // left.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = le32(bytes, at + 4);
        if (id.toLower() == "id3 ") {
            QTemporaryFile id3(QDir::tempPath() + QStringLiteral("/chunk-XXXXXX.id3"));
            if (id3.open()) {
                id3.write(bytes.mid(at + 8, size));
                // mid3v2 opens the file by name while it is still open here, so the bytes must be
                // written out first.
                id3.flush();
                const QMap<QString, QString> frames = id3Frames(id3.fileName());
                for (auto frame = frames.begin(); frame != frames.end(); ++frame)
                    result.insert(frame.key(), frame.value());
            }
        }
        if (id == "LIST" && bytes.mid(at + 8, 4) == "INFO") {
            for (qsizetype item = at + 12; item + 8 <= at + 8 + size;) {
                const QString itemId = QString::fromLatin1(bytes.mid(item, 4));
                const quint32 itemSize = le32(bytes, item + 4);
                QByteArray value = bytes.mid(item + 8, itemSize);
                // INFO texts end in a zero byte, which is not part of the value.
                while (value.endsWith('\0'))
                    value.chop(1);
                if (kNames.contains(itemId))
                    result.insert(kNames.value(itemId), QString::fromUtf8(value));
                // Items start at even offsets and the pad byte is not counted in the size: 5 bytes
                // of text take 8 + 5 + 1 = 14.
                item += 8 + itemSize + (itemSize & 1);
            }
        }
        at += 8 + size + (size & 1);
    }
    return result;
}

} // namespace

QMap<QString, QString> tagsByTool(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("flac"))
        return keyValueLines(runTool(QStringLiteral("metaflac"), {QStringLiteral("--export-tags-to=-"), path}).output);
    if (suffix == QLatin1String("ogg"))
        return keyValueLines(runTool(QStringLiteral("vorbiscomment"), {QStringLiteral("-l"), path}).output);
    if (suffix == QLatin1String("opus"))
        return keyValueLines(runTool(QStringLiteral("opusinfo"), {path}).output);
    if (suffix == QLatin1String("mp3"))
        return id3Frames(path);
    // Any other extension is read as RIFF.
    return riffInfo(path);
}

} // namespace aurevant
