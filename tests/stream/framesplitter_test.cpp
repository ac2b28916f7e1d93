#include "stream/framesplitter.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace aurevant;

namespace {

// Two seconds of a tone encoded by ffmpeg in a stream format.
QByteArray encodedTone(const QString& format, const QStringList& codec)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.") + format);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        QStringList{
            "-v", "error", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=2", "-ac", "2"} +
            codec + QStringList{path});
    ffmpeg.waitForFinished(30000);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Split {
    QByteArray frames;
    QList<quint64> offsets;
    quint64 skipped = 0;
};

Split split(StreamFormat format, const QByteArray& bytes, int piece)
{
    Split result;
    const std::unique_ptr<FrameSplitter> splitter = createFrameSplitter(format);
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        splitter->feed(bytes.constData() + at, static_cast<std::size_t>(std::min<qsizetype>(piece, bytes.size() - at)),
            [&](std::span<const std::uint8_t> frame, std::uint64_t offset) {
                result.frames.append(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
                result.offsets.append(offset);
            });
    }
    result.skipped = splitter->skippedBytes();
    return result;
}

} // namespace

TEST(FrameSplitter, FindsTheWholeFramesOfEachFormatAfterJunkWhereverTheBytesAreCut)
{
    const struct {
        StreamFormat format;
        QString extension;
        QStringList codec;
        int id3Bytes; // of the encoder's own tag at the start, skipped
    } cases[] = {
        {StreamFormat::Mp3, "mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}, -1},
        {StreamFormat::Mp3, "mp3", {"-c:a", "libmp3lame", "-b:a", "32k", "-ar", "22050", "-id3v2_version", "0"}, 0},
        {StreamFormat::Aac, "aac", {"-c:a", "aac", "-b:a", "96k", "-f", "adts"}, 0},
        {StreamFormat::OggVorbis, "ogg", {"-c:a", "libvorbis"}, 0},
        {StreamFormat::OggOpus, "opus", {"-c:a", "libopus"}, 0},
    };
    std::mt19937 random(7);
    for (const auto& entry : cases) {
        SCOPED_TRACE((entry.extension + QLatin1Char(' ') + entry.codec.join(QLatin1Char(' '))).toStdString());
        const QByteArray encoded = encodedTone(entry.extension, entry.codec);
        ASSERT_GT(encoded.size(), 5000);
        std::size_t tag = 0;
        if (entry.id3Bytes < 0) {
            ASSERT_TRUE(encoded.startsWith("ID3"));
            const auto* size = reinterpret_cast<const std::uint8_t*>(encoded.constData() + 6);
            tag = 10 + (std::size_t{size[0]} << 21 | std::size_t{size[1]} << 14 | std::size_t{size[2]} << 7 | size[3]);
        }
        const QByteArray frames = encoded.mid(static_cast<qsizetype>(tag));
        // Junk that holds frame syncs: what a connection gives that starts inside a frame.
        QByteArray junk;
        for (int i = 0; i < 3000; ++i)
            junk += static_cast<char>(i % 5 == 0 ? 0xFF : random() & 0xFF);
        for (const int piece : {1, 333, 1 << 20}) {
            SCOPED_TRACE(piece);
            const Split whole = split(entry.format, encoded, piece);
            EXPECT_EQ(whole.frames, frames);
            EXPECT_EQ(whole.offsets.value(0), tag);
            const Split late = split(entry.format, junk + encoded.mid(1000), piece);
            ASSERT_FALSE(late.frames.isEmpty());
            // What comes after junk and half a frame is the rest of the frames, from a boundary on.
            EXPECT_TRUE(frames.endsWith(late.frames));
            // The first frame that begins after the cut, and no later one.
            const quint64 start = static_cast<quint64>(frames.size() - late.frames.size()) + tag;
            const auto first =
                std::find_if(whole.offsets.begin(), whole.offsets.end(), [](quint64 offset) { return offset >= 1000; });
            ASSERT_NE(first, whole.offsets.end());
            EXPECT_EQ(start, *first);
        }
    }
}

TEST(FrameSplitter, MpegFrameLengthsCountTheirPadding)
{
    const struct {
        std::uint8_t header[4];
        std::size_t length;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, 417}, // MPEG 1 Layer III, 128 kb/s, 44.1 kHz
        {{0xFF, 0xFB, 0x92, 0x64}, 418}, // the same, padded
        {{0xFF, 0xF3, 0x40, 0xC4}, 104}, // MPEG 2 Layer III, 32 kb/s, 22.05 kHz
        {{0xFF, 0xFD, 0xA0, 0x00}, 626}, // MPEG 1 Layer II, 192 kb/s, 44.1 kHz
        {{0xFF, 0xFF, 0x90, 0x00}, 312}, // MPEG 1 Layer I, 288 kb/s, 44.1 kHz: 78 slots of 4 bytes
        {{0xFF, 0xFB, 0xF0, 0x00}, 0}, // a bitrate index that is none
        {{0xFF, 0xFB, 0x0C, 0x00}, 0}, // free format, a reserved rate
        {{0xFF, 0xE9, 0x90, 0x00}, 0}, // reserved version
    };
    for (const auto& entry : cases)
        EXPECT_EQ(mpegFrameLength(entry.header), entry.length) << int(entry.header[1]) << ' ' << int(entry.header[2]);
}
