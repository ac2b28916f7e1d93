/*
 * Checks the WAV writer from two sides: what its calls return, and what the file holds when read
 * back independently. The tests write blocks of a stereo ramp into a temporary folder, then read
 * header fields with le32At and samples with decodeAudioFile. Where the finished file matters, the
 * writer sits in an inner scope so that its destructor has run before the reading. Where a killed
 * program is imitated, the writer stays alive during the reading.
 */
#include "writers/wavwriter.h"

#include "support/audiofile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

using namespace aurevant;

namespace {

// Builds the value from the highest byte down, so bytes 44 AC 00 00 give 0xAC44, which is 44100.
// The cast to unsigned matters: a signed char AC would extend its sign over the upper bits. The
// array must reach at least offset + 3.
std::uint32_t le32At(const QByteArray& bytes, int offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Left climbs from -32768 while right falls from 32767, so a lost, repeated or swapped sample
// shows up. Passing the running frame number as `first` continues the ramp across blocks; it wraps
// after 65536 frames.
std::vector<std::int16_t> ramp(int frames, int first = 0)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        samples[2 * i] = static_cast<std::int16_t>((first + i) % 65536 - 32768);
        samples[2 * i + 1] = static_cast<std::int16_t>(32767 - (first + i) % 65536);
    }
    return samples;
}

WriterContext contextAt(std::uint32_t rate)
{
    WriterContext context;
    context.format = makePcmFormat(rate, 2);
    return context;
}

// Each test gets its own folder, removed with the fixture. path() only forms the name and creates
// nothing.
class WavWriterTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("take.wav")); }
    QTemporaryDir dir;
};

