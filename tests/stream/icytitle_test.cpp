/*
 * Checks the two steps from an ICY metadata block to tags: streamTitle() takes the title text out
 * of the raw block, and tagsFromStreamTitle() parts that text into artist and title. Both run over
 * tables of input and expected result.
 */
#include "stream/icytitle.h"

#include <gtest/gtest.h>

using namespace aurevant;

TEST(StreamTitle, ReadsTheTitleOfAMetadataBlockSafely)
{
    // Quotes inside a title belong to it, and a missing end is tolerated. An empty title differs
    // from none, which is nullopt. Bytes that are not valid UTF-8 are read as Latin-1, so 0xE9
    // becomes "é".
    const struct {
        QByteArray block;
        std::optional<QString> title;
    } cases[] = {
        {QByteArray("StreamTitle='Artist - Song';StreamUrl='http://x/';") + QByteArray(13, '\0'),
            QStringLiteral("Artist - Song")},
        {"StreamTitle='It's Only Rock';", QStringLiteral("It's Only Rock")},
        {"StreamTitle='Say ';hello';';StreamUrl='';", QStringLiteral("Say ';hello';")},
        {"StreamTitle='No semicolon'", QStringLiteral("No semicolon")},
        {"StreamTitle='Cut short", QStringLiteral("Cut short")},
        {"StreamTitle='';", QString()},
        {"StreamUrl='http://x/';", std::nullopt},
        {"", std::nullopt},
        {"StreamTitle='Caf\xc3\xa9';", QStringLiteral("Caf\u00e9")},
        {"StreamTitle='Caf\xe9 M\xfcller';", QStringLiteral("Caf\u00e9 M\u00fcller")},
        {"StreamTitle='Before\0After';", QStringLiteral("Before")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.block.toStdString());
        EXPECT_EQ(streamTitle(entry.block), entry.title);
    }
    const QByteArray longBlock = "StreamTitle='" + QByteArray(4000, 'x') + "';";
    EXPECT_EQ(streamTitle(longBlock)->size(), kMaxStreamTitleLength);
}

TEST(StreamTitle, SplitsArtistFromTitleAtTheSpacedDash)
{
    // The first " - " parts the text, so "A - B - C" gives "A" and "B - C". With nothing on one
    // side, the whole text stays the title.
    const struct {
        QString text, artist, title;
    } cases[] = {
        {"Artist - Song", "Artist", "Song"},
        {"AC-DC - Back in Black", "AC-DC", "Back in Black"},
        {"A - B - C", "A", "B - C"},
        {"Just a title", "", "Just a title"},
        {" - Leading", "", " - Leading"},
        {"Trailing - ", "", "Trailing - "},
    };
    for (const auto& entry : cases) {
        const TrackTags tags = tagsFromStreamTitle(entry.text);
        EXPECT_EQ(tags.artist, entry.artist) << entry.text.toStdString();
        EXPECT_EQ(tags.title, entry.title) << entry.text.toStdString();
    }
}
