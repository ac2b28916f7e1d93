/*
 * Tests the codec table's lookups (bitrates, labels, extensions, fallbacks) and the writers that
 * createWriter makes from it. The lookups are compared with fixed values. The writer tests create
 * real files in a temporary folder, mostly without recording anything, and look at the file name,
 * the bytes left on disk or the WriterError thrown. A writer finishes its file when it is
 * destroyed, so the tests end its scope before they read the file.
 */
#include "writertestsupport.h"

#include "writers/codectable.h"
#include "writers/flacwriter.h"
#include "writers/mp3writer.h"
#include "writers/oggwriter.h"
#include "writers/opuswriter.h"
#include "writers/wavwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>

using namespace aurevant;

namespace {

// The rate picks one of three bitrate rows, and the index picks a place in it, from 0 for the
// highest to 10 for the lowest: index 5 is 128 at 44100 Hz, 80 at 22050 Hz and 48 at 8000 Hz. The
// last two rates expect 128 at every index.
TEST(CodecTable, Mp3BitrateTableByRate)
{
    const struct {
        std::uint32_t rate;
        std::array<int, 11> kbit;
    } rows[] = {
        {32000, {320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56}},
        {44100, {320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56}},
        {48000, {320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56}},
        {16000, {160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32}},
        {22050, {160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32}},
        {8000, {128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16}},
        {11025, {128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16}},
        {24000, {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128}},
        {96000, {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128}},
    };
    for (const auto& row : rows) {
        for (int index = 0; index <= 10; ++index)
            EXPECT_EQ(mp3Kbps(index, row.rate), row.kbit[static_cast<std::size_t>(index)])
                << row.rate << " Hz, index " << index;
    }
    // An index from a hand-edited settings file stays inside the table.
    EXPECT_EQ(mp3Kbps(-3, 44100), 320);
    // Too high an index reads as 10, the last entry, just as a negative one reads as 0.
    EXPECT_EQ(mp3Kbps(99, 11025), 16);
}

// The arguments after the codec are the MP3 index, the Opus bitrate and the sample rate. MP3 looks
// its index up by rate, so index 0 at 22050 Hz gives 160K, while Opus shows its own number at
// either rate. The other formats have fixed labels.
TEST(CodecTable, BitrateLabels)
{
    EXPECT_EQ(bitrateLabel(kCodecMp3, 5, 96, 44100), QStringLiteral("128K"));
    EXPECT_EQ(bitrateLabel(kCodecMp3, 0, 96, 22050), QStringLiteral("160K"));
    EXPECT_EQ(bitrateLabel(kCodecOgg, 5, 96, 44100), QStringLiteral("VBR"));
    EXPECT_EQ(bitrateLabel(kCodecWav, 5, 96, 44100), QStringLiteral("High"));
    EXPECT_EQ(bitrateLabel(kCodecFlac, 5, 96, 44100), QStringLiteral("VBR"));
    EXPECT_EQ(bitrateLabel(kCodecOpus, 5, 96, 44100), QStringLiteral("96K"));
    EXPECT_EQ(bitrateLabel(kCodecOpus, 5, 256, 22050), QStringLiteral("256K"));
    // A bitrate from a hand-edited settings file shows as the encoder uses it.
    EXPECT_EQ(bitrateLabel(kCodecOpus, 5, 999, 44100), QStringLiteral("256K"));
}

// Settings from a later version may name a codec this one does not know: it records MP3.
TEST(CodecTable, IndexesOutsideTheTableReadAsMp3)
{
    // 3 and 4 are the highest valid indexes; 5 and -1 lie just outside on either side and both
    // give MP3.
    const struct {
        int index;
        int codec;
        const char* extension;
    } cases[] = {{3, kCodecFlac, "flac"}, {4, kCodecOpus, "opus"}, {5, kCodecMp3, "mp3"}, {-1, kCodecMp3, "mp3"}};
    for (const auto& c : cases) {
        EXPECT_EQ(validCodecIndex(c.index), c.codec) << c.index;
        EXPECT_EQ(codecInfo(c.index).extension, QLatin1String(c.extension)) << c.index;
    }
    EXPECT_EQ(codecInfo(kCodecOpus).listName, QStringLiteral("Opus"));
    EXPECT_EQ(codecInfo(kCodecOpus).filter, QStringLiteral("Opus files (*.opus)|*.opus"));
    EXPECT_EQ(codecInfo(kCodecOpus).formatLabel, QStringLiteral("OPUS"));
}

// One format with the command line that checks its file. The path is appended after the arguments.
// WAV has an empty tool name because the test moves on before it would run one.
struct EmptyCase {
    int codec;
    const char* extension;
    const char* tool;
    std::vector<const char*> arguments;
};

// A recording stopped before its first block still leaves a file the independent tools accept.
TEST(CodecTable, EachCodecMakesItsWriterAndAnEmptyRecordingIsAValidFile)
{
    const EmptyCase cases[] = {
        {kCodecMp3, "mp3", "mpg123", {"--test"}},
        {kCodecOgg, "ogg", "ogginfo", {}},
        {kCodecWav, "wav", "", {}},
        {kCodecFlac, "flac", "flac", {"--test", "--silent"}},
        {kCodecOpus, "opus", "opusinfo", {}},
    };
    QTemporaryDir dir;
    for (const EmptyCase& c : cases) {
        // The extensions differ, so the formats can share one folder without meeting each other's
        // files.
        const QString path = dir.filePath(QStringLiteral("empty.") + QLatin1String(c.extension));
        {
            const std::unique_ptr<AudioWriter> writer = createWriter(c.codec, path, contextFor(44100));
            ASSERT_TRUE(writer);
            // FLAC is the last branch, taken for whatever codec the others do not name; a codec
            // added to the cases needs a branch of its own here.
            const bool rightClass = c.codec == kCodecMp3 ? dynamic_cast<Mp3Writer*>(writer.get()) != nullptr
                : c.codec == kCodecOgg                   ? dynamic_cast<OggWriter*>(writer.get()) != nullptr
                : c.codec == kCodecWav                   ? dynamic_cast<WavWriter*>(writer.get()) != nullptr
                : c.codec == kCodecOpus                  ? dynamic_cast<OpusWriter*>(writer.get()) != nullptr
                                                         : dynamic_cast<FlacWriter*>(writer.get()) != nullptr;
            EXPECT_TRUE(rightClass) << c.extension;
            EXPECT_EQ(writer->fileName(), path);
        }
        if (c.codec == kCodecWav)
            continue; // the WAV writer has its own tests
        QStringList arguments;
        for (const char* argument : c.arguments)
            arguments << QLatin1String(argument);
        arguments << path;
        const ToolResult check = runTool(QLatin1String(c.tool), arguments);
        EXPECT_EQ(check.exitCode, 0) << c.extension << ": " << check.output.toStdString();
        // The output is searched as well as the exit code, so a tool that reports an error and
        // still exits with 0 fails the test.
        EXPECT_FALSE(check.output.contains(QStringLiteral("error"), Qt::CaseInsensitive))
            << c.extension << ": " << check.output.toStdString();
        const Decoded decoded = decodeWithSndfile(path);
        // For MP3 the decoder's result is not asserted, which leaves mpg123 as the judge of that
        // file. The others must open and hold no samples.
        if (c.codec != kCodecMp3) {
            EXPECT_TRUE(decoded.ok) << c.extension << ": " << decoded.error.toStdString();
            EXPECT_TRUE(decoded.samples.empty()) << c.extension;
        }
    }
}

// Every writer creates its file exclusively: an existing file stays as it is, unless the user
// agreed to replace it.
TEST(CodecTable, NoWriterReplacesAnExistingFileUnlessAsked)
{
    QTemporaryDir dir;
    for (const int codec : {kCodecMp3, kCodecOgg, kCodecWav, kCodecFlac, kCodecOpus}) {
        const QString path = dir.filePath(QStringLiteral("kept.") + codecInfo(codec).extension);
        {
            QFile existing(path);
            ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
            existing.write("an earlier recording");
        }
        // The writer is dropped at once: the refusal has to come from its creation, before any
        // audio is written.
        try {
            createWriter(codec, path, contextFor(44100));
            ADD_FAILURE() << "replaced " << path.toStdString();
        } catch (const WriterError& error) {
            EXPECT_EQ(error.code(), EEXIST) << error.message().toStdString();
        }
        // Reading the file back shows that the refused attempt neither truncated it nor wrote to
        // it.
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("an earlier recording")) << path.toStdString();

        WriterContext replacing = contextFor(44100);
        replacing.replaceExisting = true;
        createWriter(codec, path, replacing).reset();
        // The earlier text is 20 bytes long, so any other size shows that the new writer's output
        // took its place. The reset() above destroys the writer first, so the size is that of a
        // finished file.
        EXPECT_NE(QFileInfo(path).size(), qint64{20}) << path.toStdString();
    }
}

