#include "writers/chapters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>

namespace aurevant {

namespace {

constexpr int kCueFramesPerSecond = 75;

QString cueTime(std::int64_t frame, std::uint32_t rate)
{
    const std::int64_t cueFrames = rate ? frame * kCueFramesPerSecond / rate : 0;
    const std::int64_t seconds = cueFrames / kCueFramesPerSecond;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(cueFrames % kCueFramesPerSecond, 2, 10, QLatin1Char('0'));
}

// A cue sheet's strings are quoted and have no escape: a quote inside becomes an apostrophe.
QString quoted(QString text)
{
    text.replace(QLatin1Char('"'), QLatin1Char('\''));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString fileType(const QString& audioPath)
{
    const QString suffix = QFileInfo(audioPath).suffix().toLower();
    if (suffix == QLatin1String("wav"))
        return QStringLiteral("WAVE");
    if (suffix == QLatin1String("mp3"))
        return QStringLiteral("MP3");
    return QStringLiteral("WAVE"); // what players accept for any file they decode
}

} // namespace

QString cueSheetPath(const QString& audioPath)
{
    const QFileInfo info(audioPath);
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + QStringLiteral(".cue"));
}

int saveCueSheet(const QString& audioPath, const ChapterList& chapters, std::uint32_t rate)
{
    QString text = QStringLiteral("FILE %1 %2\r\n").arg(quoted(QFileInfo(audioPath).fileName()), fileType(audioPath));
    int track = 0;
    for (const Chapter& chapter : chapters) {
        text += QStringLiteral("  TRACK %1 AUDIO\r\n").arg(++track, 2, 10, QLatin1Char('0'));
        if (!chapter.title.isEmpty())
            text += QStringLiteral("    TITLE %1\r\n").arg(quoted(chapter.title));
        text += QStringLiteral("    INDEX 01 %1\r\n").arg(cueTime(chapter.startFrame, rate));
    }
    QSaveFile file(cueSheetPath(audioPath));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return errno ? errno : EIO;
    return 0;
}

ChapterList readCueSheet(const QString& cuePath, std::uint32_t rate)
{
    QFile file(cuePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression kTitle(QStringLiteral(R"(^\s*TITLE\s+"([^"]*)\")"));
    static const QRegularExpression kIndex(QStringLiteral(R"(^\s*INDEX\s+01\s+(\d+):(\d+):(\d+))"));
    static const QRegularExpression kTrack(QStringLiteral(R"(^\s*TRACK\s+\d+)"));
    ChapterList chapters;
    QString title;
    bool inTrack = false;
    int files = 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("FILE ")) && ++files > 1)
            break;
        if (kTrack.match(line).hasMatch()) {
            inTrack = true;
            title.clear();
        } else if (const auto match = kTitle.match(line); match.hasMatch() && inTrack) {
            title = match.captured(1);
        } else if (const auto index = kIndex.match(line); index.hasMatch() && inTrack) {
            const std::int64_t cueFrames =
                (index.captured(1).toLongLong() * 60 + index.captured(2).toLongLong()) * kCueFramesPerSecond +
                index.captured(3).toLongLong();
            chapters.push_back({cueFrames * rate / kCueFramesPerSecond, title});
        }
    }
    return chapters;
}

} // namespace aurevant
