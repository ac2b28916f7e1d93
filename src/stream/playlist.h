#pragma once

#include <QByteArrayView>
#include <QUrl>

#include <optional>

namespace aurevant {

// The playlists a station's address may name instead of its stream.
enum class PlaylistKind { None, Pls, M3u, Hls };

// The most of a playlist that is read; a longer one is no playlist of a station.
inline constexpr qsizetype kMaxPlaylistBytes = 64 * 1024;

// What the Content-Type, else the address's extension, says the answer is.
PlaylistKind playlistKind(QByteArrayView contentType, const QUrl& url);
// Whether a playlist's text is HLS (its #EXT-X- lines), whatever it was called.
bool isHlsPlaylist(QByteArrayView body);
// The first stream a .pls (File1=..., else the lowest FileN) or .m3u (the first line that is no
// comment) names, resolved against the playlist's own address; only http and https.
std::optional<QUrl> firstStreamEntry(QByteArrayView body, PlaylistKind kind, const QUrl& base);

} // namespace aurevant