// A file that cannot be created is refused with the system's reason, whatever the format.
TEST(CodecTable, UncreatableFileRaisesWithTheReason)
{
    // The start of the message depends on the writer, so each format names its own; the error code
    // and the system's text after it are the same for all.
    const struct {
        int codec;
        const char* messageStart;
    } cases[] = {
        {kCodecMp3, "Can not create output file: "},
        {kCodecOgg, "Can not create output file: "},
        {kCodecWav, "Can not open file: "},
        {kCodecFlac, "Can not initialize FLAC encoder: "},
        {kCodecOpus, "Can not create output file: "},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // The folder "missing" is never made, so creation fails with ENOENT for each format.
        const QString path = dir.filePath(QStringLiteral("missing/take.") + codecInfo(c.codec).extension);
        try {
            createWriter(c.codec, path, contextFor(44100));
            ADD_FAILURE() << "created " << path.toStdString();
        } catch (const WriterError& error) {
            EXPECT_EQ(error.code(), ENOENT) << error.message().toStdString();
            EXPECT_TRUE(error.message().startsWith(QLatin1String(c.messageStart))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
                << error.message().toStdString();
        }
    }
}

// The encoded formats whose files need their own extension get it, whatever the name given; dots
// in folder names do not count.
TEST(CodecTable, OggFlacAndOpusFilesAlwaysGetTheirExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("v1.2")));
    for (const int codec : {kCodecOgg, kCodecFlac, kCodecOpus}) {
        const QString extension = codecInfo(codec).extension;
        // A foreign extension is replaced, not added to: take.mp3 becomes take.flac, not
        // take.mp3.flac. In v1.2/take the dot belongs to the folder, so the name counts as having
        // no extension and gets one.
        const struct {
            QString given;
            QString written;
        } cases[] = {
            {QStringLiteral("take.mp3"), QStringLiteral("take.") + extension},
            {QStringLiteral("take"), QStringLiteral("take.") + extension},
            {QStringLiteral("take.") + extension, QStringLiteral("take.") + extension},
            {QStringLiteral("v1.2/take"), QStringLiteral("v1.2/take.") + extension},
        };
        for (const auto& c : cases) {
            {
                // The writer reports the corrected path, which is how a caller learns where the
                // recording really went.
                const std::unique_ptr<AudioWriter> writer =
                    createWriter(codec, dir.filePath(c.given), contextFor(44100));
                EXPECT_EQ(writer->fileName(), dir.filePath(c.written));
            }
            EXPECT_TRUE(QFile::exists(dir.filePath(c.written))) << c.written.toStdString();
            // Where the name was changed, nothing may be left under the given one. Where both
            // names are equal the file rightly exists, and the check passes without looking.
            EXPECT_FALSE(c.given != c.written && QFile::exists(dir.filePath(c.given))) << c.given.toStdString();
            // Three of the four cases write the same take file. Without this removal the next one
            // would be refused with EEXIST.
            QFile::remove(dir.filePath(c.written));
        }
    }
}

} // namespace
