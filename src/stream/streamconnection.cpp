/*
 * Keeps one station's stream coming: request() sends the GET, headersArrived() sorts the answer
 * into playlist or stream, readBody() collects the one and passes on the other, and
 * replyFinished() follows a playlist's entry, refuses, or hands over to retryLater(). The retry
 * timer then starts again from m_url. m_open gates all of this, and is cleared before refused() is
 * emitted, so no further try follows. m_playlist and m_streaming belong to a single connection,
 * while m_outage, m_retryDelayMs and m_lastData carry over from one to the next.
 */
#include "stream/streamconnection.h"

#include "base/programinfo.h"
#include "stream/icysocket.h"
#include "stream/playlist.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <algorithm>

namespace aurevant {

namespace {

constexpr int kMaxRedirects = 5;
constexpr int kMaxPlaylistDepth = 3;
constexpr int kFirstRetryDelayMs = 500;
// A station that sends nothing for this long is gone.
constexpr int kSilentStationMs = 15000;
constexpr qint64 kReadBufferBytes = 64 * 1024;
constexpr qint64 kMaxMetaInterval = 1 << 20;
constexpr int kMaxStationNameLength = 200;
// Qt reads the headers whole; what a station may send beyond this is refused.
constexpr qsizetype kMaxHeaderBytes = 32 * 1024;

} // namespace

StreamConnection::StreamConnection(const QUrl& url, const QList<QSslCertificate>& trusted, QObject* parent)
    : QObject(parent), m_url(url), m_trusted(trusted)
{
    m_retry.setSingleShot(true);
    // A retry goes back to the station's own address at depth 0, so a playlist is read afresh and
    // may name another stream by then.
    connect(&m_retry, &QTimer::timeout, this, [this] { request(m_url, 0); });
}

StreamConnection::~StreamConnection()
{
    close();
}

void StreamConnection::open()
{
    if (m_open)
        return;
    m_open = true;
    // Made here and not in the constructor, so that the manager belongs to the thread that calls
    // open().
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    request(m_url, 0);
}

void StreamConnection::close()
{
    m_open = false;
    m_retry.stop();
    if (m_icySocket) {
        m_icySocket->disconnect(this);
        m_icySocket->close();
        m_icySocket.release()->deleteLater();
    }
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        // abort() emits finished() at once. With the signals disconnected and m_reply already
        // null, replyFinished() does not run and no retry is started.
        reply->disconnect(this);
        reply->abort();
        // close() is also called from slots of this reply's own signals, so the reply may only be
        // deleted once control is back in the event loop.
        reply->deleteLater();
    }
}

void StreamConnection::request(const QUrl& url, int playlistDepth)
{
    if (!m_open)
        return;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        m_open = false;
        emit refused(tr("The address %1 is not an http or https address.").arg(url.toDisplayString()));
        return;
    }
    if (m_icyUrl) {
        openIcySocket(*m_icyUrl);
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Icy-MetaData", "1");
    // Asking for the bytes as they are keeps Qt from unpacking anything on the way.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Aurevant/") + AUREVANT_VERSION);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // When no data moves for this long, the reply is aborted with an error, and replyFinished()
    // treats it like any other loss.
    request.setTransferTimeout(kSilentStationMs);
    if (!m_trusted.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // This replaces the system's certificates and does not add to them, so only the given ones
        // can vouch for a server.
        ssl.setCaCertificates(m_trusted);
        request.setSslConfiguration(ssl);
    }
    m_playlist = false;
    m_streaming = false;
    m_playlistDepth = playlistDepth;
    m_playlistBody.clear();
    m_reply = m_network->get(request);
    // Bounds what Qt holds when the stream is read more slowly than it comes; further data waits
    // in the connection.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &StreamConnection::headersArrived);
    connect(m_reply, &QNetworkReply::readyRead, this, &StreamConnection::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &StreamConnection::replyFinished);
}

void StreamConnection::headersArrived()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An answer outside 200 to 299 sets neither flag, so its body is never passed on and
    // replyFinished() deals with the error. The flags also keep a repeated signal from emitting
    // opened() twice.
    if (status < 200 || status >= 300 || m_streaming || m_playlist)
        return;
    qsizetype headerBytes = 0;
    // The 4 stands for the ": " and the line end of each header: "icy-name" with a value of 10
    // bytes counts 8 + 10 + 4 = 22.
    for (const QNetworkReply::RawHeaderPair& pair : m_reply->rawHeaderPairs())
        headerBytes += pair.first.size() + pair.second.size() + 4;
    if (headerBytes > kMaxHeaderBytes) {
        close();
        emit refused(tr("The station at %1 sends headers too long to be a station's.").arg(m_url.toDisplayString()));
        return;
    }
    const QByteArray contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const PlaylistKind kind = playlistKind(contentType, m_reply->url());
    if (kind == PlaylistKind::Hls) {
        close();
        emit refused(tr("This address is an HLS playlist, which cannot be recorded as a stream."));
        return;
    }
    if (kind != PlaylistKind::None) {
        m_playlist = true;
        return;
    }
    bool valid = false;
    qint64 metaInterval = m_reply->rawHeader("icy-metaint").trimmed().toLongLong(&valid);
    // A missing, malformed, negative or oversized interval is told as 0, which means no metadata.
    if (!valid || metaInterval <= 0 || metaInterval > kMaxMetaInterval)
        metaInterval = 0;
    // A character takes at most 4 bytes in UTF-8, so 800 bytes are enough for 200 characters, and
    // a huge header is cut before it is decoded.
    const QString name = QString::fromUtf8(m_reply->rawHeader("icy-name").left(kMaxStationNameLength * 4))
                             .left(kMaxStationNameLength)
                             .trimmed();
    m_streaming = true;
    emit opened(contentType, metaInterval, name);
}

