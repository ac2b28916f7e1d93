/*
 * Runs the recordings browser's file helpers mostly against real files in temporary folders, which
 * vanish with each test. Many tests walk a table of cases and attach the input to the failure
 * message, so a new rule is usually one more row. The helpers report refusals and errors as text,
 * where an empty string means success. The tests check whether such text is there, not its
 * wording.
 */
#include "browser/browserfiles.h"
#include "browser/browsertestsupport.h"
#include "writers/codectable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

TEST(FolderListing, ListsNonEmptyAudioFilesOfAnyCase)
{
    QTemporaryDir dir;
    makeFile(dir.filePath(QStringLiteral("a.MP3")), 100);
    makeFile(dir.filePath(QStringLiteral("b.wav")), 100);
    makeFile(dir.filePath(QStringLiteral("c.txt")), 100);
    makeFile(dir.filePath(QStringLiteral("d.ogg")), 0);
    makeFile(dir.filePath(QStringLiteral("e.Opus")), 100);
    makeFile(dir.filePath(QStringLiteral(".hidden.flac")), 100);
    QDir(dir.path()).mkdir(QStringLiteral("folder.flac"));
    QStringList names;
    for (const QFileInfo& file : listRecordings(dir.path()))
        names << file.fileName();
    // Sorting keeps the order of the listing out of the check.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.MP3"), QStringLiteral("b.wav"), QStringLiteral("e.Opus")}));
}

// QDir takes an empty path as the current directory. The test therefore moves into a folder that
// does hold a recording, which would turn up if the empty path were passed on unchecked.
TEST(FolderListing, NoFolderListsNothingNotTheCurrentDirectory)
{
    QTemporaryDir dir;
    makeFile(dir.filePath(QStringLiteral("a.wav")), 100);
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_TRUE(listRecordings(QString()).empty());
    EXPECT_TRUE(listRecordings(dir.filePath(QStringLiteral("missing"))).empty());
    // The old directory comes back before the temporary one is deleted, or later tests would run
    // in a folder that no longer exists. The checks above use EXPECT, so a failure still reaches
    // this line.
    QDir::setCurrent(before);
}

TEST(FolderListing, AnEntryHasTheTagAndPlayingTime)
{
    QTemporaryDir dir;
    // A WAV states its length as a byte count in the header, while an Opus stream gives it through
    // the position in its last page, so both ways of storing a length are covered.
    for (const int codec : {kCodecWav, kCodecOpus}) {
        const QString name = QStringLiteral("take.") + codecInfo(codec).extension;
        const QString path = dir.filePath(name);
        makeRecording(path, codec, 3.0);
        const RecordingEntry entry = readEntry(QFileInfo(path));
        EXPECT_EQ(entry.file, name);
        EXPECT_EQ(entry.duration, 3) << name.toStdString();
        EXPECT_TRUE(entry.title.isEmpty());
        EXPECT_EQ(entry.modified, QFileInfo(path).lastModified());
        EXPECT_EQ(entry.bytes, QFileInfo(path).size());
    }
}

// A take cut short (a crash, a full disk, a copy that stopped) can keep a header that claims more
// audio than follows it, and a file can hold holes that read as silence; the browser gives what
// the file holds.
TEST(FolderListing, AWavIsAsLongAsWhatItHoldsWhateverItsHeaderClaims)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.wav"));
    makeRecording(path, kCodecWav, 3.0);
    const qint64 held = QFileInfo(path).size();
    // 44100 frames a second of 4 bytes each, 176400 bytes. With the 44-byte header, the ten-second
    // case is a file of 1764044 bytes.
    constexpr qint64 kBytesPerSecond = 44100 * 4;
    struct Case {
        const char* what;
        // 0 stands for the largest claim, not for an empty recording.
        quint32 claimedSeconds;
        qint64 fileBytes; // the file cut or stretched (sparse) to this size
        int duration;
    };
    const Case cases[] = {
        {"as written", 3, held, 3},
        {"claims a minute", 60, held, 3},
        {"claims the most a header can", 0, held, 3},
        {"claims a minute, holds ten seconds with a hole", 60, 44 + 10 * kBytesPerSecond, 10},
        {"claims a minute, holds one second", 60, 44 + kBytesPerSecond, 1},
    };
    for (const Case& c : cases) {
        // Every case starts from a new file, since the one before may have been cut or stretched.
        QFile::remove(path);
        makeRecording(path, kCodecWav, 3.0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The table's sizes rely on each new file being as long as the first.
        ASSERT_EQ(file.size(), held);
        // The RIFF size written below is 36 more than the data size, so 0xFFFFFFFF - 36 is the
        // largest claim that does not overflow 32 bits.
        const quint32 dataBytes =
            c.claimedSeconds ? static_cast<quint32>(c.claimedSeconds * kBytesPerSecond) : 0xFFFFFFFFu - 36;
        // WAV sizes are stored lowest byte first: a minute is 10584000 bytes, 0x00A17FC0, written
        // as C0 7F A1 00.
        const auto little = [](quint32 value) {
            QByteArray bytes(4, '\0');
            for (int i = 0; i < 4; ++i)
                bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
            return bytes;
        };
        // Reading the tag also moves the position to offset 4, where the RIFF size lies. The same
        // step at 36 leads to the data size at 40, and the assertions stop the test if the header
        // is laid out differently.
        ASSERT_EQ(file.read(4), QByteArray("RIFF"));
        file.write(little(dataBytes + 36));
        ASSERT_TRUE(file.seek(36));
        ASSERT_EQ(file.read(4), QByteArray("data"));
        file.write(little(dataBytes));
        // The header keeps its claim while the file changes under it. Growing leaves a hole that
        // reads as zeros, which still counts as playing time.
        ASSERT_TRUE(file.resize(c.fileBytes));
        file.close();
        EXPECT_EQ(readEntry(QFileInfo(path)).duration, c.duration) << c.what;
    }
}

