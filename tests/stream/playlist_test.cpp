/*
 * Checks how an address is recognised as a playlist and how its stream is found. playlistKind()
 * decides from content type and URL, firstStreamEntry() picks the entry to open, and
 * isHlsPlaylist() tells HLS by the body.
 */
#include "stream/playlist.h"

#include <gtest/gtest.h>

using namespace aurevant;

TEST(Playlist, KnowsPlaylistsByTypeElseByExtension)
{
    // A telling type wins over the extension: audio/mpeg at "stream.pls" is no playlist. A general
    // one such as text/plain leaves it to the extension, whose case and following query do not
    // matter.
    const struct {
        QByteArray type;
        QString url;
        PlaylistKind kind;
    } cases[] = {
        {"audio/x-scpls", "http://h/listen", PlaylistKind::Pls},
        {"audio/x-mpegurl; charset=utf-8", "http://h/listen", PlaylistKind::M3u},
        {"application/vnd.apple.mpegurl", "http://h/listen", PlaylistKind::Hls},
        {"audio/mpeg", "http://h/stream.pls", PlaylistKind::None},
        {"text/plain", "http://h/stream.pls?x=1", PlaylistKind::Pls},
        {"", "http://h/a.M3U", PlaylistKind::M3u},
        {"", "http://h/live.m3u8", PlaylistKind::Hls},
        {"application/octet-stream", "http://h/stream", PlaylistKind::None},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(playlistKind(entry.type, QUrl(entry.url)), entry.kind) << entry.url.toStdString();
}

TEST(Playlist, TakesTheFirstStreamEntry)
{
    // In a PLS the lowest number wins, not the first line. Entries of other schemes such as ftp or
    // file are passed over, and relative ones are resolved against this address.
    const QUrl base(QStringLiteral("http://radio.example/lists/station.pls"));
    const struct {
        PlaylistKind kind;
        QByteArray body;
        std::optional<QUrl> entry;
    } cases[] = {
        {PlaylistKind::Pls, "[playlist]\nFile2=http://b/2\r\nFile1=http://a/1\r\nNumberOfEntries=2\n",
            QUrl("http://a/1")},
        {PlaylistKind::Pls, "[playlist]\nfile3=https://c/3\n", QUrl("https://c/3")},
        {PlaylistKind::Pls, "[playlist]\nFile1=ftp://a/1\nFile2=relative/2\n",
            QUrl("http://radio.example/lists/relative/2")},
        {PlaylistKind::Pls, "[playlist]\nNumberOfEntries=0\n", std::nullopt},
        {PlaylistKind::M3u, "#EXTM3U\n#EXTINF:-1,Station\n\n  http://s/live  \nhttp://s/other\n",
            QUrl("http://s/live")},
        {PlaylistKind::M3u, "/absolute/stream\n", QUrl("http://radio.example/absolute/stream")},
        {PlaylistKind::M3u, "#EXTM3U\n#EXT-X-VERSION:3\nseg.ts\n", std::nullopt},
        {PlaylistKind::M3u, "file:///etc/passwd\n", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.body.toStdString());
        EXPECT_EQ(firstStreamEntry(entry.body, entry.kind, base), entry.entry);
    }
    EXPECT_TRUE(isHlsPlaylist("#EXTM3U\n#EXT-X-TARGETDURATION:10\n"));
    // Plain M3U files use #EXTINF too, so that tag alone does not make a playlist HLS.
    EXPECT_FALSE(isHlsPlaylist("#EXTM3U\n#EXTINF:-1,x\nhttp://a/\n"));
}