void StreamConnection::readBody()
{
    if (!m_reply)
        return;
    if (m_playlist) {
        // Asks for one byte more than is allowed, so that a playlist of exactly 65536 bytes passes
        // and one of 65537 is noticed.
        m_playlistBody += m_reply->read(kMaxPlaylistBytes + 1 - m_playlistBody.size());
        if (m_playlistBody.size() > kMaxPlaylistBytes) {
            close();
            emit refused(tr("The playlist at %1 is too long to be a station's.").arg(m_url.toDisplayString()));
        }
        return;
    }
    if (m_streaming)
        streamData(m_reply->readAll());
}

void StreamConnection::streamData(const QByteArray& data)
{
    if (data.isEmpty())
        return;
    if (m_outage) {
        m_outage = false;
        // Goes out before received(), so a listener knows of the gap before the first data after
        // it. The gap runs from the last data, or from the first failure if there never was any.
        emit back(m_lastData.isValid() ? m_lastData.elapsed() : 0);
    }
    // Only data resets the delay. A station that accepts connections but sends nothing keeps its
    // growing waits.
    m_retryDelayMs = kFirstRetryDelayMs;
    m_lastData.start();
    emit received(data);
}

void StreamConnection::replyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // Cleared first, because request() below stores the next reply in m_reply. The old one can
    // still be read here, as deleteLater() waits for the event loop.
    m_reply = nullptr;
    reply->deleteLater();
    if (!m_open)
        return;
    if (m_playlist && reply->error() == QNetworkReply::NoError) {
        // A playlist announced as plain M3U can still turn out to be HLS, which only its text
        // shows.
        if (isHlsPlaylist(m_playlistBody)) {
            m_open = false;
            emit refused(tr("This address is an HLS playlist, which cannot be recorded as a stream."));
            return;
        }
        const PlaylistKind kind =
            playlistKind(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->url());
        const std::optional<QUrl> entry = firstStreamEntry(m_playlistBody, kind, reply->url());
        // Playlists at depths 0, 1 and 2 are followed; one found at depth 3 is refused, which also
        // ends playlists that name each other in a circle.
        if (!entry || m_playlistDepth >= kMaxPlaylistDepth) {
            m_open = false;
            emit refused(tr("The playlist at %1 names no stream that can be recorded.").arg(m_url.toDisplayString()));
            return;
        }
        request(*entry, m_playlistDepth + 1);
        return;
    }
    // These two end the tries. Other errors, a playlist cut off halfway among them, lead to
    // another try.
    if (reply->error() == QNetworkReply::TooManyRedirectsError ||
        reply->error() == QNetworkReply::InsecureRedirectError) {
        m_open = false;
        emit refused(tr("The address %1 redirects too often or to an unsafe address.").arg(m_url.toDisplayString()));
        return;
    }
    const QString reason =
        reply->error() == QNetworkReply::NoError ? tr("the station closed the connection") : reply->errorString();
    retryLater(reason);
}

void StreamConnection::openIcySocket(const QUrl& url)
{
    m_streaming = false;
    m_icySocket = std::make_unique<IcySocket>(url, m_trusted);
    connect(m_icySocket.get(), &IcySocket::opened, this,
        [this, url](const QByteArray& contentType, qint64 metaInterval, const QString& name) {
            m_icyUrl = url;
            m_streaming = true;
            emit opened(contentType, metaInterval, name);
        });
    connect(m_icySocket.get(), &IcySocket::received, this, &StreamConnection::streamData);
    connect(m_icySocket.get(), &IcySocket::finished, this, [this](const QString& reason) {
        // The socket is still emitting this signal, so it is released and deleted later, not
        // destroyed on the spot.
        m_icySocket.release()->deleteLater();
        m_streaming = false;
        if (m_open)
            retryLater(reason);
    });
    m_icySocket->open();
}

void StreamConnection::retryLater(const QString& reason)
{
    if (!m_outage) {
        m_outage = true;
        // Gives back() a starting point when the station has not sent anything yet.
        if (!m_lastData.isValid())
            m_lastData.start();
        emit lost(tr("The station %1 cannot be heard (%2); trying again.").arg(m_url.toDisplayString(), reason));
    }
    m_retry.start(m_retryDelayMs);
    // The waits are 500, 1000, 2000, 4000 and 8000 ms, then 10000 each time, since 16000 is over
    // the limit.
    m_retryDelayMs = std::min(m_retryDelayMs * 2, kMaxRetryDelayMs);
}

} // namespace aurevant