TEST_F(WavWriterTest, EmptyRecordingIsAValid44ByteFile)
{
    {
        WavWriter writer(path(), contextAt(44100));
    }
    const QByteArray bytes = fileBytes(path());
    ASSERT_EQ(bytes.size(), 44);
    EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    EXPECT_EQ(le32At(bytes, 4), 36u);
    EXPECT_EQ(bytes.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(le32At(bytes, 16), 16u);
    EXPECT_EQ(le32At(bytes, 24), 44100u);
    // Bytes per second: 2 channels of 2 bytes make 4 bytes a frame, here 176400.
    EXPECT_EQ(le32At(bytes, 28), 44100u * 4);
    EXPECT_EQ(bytes.mid(36, 4), QByteArray("data"));
    EXPECT_EQ(le32At(bytes, 40), 0u);
    const DecodedAudio audio = decodeAudioFile(path());
    EXPECT_TRUE(audio.opened);
    EXPECT_EQ(audio.frames(), 0);
}

TEST_F(WavWriterTest, BuffersAHundredMillisecondsAndWritesEverySampleUnchanged)
{
    const struct {
        std::uint32_t rate;
        std::uint32_t capacity;
        int blockFrames;
        // The return value expected from each write in turn, in bytes and in whole buffers. At
        // 11025 Hz a block is 20000 bytes: four buffers of 4412 go out (17648) and 2352 bytes
        // stay, so the next call has 22352 and returns five buffers, 22060.
        std::vector<int> expectedResults;
    } cases[] = {
        {44100, 17640, 2205, {0, 17640, 0, 17640, 0}}, // 50 ms blocks
        {11025, 4412, 5000, {17648, 22060, 17648}}, // blocks larger than the buffer
        {48000, 19200, 100, {0, 0, 0}}, // shorter than the buffer: all at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // The cases share one path, so the previous case's file has to go first.
        QFile::remove(path());
        std::vector<std::int16_t> all;
        {
            WavWriter writer(path(), contextAt(c.rate));
            EXPECT_EQ(writer.sourceCapacity(), c.capacity);
            int frame = 0;
            for (const int expected : c.expectedResults) {
                const auto block = ramp(c.blockFrames, frame);
                frame += c.blockFrames;
                all.insert(all.end(), block.begin(), block.end());
                EXPECT_EQ(writer.write(block.data(), static_cast<int>(block.size() * 2)), expected);
            }
        }
        const QByteArray bytes = fileBytes(path());
        // Includes the part no write call reported: at 44100 Hz the calls return 35280 of 44100
        // bytes, and the last 8820 arrive when the writer is destroyed.
        EXPECT_EQ(le32At(bytes, 40), all.size() * 2);
        EXPECT_EQ(le32At(bytes, 4), all.size() * 2 + 36);
        const DecodedAudio audio = decodeAudioFile(path());
        EXPECT_EQ(audio.rate, static_cast<int>(c.rate));
        EXPECT_EQ(audio.samples, all);
    }
}

// A program killed mid-recording never runs the destructor: the sizes on disk must already be
// close to the truth.
TEST_F(WavWriterTest, HeaderSizesOnDiskFollowTheRecordingWithinFiveSeconds)
{
    auto writer = std::make_unique<WavWriter>(path(), contextAt(48000));
    for (int i = 0; i < 70; ++i) { // 7 s
        const auto block = ramp(4800, i * 4800);
        writer->write(block.data(), 4800 * 4);
    }
    const QByteArray bytes = fileBytes(path());
    const std::uint32_t onDisk = static_cast<std::uint32_t>(bytes.size() - 44);
    // All 7 s are 1344000 bytes, so with everything on disk the header must state more than
    // 384000, which is the 2 s of audio asked for below.
    EXPECT_GT(le32At(bytes, 40), onDisk - 5u * 48000 * 4);
    EXPECT_LE(le32At(bytes, 40), onDisk);
    EXPECT_EQ(le32At(bytes, 4), le32At(bytes, 40) + 36);
    EXPECT_GE(decodeAudioFile(path()).frames(), 2 * 48000);
}

// A take killed early must already state its length: the header is at most a second behind the
// audio written, from the first buffer on.
TEST_F(WavWriterTest, KilledTakeStatesItsLengthWithinASecond)
{
    constexpr int kRate = 44100;
    constexpr int kBlockFrames = kRate / 50; // 20 ms blocks
    for (const double seconds : {1.5, 2.0, 5.0}) {
        SCOPED_TRACE(seconds);
        QFile::remove(path());
        // Each length is a whole number of 882-frame blocks (1.5 s is 66150 frames, or 75 blocks),
        // so the loop writes exactly this many.
        const int written = static_cast<int>(seconds * kRate);
        auto writer = std::make_unique<WavWriter>(path(), contextAt(kRate));
        for (int frame = 0; frame < written; frame += kBlockFrames) {
            const auto block = ramp(kBlockFrames, frame);
            writer->write(block.data(), kBlockFrames * 4);
        }
        // Read while the writer is still open, as a killed program leaves the file.
        const DecodedAudio audio = decodeAudioFile(path());
        ASSERT_TRUE(audio.opened);
        EXPECT_LE(audio.frames(), written);
        EXPECT_LE(written - audio.frames(), kRate);
        const auto all = ramp(written);
        // Compares only the frames the header admits to; they must be the start of the same ramp.
        EXPECT_TRUE(std::equal(audio.samples.begin(), audio.samples.end(), all.begin()));
    }
}

TEST_F(WavWriterTest, NeverWritesPastTheLimitOfTheSizeFields)
{
    // Three full buffers and 100 bytes, 57700 in all, so the fourth block fits only with its first
    // 25 frames.
    const std::uint32_t limit = 3 * 19200 + 100;
    const auto block = ramp(4800);
    {
        WavWriter writer(path(), contextAt(48000), limit);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(writer.hasRoomFor(19200));
            writer.write(block.data(), 19200);
        }
        EXPECT_FALSE(writer.hasRoomFor(19200));
        EXPECT_TRUE(writer.hasRoomFor(100));
        writer.write(block.data(), 19200); // a caller that ignores the limit still gets a sound file
    }
    EXPECT_EQ(le32At(fileBytes(path()), 40), limit);
    EXPECT_EQ(decodeAudioFile(path()).frames(), limit / 4);
    EXPECT_EQ(WavWriter::kMaxDataBytes % 4, 0u);
    // The RIFF field holds the data size plus 36 and must fit in 32 bits. The sum is widened to 64
    // bits so that it cannot wrap and pass by mistake.
    EXPECT_LE(std::uint64_t{WavWriter::kMaxDataBytes} + 36, 0xFFFFFFFFull);
}

TEST_F(WavWriterTest, HeaderThatCannotBeWrittenRaisesWithTheSystemReason)
{
    // On Linux /dev/full opens normally but fails every write with ENOSPC, so the constructor
    // itself must throw while writing the header.
    try {
        WriterContext device = contextAt(44100);
        device.replaceExisting = true; // it exists, as every device does
        WavWriter writer(QStringLiteral("/dev/full"), device);
        FAIL();
    } catch (const WriterError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Can not create file header: No space left on device"));
    }
}

} // namespace
