/*
 * Collects the chapter marks of a recording as start times in milliseconds with displayable
 * titles. readChapters asks chaptersInFile, which opens the file with TagLib and hands its tag to
 * the reader for that format. A file that yields no chapters is looked up in its cue sheet
 * instead, and either result is sorted by start. Times written as text pass through
 * parseChapterTime, whose -1 makes the Vorbis reader drop the item.
 */
#include "browser/filechapters.h"

#include "browser/audiotag.h"
#include "browser/browserfiles.h"
#include "writers/chapters.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <map>

#include <taglib/chapterframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/xiphcomment.h>

namespace aurevant {

namespace {

// readCueSheet counts in frames of this rate: at 1000 a frame is a millisecond.
constexpr std::uint32_t kMillisecondsPerSecond = 1000;

// Refuses empty text and the digits of other scripts. The limit `most` also keeps the number
// conversions that follow from overflowing.
bool asciiDigits(const QString& text, qsizetype most)
{
    return !text.isEmpty() && text.size() <= most &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString titleText(const TagLib::String& text)
{
    return safeTagText(QString::fromStdWString(text.toWString()), kMaxEntryText);
}

FileChapterList id3Chapters(TagLib::ID3v2::Tag* tag)
{
    FileChapterList chapters;
    if (!tag)
        return chapters;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("CHAP")) {
        const auto* chapter = dynamic_cast<TagLib::ID3v2::ChapterFrame*>(frame);
        // frameList gives base class pointers, so a frame that was not built as a chapter frame is
        // skipped.
        if (!chapter)
            continue;
        // CHAP frames count their start in milliseconds already.
        FileChapter read{chapter->startTime(), QString()};
        const TagLib::ID3v2::FrameList titles = chapter->embeddedFrameList("TIT2");
        if (!titles.isEmpty())
            read.title = titleText(titles.front()->toString());
        chapters.push_back(read);
    }
    return chapters;
}

// CHAPTERnnn holds the start and CHAPTERnnnNAME the title; the numbers need not begin at 1 (some
// programs count from 0) nor follow each other.
FileChapterList vorbisChapters(const TagLib::Ogg::XiphComment* comment)
{
    FileChapterList chapters;
    if (!comment)
        return chapters;
    struct Item {
        // -1 marks a number for which no valid start was found.
        std::int64_t startMs = -1;
        QString title;
    };
    // Joins time and title, which are separate fields met in either order. CHAPTER1 and CHAPTER001
    // share the entry 1.
    std::map<qulonglong, Item> items;
    const QLatin1String prefix("CHAPTER");
    const QLatin1String nameSuffix("NAME");
    for (const auto& [key, values] : comment->fieldListMap()) {
        if (values.isEmpty())
            continue;
        QString name = QString::fromStdWString(key.toWString()).toUpper();
        if (!name.startsWith(prefix))
            continue;
        name.remove(0, prefix.size());
        // "CHAPTER002NAME" leaves "002" here; a key such as "CHAPTER002URL" keeps its letters and
        // fails the digit test.
        const bool isTitle = name.endsWith(nameSuffix);
        if (isTitle)
            name.chop(nameSuffix.size());
        if (!asciiDigits(name, 9))
            continue;
        const qulonglong number = name.toULongLong();
        if (isTitle)
            items[number].title = titleText(values.front());
        else
            items[number].startMs = parseChapterTime(QString::fromStdWString(values.front().toWString()));
    }
    for (const auto& [number, item] : items) {
        // A title without a usable time is dropped; a time without a title stays.
        if (item.startMs >= 0)
            chapters.push_back({item.startMs, item.title});
    }
    return chapters;
}

FileChapterList chaptersInFile(const QString& path)
{
    // FileRef picks the file's type by its extension; a file it does not know stays null.
    TagLib::FileRef ref(QFile::encodeName(path).constData(), false);
    if (ref.isNull() || !ref.file()->isValid())
        return {};
    TagLib::File* file = ref.file();
    // The false asks TagLib not to create a missing tag, so the readers may get null.
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(file))
        return id3Chapters(mp3->ID3v2Tag(false));
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file))
        return vorbisChapters(flac->xiphComment(false));
    // Ogg Vorbis and Opus; WAV has no comment of this kind and so no chapters of its own.
    return vorbisChapters(dynamic_cast<const TagLib::Ogg::XiphComment*>(file->tag()));
}

} // namespace

std::int64_t parseChapterTime(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    const QString seconds = parts[2].section(QLatin1Char('.'), 0, 0);
    const QString fraction = parts[2].section(QLatin1Char('.'), 1);
    // "00:01:05." is refused, as is a second dot.
    if (parts[2].count(QLatin1Char('.')) > 1 || (parts[2].contains(QLatin1Char('.')) && fraction.isEmpty()))
        return -1;
    // Six digits of hours stay far inside 64 bits even as milliseconds.
    if (!asciiDigits(parts[0], 6) || !asciiDigits(parts[1], 2) || !asciiDigits(seconds, 2) ||
        (!fraction.isEmpty() && !asciiDigits(fraction, 9)))
        return -1;
    const std::int64_t hours = parts[0].toLongLong();
    const std::int64_t minutes = parts[1].toLongLong();
    const std::int64_t wholeSeconds = seconds.toLongLong();
    if (minutes >= 60 || wholeSeconds >= 60)
        return -1;
    // Milliseconds from the first three digits of the fraction, however many it has.
    const std::int64_t milliseconds = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, u'0').toLongLong();
    // "01:02:03.5" has the fraction "500" by now: 3,723 s and 500 ms make 3,723,500.
    return ((hours * 60 + minutes) * 60 + wholeSeconds) * 1000 + milliseconds;
}

FileChapterList readChapters(const QString& path)
{
    FileChapterList chapters = chaptersInFile(path);
    // The two sources are never mixed: one chapter in the file is enough to ignore the cue sheet.
    if (chapters.empty()) {
        for (const Chapter& chapter : readCueSheet(cueSheetPath(path), kMillisecondsPerSecond))
            chapters.push_back({chapter.startFrame, safeTagText(chapter.title, kMaxEntryText)});
    }
    // Stable, so chapters with the same start keep the order they were read in.
    std::stable_sort(chapters.begin(), chapters.end(),
        [](const FileChapter& a, const FileChapter& b) { return a.startMs < b.startMs; });
    return chapters;
}

} // namespace aurevant