TEST(SizeAndFormatText, HumanUnitsAndTheFormatOfTheExtension)
{
    // Units step by 1000, not 1024, with one decimal from kB upwards: 2460000 bytes are 2.46 MB,
    // shown as 2.5. A negative size is shown as zero.
    const std::pair<qint64, const char*> sizes[] = {{0, "0 bytes"}, {999, "999 bytes"}, {1500, "1.5 kB"},
        {2'460'000, "2.5 MB"}, {3'000'000'000, "3.0 GB"}, {-1, "0 bytes"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(formatFileSize(bytes), QString::fromLatin1(text)) << bytes;
    // The format is the extension in capitals, and empty for an unknown one. A bare "mp3" has no
    // dot and so no extension.
    const std::pair<const char*, const char*> formats[] = {{"a.mp3", "MP3"}, {"b.FLAC", "FLAC"}, {"c.ogg", "OGG"},
        {"d.wav", "WAV"}, {"e.opus", "OPUS"}, {"f.txt", ""}, {"mp3", ""}};
    for (const auto& [name, format] : formats)
        EXPECT_EQ(formatOfFile(QString::fromLatin1(name)), QString::fromLatin1(format)) << name;
}

TEST(DurationText, WholeHoursEvenBeyondADay)
{
    // Hours are not folded into days: 90000 s is 25 hours. 3725 s is 3600 + 2 * 60 + 5, and a
    // negative time counts as zero.
    const std::pair<int, const char*> cases[] = {{0, "0:00:00"}, {59, "0:00:59"}, {3725, "1:02:05"},
        {86399, "23:59:59"}, {86400, "24:00:00"}, {90000, "25:00:00"}, {-5, "0:00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatDuration(seconds), QString::fromLatin1(text)) << seconds;
}

// All cases rename take1.mp3. A typed audio extension is kept as typed; otherwise the old one is
// added, so "notes.txt" becomes "notes.txt.mp3". Spaces at the ends are dropped first, and a name
// already in the folder is refused with or without its extension. The length limit is 255 bytes of
// UTF-8, extension included, so 126 two-byte letters are already too many.
TEST(RenameRules, Table)
{
    QTemporaryDir dir;
    makeFile(dir.filePath(QStringLiteral("take1.mp3")), 10);
    makeFile(dir.filePath(QStringLiteral("taken.mp3")), 10);
    struct Case {
        QString typed;
        QString expected; // empty: refused
    };
    const Case cases[] = {
        {QStringLiteral("take2"), QStringLiteral("take2.mp3")},
        {QStringLiteral("take2.wav"), QStringLiteral("take2.wav")},
        {QStringLiteral("take2.FLAC"), QStringLiteral("take2.FLAC")},
        {QStringLiteral("notes.txt"), QStringLiteral("notes.txt.mp3")},
        {QStringLiteral("  spaced  "), QStringLiteral("spaced.mp3")}, {QString(), QString()},
        {QStringLiteral("   "), QString()}, {QStringLiteral("a/b"), QString()},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QString()}, {QStringLiteral(".."), QString()},
        {QStringLiteral("taken"), QString()}, {QStringLiteral("taken.mp3"), QString()},
        {QString(252, QLatin1Char('x')), QString()}, // 256 bytes with ".mp3"
        {QString(251, QLatin1Char('x')), QString(251, QLatin1Char('x')) + QStringLiteral(".mp3")}, // 255 bytes
        {QString(126, QChar(0x00e9)), QString()}, // 252 bytes in UTF-8, 256 with the extension
    };
    for (const Case& c : cases) {
        const RenameCheck check = checkRename(dir.path(), QStringLiteral("take1.mp3"), c.typed);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(check.refusal.isEmpty()) << c.typed.toStdString();
        } else {
            EXPECT_TRUE(check.refusal.isEmpty()) << c.typed.toStdString() << ": " << check.refusal.toStdString();
            EXPECT_EQ(check.newName, c.expected);
        }
    }
}

TEST(CopyThroughTemporary, CopiesReplacesAndReportsFailure)
{
    QTemporaryDir source;
    QTemporaryDir target;
    const QString from = source.filePath(QStringLiteral("take.wav"));
    makeFile(from, 200000);
    const QString to = target.filePath(QStringLiteral("take.wav"));
    // The target exists beforehand with another size, so the size check below shows that it was
    // replaced.
    makeFile(to, 10);
    EXPECT_TRUE(copyThroughTemporary(from, to).isEmpty());
    EXPECT_EQ(QFileInfo(to).size(), 200000);
    // Hidden files are counted too, so a temporary file with a leading dot would show.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left

    EXPECT_FALSE(copyThroughTemporary(from, target.filePath(QStringLiteral("missing/take.wav"))).isEmpty());
    // A source that cannot be read must not cost the user the earlier copy, which the next line
    // checks.
    EXPECT_FALSE(copyThroughTemporary(source.filePath(QStringLiteral("gone.wav")), to).isEmpty());
    EXPECT_EQ(QFileInfo(to).size(), 200000);

    // A cancelled copy (the window closing) leaves the target as it was and no temporary file.
    makeFile(to, 10);
    // Set before the copy begins, so the outcome does not depend on timing.
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(copyThroughTemporary(from, to, &cancelled).isEmpty());
    EXPECT_EQ(QFileInfo(to).size(), 10);
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(SoundEditor, TrimletFirstThenLumetraThenNone)
{
    QTemporaryDir dir;
    auto makeProgram = [&](const char* name) {
        const QString path = dir.filePath(QLatin1String(name));
        makeFile(path, 10);
        // The search accepts executable files alone, so the owner's execute bit is added; the
        // content is filler and is never run.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    };
    EXPECT_TRUE(findSoundEditor(dir.path()).isEmpty());
    EXPECT_TRUE(findSoundEditor(QString()).isEmpty());
    makeFile(dir.filePath(QStringLiteral("trimlet")), 10); // not executable
    EXPECT_TRUE(findSoundEditor(dir.path()).isEmpty());
    const QString lumetra = makeProgram("lumetra");
    EXPECT_EQ(findSoundEditor(dir.path()), lumetra);
    // This writes over the plain file made earlier and makes it executable. lumetra is still
    // there, so the result shows which of the two is preferred.
    const QString trimlet = makeProgram("trimlet");
    EXPECT_EQ(findSoundEditor(dir.path()), trimlet);
}

// The command is split into words, with quotes holding a word together, and is not read by a
// shell: ";" and "~" stay ordinary arguments. %f is replaced even inside a word, and without it
// the file goes last. The space in the file's name shows that it stays one argument. A blank
// command gives no words at all.
TEST(SoundEditor, TheChosenCommandLineTakesTheFileAtItsPlaceOrAtTheEnd)
{
    const QString file = QStringLiteral("/music/a b.wav");
    const struct {
        const char* command;
        QStringList words;
    } cases[] = {
        {"audacity", {QStringLiteral("audacity"), file}},
        {"\"/opt/my editor/run\" --new %f --quiet",
            {QStringLiteral("/opt/my editor/run"), QStringLiteral("--new"), file, QStringLiteral("--quiet")}},
        {"editor --file=%f", {QStringLiteral("editor"), QStringLiteral("--file=") + file}},
        {"editor \"%f\"", {QStringLiteral("editor"), file}},
        {"editor ; rm -rf ~",
            {QStringLiteral("editor"), QStringLiteral(";"), QStringLiteral("rm"), QStringLiteral("-rf"),
                QStringLiteral("~"), file}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editorCommandLine(QString::fromUtf8(c.command), file), c.words) << c.command;
}

TEST(DragThreshold, NinePixelsDoNotStartADragTenDo)
{
    const QPoint from(100, 100);
    EXPECT_FALSE(isDragDistance(from, from + QPoint(9, 0)));
    // About 12.7 pixels in a straight line and 18 along both axes together, yet no drag: each axis
    // is measured on its own against 10.
    EXPECT_FALSE(isDragDistance(from, from + QPoint(-9, 9)));
    EXPECT_TRUE(isDragDistance(from, from + QPoint(10, 0)));
    EXPECT_TRUE(isDragDistance(from, from + QPoint(0, -10)));
}

TEST(SameFile, ThroughALinkAndNotWhenEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.wav"));
    makeFile(path, 10);
    QFile::link(path, dir.filePath(QStringLiteral("link.wav")));
    EXPECT_TRUE(isSameFile(path, dir.filePath(QStringLiteral("link.wav"))));
    // The same file under a different spelling, which a comparison of the strings would miss.
    EXPECT_TRUE(isSameFile(path, dir.path() + QStringLiteral("/./a.wav")));
    EXPECT_FALSE(isSameFile(path, QString()));
    // Two empty paths are equal as strings but name no file, so they do not match.
    EXPECT_FALSE(isSameFile(QString(), QString()));
}

} // namespace
