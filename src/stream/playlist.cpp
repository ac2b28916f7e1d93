/*
 * Decides whether an answer is a playlist and picks the stream address out of its text.
 * playlistKind() goes by Content-Type and extension before the body is there, isHlsPlaylist() by
 * the body itself, and firstStreamEntry() needs both the kind and the body.
 */
#include "stream/playlist.h"

#include <QByteArray>
#include <QList>

namespace aurevant {

namespace {

std::optional<QUrl> streamAddress(QByteArrayView text, const QUrl& base)
{
    // A relative entry such as "live.mp3" takes its scheme, host and folder from `base`, so the
    // scheme can only be checked after resolving.
    const QUrl url = base.resolved(QUrl(QString::fromUtf8(text.trimmed().toByteArray()), QUrl::StrictMode));
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return std::nullopt;
    return url;
}

} // namespace

PlaylistKind playlistKind(QByteArrayView contentType, const QUrl& url)
{
    const QByteArray type = contentType.toByteArray().split(';').first().trimmed().toLower();
    if (type == "audio/x-scpls" || type == "audio/scpls")
        return PlaylistKind::Pls;
    if (type == "application/vnd.apple.mpegurl" || type == "application/x-mpegurl")
        return PlaylistKind::Hls;
    if (type == "audio/x-mpegurl" || type == "audio/mpegurl")
        return PlaylistKind::M3u;
    // This must follow the playlist types above, some of which also start with "audio/". Any other
    // audio type is a stream whatever its extension; the path counts only for types such as
    // "text/plain".
    if (type.startsWith("audio/") || type == "application/ogg")
        return PlaylistKind::None;
    const QString path = url.path().toLower();
    if (path.endsWith(QLatin1String(".pls")))
        return PlaylistKind::Pls;
    if (path.endsWith(QLatin1String(".m3u8")))
        return PlaylistKind::Hls;
    if (path.endsWith(QLatin1String(".m3u")))
        return PlaylistKind::M3u;
    return PlaylistKind::None;
}

bool isHlsPlaylist(QByteArrayView body)
{
    return body.indexOf("#EXT-X-") >= 0;
}

std::optional<QUrl> firstStreamEntry(QByteArrayView body, PlaylistKind kind, const QUrl& base)
{
    if (kind == PlaylistKind::Hls || kind == PlaylistKind::None || isHlsPlaylist(body))
        return std::nullopt;
    const QList<QByteArray> lines = body.first(std::min(body.size(), kMaxPlaylistBytes)).toByteArray().split('\n');
    if (kind == PlaylistKind::M3u) {
        for (const QByteArray& line : lines) {
            const QByteArray entry = line.trimmed();
            if (entry.isEmpty() || entry.startsWith('#'))
                continue;
            // The first entry decides: if its address is not usable, later lines are not tried.
            return streamAddress(entry, base);
        }
        return std::nullopt;
    }
    std::optional<QUrl> first;
    int firstNumber = 0;
    for (const QByteArray& line : lines) {
        const QByteArray entry = line.trimmed();
        const qsizetype equals = entry.indexOf('=');
        if (equals < 0 || !entry.first(equals).toLower().startsWith("file"))
            continue;
        bool ok = false;
        // In "File12=..." the equals sign is at 6, so two characters from index 4 give 12. "File="
        // has no number and is skipped.
        const int number = entry.sliced(4, equals - 4).toInt(&ok);
        // With File3, File1, File2 in this order, 3 is taken, 1 replaces it and 2 is passed over.
        // An entry with an unusable address never sets firstNumber, so it does not block a higher
        // one.
        if (!ok || (first && number >= firstNumber))
            continue;
        if (const std::optional<QUrl> url = streamAddress(entry.sliced(equals + 1), base)) {
            first = url;
            firstNumber = number;
        }
    }
    return first;
}

} // namespace aurevant
