/*
 * Checks that IcyDemux parts an ICY body into audio and metadata blocks. icyBody() builds such a
 * body from known audio, the test feeds it in pieces, and two callbacks collect what comes out for
 * comparison with the input.
 */
#include "stream/icydemux.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// An ICY body: the audio with a metadata block after every `interval` bytes.
QByteArray icyBody(const QByteArray& audio, int interval, const QList<QByteArray>& blocks)
{
    QByteArray body;
    for (qsizetype at = 0, block = 0; at < audio.size(); at += interval, ++block) {
        body += audio.mid(at, interval);
        // A last interval that is cut short gets no block, but one that is exactly full does: 7500
        // + 2500 is not above 10000, so the fourth block is written.
        if (at + interval > audio.size())
            break;
        const QByteArray text = blocks.value(block);
        // The length byte counts units of 16 bytes, rounded up: the 18 bytes of
        // "StreamTitle='One';" give 2, so 14 zeros fill the block to 32.
        const auto length = static_cast<char>((text.size() + 15) / 16);
        body += length;
        body += text + QByteArray(length * 16 - text.size(), '\0');
    }
    return body;
}

} // namespace

TEST(IcyDemux, SeparatesAudioFromMetadataInPiecesOfAnySize)
{
    QByteArray audio;
    for (int i = 0; i < 10000; ++i)
        audio += static_cast<char>((i * 7 + i / 255) & 0xFF);
    const QList<QByteArray> blocks{"StreamTitle='One';", "", QByteArray(255 * 16, 'm'), "StreamTitle='Two';"};
    const QByteArray body = icyBody(audio, 2500, blocks);
    // One byte at a time, a size that does not divide the interval, the interval, one more, and
    // the whole body at once.
    for (const int piece : {1, 7, 2500, 2501, 100000}) {
        SCOPED_TRACE(piece);
        QByteArray heard;
        QList<QPair<QByteArray, quint64>> metadata;
        IcyDemux demux(
            2500, [&](const char* data, std::size_t size) { heard.append(data, static_cast<qsizetype>(size)); },
            [&](QByteArrayView block, std::uint64_t offset) {
                metadata.append({block.toByteArray(), offset});
            });
        for (qsizetype at = 0; at < body.size(); at += piece)
            demux.feed(body.constData() + at, static_cast<std::size_t>(std::min<qsizetype>(piece, body.size() - at)));
        EXPECT_EQ(heard, audio);
        // An empty block (length byte 0) is no block.
        ASSERT_EQ(metadata.size(), 3);
        EXPECT_TRUE(metadata[0].first.startsWith("StreamTitle='One';"));
        EXPECT_EQ(metadata[0].first.size(), 32);
        // Offsets count audio bytes only, without the length bytes and blocks before them.
        EXPECT_EQ(metadata[0].second, 2500u);
        EXPECT_EQ(metadata[1].first.size(), 4080);
        EXPECT_EQ(metadata[1].second, 7500u);
        EXPECT_EQ(metadata[2].second, 10000u);
    }
}

TEST(IcyDemux, WithoutAnIntervalEverythingIsAudio)
{
    // Read as a length byte, 0x05 would announce a block of 80 bytes.
    const QByteArray body(5000, '\x05');
    QByteArray heard;
    IcyDemux demux(
        0, [&](const char* data, std::size_t size) { heard.append(data, static_cast<qsizetype>(size)); },
        [](QByteArrayView, std::uint64_t) { FAIL(); });
    demux.feed(body.constData(), static_cast<std::size_t>(body.size()));
    EXPECT_EQ(heard, body);
}
