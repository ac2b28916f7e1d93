#include "writertestsupport.h"

#include "support/fakes.h"
#include "writers/codectable.h"
#include "writers/mp3writer.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

using namespace aurevant;

namespace {

struct Mp3Frame {
    int version = 0; // 1, 2, or 25 for MPEG-2.5
    int layer = 0;
    int kbit = 0;
    int rate = 0;
    int mode = 0; // 0 stereo, 1 joint, 2 dual channel, 3 mono
    bool original = false;
    bool crc = false;
    std::size_t offset = 0;
    // Counts the four header bytes too, so offset + length is where the next header has to stand.
    std::size_t length = 0;
};

// Reads the file as a chain of MPEG audio frame headers from its first byte to its last;
// anything else in between (tags, junk, a cut frame) is an error.
std::vector<Mp3Frame> walkFrames(const QByteArray& bytes, QString* error)
{
    // Layer III bitrates in kbit/s by the header's four-bit index. Index 0 means free format and
    // 15 is forbidden, so the arrays end at 14 and the header check has to come before the lookup.
    static constexpr std::array<int, 15> kMpeg1{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 15> kMpeg2{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // MPEG-2 halves these rates and MPEG-2.5 quarters them: index 0 is 44100, 22050 or 11025 Hz.
    static constexpr std::array<int, 3> kRate1{44100, 48000, 32000};
    std::vector<Mp3Frame> frames;
    std::size_t at = 0;
    const auto size = static_cast<std::size_t>(bytes.size());
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    while (at < size) {
        // A header opens with eleven set bits. The size test stands first so that the reads up to
        // b[at + 3] stay inside the file.
        if (size - at < 4 || b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0) {
            *error = QStringLiteral("no frame header at byte %1").arg(at);
            return frames;
        }
        Mp3Frame frame;
        frame.offset = at;
        const int versionBits = (b[at + 1] >> 3) & 3;
        // The bit value 1 is reserved; it becomes version 0, which is rejected below.
        frame.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : versionBits == 0 ? 25 : 0;
        frame.layer = 4 - ((b[at + 1] >> 1) & 3);
        frame.crc = (b[at + 1] & 1) == 0;
        const int bitrateIndex = b[at + 2] >> 4;
        const int rateIndex = (b[at + 2] >> 2) & 3;
        const int padding = (b[at + 2] >> 1) & 1;
        frame.mode = b[at + 3] >> 6;
        frame.original = (b[at + 3] & 0x04) != 0;
        // Bitrate index 0 would give an unpadded frame a length of 0, and the loop would not
        // advance. Bitrate index 15 and rate index 3 lie past the ends of the tables.
        if (frame.version == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
            *error = QStringLiteral("bad frame header at byte %1").arg(at);
            return frames;
        }
        frame.kbit = frame.version == 1 ? kMpeg1[static_cast<std::size_t>(bitrateIndex)]
                                        : kMpeg2[static_cast<std::size_t>(bitrateIndex)];
        const int divisor = frame.version == 1 ? 1 : frame.version == 2 ? 2 : 4;
        frame.rate = kRate1[static_cast<std::size_t>(rateIndex)] / divisor;
        // A Layer III frame holds 1152 samples in MPEG-1 and 576 in the lower versions, hence 1152
        // / 8 * 1000 = 144000, or half of it. At 128 kbit/s and 44100 Hz the division gives 417
        // bytes, or 418 with padding.
        const int perFrame = frame.version == 1 ? 144000 : 72000;
        frame.length = static_cast<std::size_t>(perFrame * frame.kbit / frame.rate + padding);
        if (at + frame.length > size) {
            *error = QStringLiteral("frame at byte %1 is cut short").arg(at);
            return frames;
        }
        frames.push_back(frame);
        at += frame.length;
    }
    return frames;
}

bool hasXingOrInfo(const QByteArray& bytes, const Mp3Frame& first)
{
    // The tag follows the side information, whose size depends on version and channel count: in
    // MPEG-1 stereo it starts 4 + 32 = 36 bytes into the frame. VBRI has a fixed place. Past the
    // end of the file mid() returns too little to match.
    const std::size_t sideInfo = first.version == 1 ? (first.mode == 3 ? 17 : 32) : (first.mode == 3 ? 9 : 17);
    const QByteArray tag = bytes.mid(static_cast<qsizetype>(first.offset + 4 + sideInfo), 4);
    return tag == "Xing" || tag == "Info" || bytes.mid(static_cast<qsizetype>(first.offset + 36), 4) == "VBRI";
}

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, for which walkFrames() reports no error, so
    // callers also check the number of frames.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes after the ID3v2 tag at the start, if there is one.
QByteArray afterId3Tag(const QByteArray& bytes)
{
    if (!bytes.startsWith("ID3") || bytes.size() < 10)
        return bytes;
    const auto at = [&](int i) { return static_cast<qsizetype>(static_cast<std::uint8_t>(bytes.at(i)) & 0x7F); };
    return bytes.mid(10 + (at(6) << 21 | at(7) << 14 | at(8) << 7 | at(9)));
}

double probedDuration(const QString& path)
{
    return probe(path, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")})
        .value(QLatin1String("format"))
        .toObject()
        .value(QLatin1String("duration"))
        .toString()
        .toDouble();
}

// The first two fields go into the writer; the other three are what the frame headers must show.
struct RateCase {
    std::uint32_t rate;
    int index;
    int version;
    int kbit;
    int fileRate;
};

class Mp3RateTest : public testing::TestWithParam<RateCase> { };

TEST_P(Mp3RateTest, EveryFrameHasTheTableBitrateDualChannelAndOriginalBit)
{
    const RateCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.mp3"));
    WriterContext context = contextFor(c.rate);
    context.mp3BitrateIndex = c.index;
    {
        Mp3Writer writer(path, context);
        EXPECT_EQ(writer.fileName(), path);
        const std::int64_t written = feed(writer, stereoTone(c.rate, 1.0, 300, 500, 0.3), c.rate);
        EXPECT_GT(written, 0);
    }
    const QByteArray bytes = readAll(path);
    QString error;
    const std::vector<Mp3Frame> frames = walkFrames(bytes, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_GE(frames.size(), 10u);
    // LAME writes its Info frame only where the frame is large enough to hold it.
    EXPECT_EQ(hasXingOrInfo(bytes, frames.front()), frames.front().length >= 17 + 156) << frames.front().length;
    for (const Mp3Frame& frame : frames) {
        ASSERT_EQ(frame.version, c.version) << "frame at " << frame.offset;
        ASSERT_EQ(frame.layer, 3);
        ASSERT_EQ(frame.kbit, c.kbit);
        ASSERT_EQ(frame.rate, c.fileRate);
        ASSERT_EQ(frame.mode, 2);
        ASSERT_TRUE(frame.original);
        ASSERT_FALSE(frame.crc);
    }
    const ToolResult check = runTool(QStringLiteral("mpg123"), {QStringLiteral("--test"), path});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
}

// One index means different bitrates at different rates: 0 gives 320 kbit/s at 48000 Hz, 160 at
// 22050 and 128 at 11025.
INSTANTIATE_TEST_SUITE_P(TableRows, Mp3RateTest,
    testing::Values(RateCase{44100, 5, 1, 128, 44100}, RateCase{48000, 0, 1, 320, 48000},
        RateCase{32000, 10, 1, 56, 32000}, RateCase{22050, 0, 2, 160, 22050}, RateCase{16000, 10, 2, 32, 16000},
        // LAME writes MPEG-2.5 only up to 64 kbit/s
        RateCase{11025, 0, 2, 128, 22050}, RateCase{8000, 10, 2, 16, 16000},
        // rates MPEG has but the table does not
        RateCase{24000, 3, 2, 128, 24000}, RateCase{12000, 0, 2, 128, 24000}));

TEST(Mp3Writer, DecodedToneHasThePlayedFrequencyAndLevelPerChannel)
{
    // The second row is carried in MPEG-2 at twice the recording rate.
    const struct {
        std::uint32_t rate;
        int index;
        int decodedRate;
    } cases[] = {{44100, 5, 44100}, {11025, 0, 22050}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tone.mp3"));
        WriterContext context = contextFor(c.rate);
        context.mp3BitrateIndex = c.index;
        {
            Mp3Writer writer(path, context);
            feed(writer, stereoTone(c.rate, 2.0, 1000, 440, 0.5), c.rate);
        }
        const Decoded decoded = decodeWithSndfile(path);
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        ASSERT_EQ(decoded.channels, 2);
        ASSERT_EQ(decoded.rate, c.decodedRate);
        const auto rate = static_cast<std::size_t>(c.decodedRate);
        ASSERT_GE(decoded.samples.size() / 2, 2 * rate);
        // The middle second, frames 22050 to 66150 at 44100 Hz, keeps the encoder's delay and
        // padding out of the measurement.
        const std::size_t begin = rate / 2;
        const std::size_t end = 3 * rate / 2;
        EXPECT_NEAR(toneFrequency(decoded, 0, begin, end), 1000.0, 2.0) << c.rate;
        EXPECT_NEAR(toneFrequency(decoded, 1, begin, end), 440.0, 1.0) << c.rate;
        // Within 0.5 dB of the played level.
        EXPECT_NEAR(20 * std::log10(toneRms(decoded, 0, begin, end) / (0.5 / std::sqrt(2.0))), 0.0, 0.5) << c.rate;
        // A sine of amplitude 0.5 has an RMS of about 0.354, so half a decibel allows roughly
        // 0.334 to 0.375.
        EXPECT_NEAR(20 * std::log10(toneRms(decoded, 1, begin, end) / (0.5 / std::sqrt(2.0))), 0.0, 0.5) << c.rate;
    }
}

TEST(Mp3Writer, RateThatMpegAudioDoesNotHaveIsRefusedWithoutLeavingAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.mp3"));
    for (const std::uint32_t rate : {96000u, 88200u, 37800u, 7350u}) {
        try {
            Mp3Writer writer(path, contextFor(rate));
            ADD_FAILURE() << "the writer was created at " << rate << " Hz";
        } catch (const WriterError& error) {
            EXPECT_EQ(error.message(),
                QStringLiteral("MP3 encoding parameters incompatible with this samplerate: %1Hz").arg(rate));
            EXPECT_EQ(error.code(), -1);
        }
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(Mp3Writer, ShortRecordingReachesTheFileWhenTheWriterCloses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.mp3"));
    const std::vector<std::int16_t> tone = stereoTone(44100, 0.01, 1000, 1000, 0.5);
    {
        Mp3Writer writer(path, contextFor(44100));
        // LAME holds the audio back; at most the frame kept for the Info frame is written.
        EXPECT_LE(writer.write(tone.data(), static_cast<int>(tone.size() * 2)), 417);
    }
    QString error;
    EXPECT_GE(walkFrames(readAll(path), &error).size(), 2u);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const Decoded decoded = decodeWithFfmpeg(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_EQ(decoded.samples.size(), tone.size());
}

TEST(Mp3Writer, LargestBlockAtTheLowestRateIsEncodedWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.mp3"));
    constexpr std::uint32_t kRate = 8000;
    constexpr int kLargestBlockBytes = 524288;
    // At four bytes a stereo frame the block holds 131072 frames, 16.384 s at 8000 Hz, all handed
    // over in one write().
    const std::vector<std::int16_t> tone = stereoTone(kRate, kLargestBlockBytes / 4.0 / kRate, 400, 400, 0.5);
    {
        Mp3Writer writer(path, contextFor(kRate));
        EXPECT_GT(writer.write(tone.data(), kLargestBlockBytes), 0);
    }
    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_GE(decoded.samples.size(), tone.size());
}

TEST(Mp3Writer, FullDiskRaisesFromWriteAndLeavesWholeFrames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.mp3"));
    constexpr std::uint32_t kRate = 44100;
    const std::vector<std::int16_t> tone = stereoTone(kRate, 0.1, 1000, 1000, 0.5);
    QString message;
    {
        Mp3Writer writer(path, contextFor(kRate));
        for (int i = 0; i < 10; ++i)
            writer.write(tone.data(), static_cast<int>(tone.size() * 2));
        // Growth beyond this size fails with EFBIG, which plays the part of a full disk. The guard
        // is declared after the writer and so destroyed before it.
        const FileSizeLimit limit(fileSize(path) + 5000);
        // Which block hits the limit depends on how much the encoder holds back, so the loop runs
        // until the first error. Without one, message stays empty and the comparison below fails.
        for (int i = 0; i < 100 && message.isEmpty(); ++i) {
            try {
                writer.write(tone.data(), static_cast<int>(tone.size() * 2));
            } catch (const WriterError& error) {
                message = error.message();
            }
        }
    }
    EXPECT_EQ(message, QStringLiteral("Data write error! ") + QString::fromLocal8Bit(std::strerror(EFBIG)));
    QString error;
    EXPECT_GT(walkFrames(readAll(path), &error).size(), 10u);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const ToolResult check = runTool(QStringLiteral("mpg123"), {QStringLiteral("--test"), path});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
}

// LAME's Info frame at the start tells players the exact length and the encoder's delay and
// padding: the duration is known without counting frames, and a gapless decoder gives back
// exactly the samples recorded.
TEST(Mp3Writer, InfoFrameGivesPlayersTheExactLength)
{
    const struct {
        std::uint32_t rate;
        bool loudnessTags; // the Info frame then follows the tag room
        bool moved; // the file moves to another name halfway, as when its folder is removed
    } cases[] = {{44100, false, false}, {48000, true, false}, {44100, true, true}, {48000, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.rate << (c.loudnessTags ? " Hz with tags" : " Hz") << (c.moved ? ", moved" : ""));
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("take.mp3"));
        const std::vector<std::int16_t> tone = stereoTone(c.rate, 1.3, 1000, 440, 0.5);
        const std::size_t frames = tone.size() / 2;
        {
            WriterContext context = contextFor(c.rate);
            context.loudnessTags = c.loudnessTags;
            Mp3Writer writer(path, context);
            const std::size_t half = tone.size() / 4 * 2;
            feed(writer, std::vector<std::int16_t>(tone.begin(), tone.begin() + static_cast<std::ptrdiff_t>(half)),
                c.rate);
            if (c.moved) {
                path = dir.filePath(QStringLiteral("moved.mp3"));
                ASSERT_EQ(writer.moveTo(path), 0);
            }
            feed(writer, std::vector<std::int16_t>(tone.begin() + static_cast<std::ptrdiff_t>(half), tone.end()),
                c.rate);
            writer.setReplayGain({-3.0, 0.5});
        }
        const QByteArray audio = afterId3Tag(readAll(path));
        QString error;
        const std::vector<Mp3Frame> mp3Frames = walkFrames(audio, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_FALSE(mp3Frames.empty());
        EXPECT_TRUE(hasXingOrInfo(audio, mp3Frames.front()));

        // ffprobe takes the length from the Info frame's count of frames, which holds the
        // encoder's delay (1105 samples) and the padding of the last frame besides the audio.
        const double frameSeconds = 1152.0 / c.rate;
        const double duration = probedDuration(path);
        EXPECT_NEAR(duration, static_cast<double>(mp3Frames.size() - 1) * frameSeconds, 1e-3);
        EXPECT_GE(duration, 1.3 + 1105.0 / c.rate);
        EXPECT_LT(duration, 1.3 + 1105.0 / c.rate + frameSeconds);
        // A gapless decoder leaves them out: exactly the samples recorded.
        const Decoded decoded = decodeWithFfmpeg(path);
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        EXPECT_EQ(decoded.samples.size() / 2, frames);
    }
}

// A take killed before its finish plays all the same: its first frame is an Info frame without
// counts, and the length comes from the file's size. mpg123 skips that frame; ffmpeg, which skips
// only an Info frame with counts, plays it as one frame of silence.
TEST(Mp3Writer, KilledTakePlaysAndStatesItsLengthFromItsSize)
{
    constexpr std::uint32_t kRate = 44100;
    constexpr double kFrameSeconds = 1152.0 / kRate;
    for (const bool loudnessTags : {false, true}) {
        SCOPED_TRACE(loudnessTags ? "with tags" : "without tags");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("killed.mp3"));
        const std::vector<std::int16_t> tone = stereoTone(kRate, 2.0, 1000, 440, 0.5);
        WriterContext context = contextFor(kRate);
        context.loudnessTags = loudnessTags;
        auto writer = std::make_unique<Mp3Writer>(path, context);
        feed(*writer, tone, kRate);
        // Read while the writer is still open, as a killed program leaves the file.
        const QString killed = dir.filePath(QStringLiteral("copy.mp3"));
        ASSERT_TRUE(QFile::copy(path, killed));

        // LAME hands out bytes as its bit reservoir allows, so the last frame may be cut.
        const QByteArray audio = afterId3Tag(readAll(killed));
        QString error;
        const std::vector<Mp3Frame> mp3Frames = walkFrames(audio, &error);
        ASSERT_TRUE(error.isEmpty() || error.endsWith(QLatin1String("cut short"))) << error.toStdString();
        ASSERT_GT(mp3Frames.size(), 60u);
        EXPECT_TRUE(hasXingOrInfo(audio, mp3Frames.front()));
        const double audioSeconds = static_cast<double>(mp3Frames.size() - 1) * kFrameSeconds;

        const Decoded decoded = decodeWithFfmpeg(killed);
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        const double decodedSeconds = static_cast<double>(decoded.samples.size() / 2) / kRate;
        EXPECT_NEAR(decodedSeconds, audioSeconds, 2 * kFrameSeconds);
        EXPECT_NEAR(probedDuration(killed), decodedSeconds, kFrameSeconds);
        // LAME holds back a few frames of the audio.
        EXPECT_GT(decoded.samples.size(), tone.size() - 4 * 1152 * 2);
        const Decoded bySndfile = decodeWithSndfile(killed);
        ASSERT_TRUE(bySndfile.ok) << bySndfile.error.toStdString();
        EXPECT_NEAR(static_cast<double>(bySndfile.samples.size() / 2) / kRate, audioSeconds, 2 * kFrameSeconds);
        const ToolResult check = runTool(QStringLiteral("mpg123"), {QStringLiteral("--test"), killed});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    }
}

} // namespace
