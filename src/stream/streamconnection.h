#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace aurevant {

class IcySocket;

// The connection to a station: asks for its address over HTTP or HTTPS with ICY metadata,
// follows redirects and the playlists that name the stream (a server whose answer Qt cannot read
// is asked again through IcySocket), and while it is open connects again
// after any loss (0.5 s, doubling to 10 s), telling the loss once and the gap when the station is
// back. Lives on the thread of the take that owns it, whose event loop serves it.
class StreamConnection : public QObject {
    Q_OBJECT

public:
    // `trusted`: the only certificates HTTPS accepts, when not empty; else the system's.
    StreamConnection(const QUrl& url, const QList<QSslCertificate>& trusted, QObject* parent = nullptr);
    ~StreamConnection() override;

    void open();
    void close();

    // The longest wait between two tries.
    static constexpr int kMaxRetryDelayMs = 10000;

signals:
    // A connection carries the stream: its Content-Type, the ICY metadata interval (0: none) and
    // the station's name.
    void opened(const QByteArray& contentType, qint64 metaInterval, const QString& stationName);
    // The body of the stream as it comes (its metadata blocks still in it).
    void received(const QByteArray& data);
    // The station went away; told once until it is back.
    void lost(const QString& text);
    // The station is back, after this many milliseconds without its stream.
    void back(qint64 gapMs);
    // The address names nothing that can be recorded; no more tries.
    void refused(const QString& text);

private:
    void request(const QUrl& url, int playlistDepth);
    void headersArrived();
    void readBody();
    void replyFinished();
    void retryLater(const QString& reason);
    void streamData(const QByteArray& data);
    void openIcySocket(const QUrl& url);

    QUrl m_url;
    QList<QSslCertificate> m_trusted;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<IcySocket> m_icySocket;
    // Where the stream answered "ICY 200 OK", which later connections ask over a socket of their own.
    std::optional<QUrl> m_icyUrl;
    bool m_triedIcySocket = false;
    QTimer m_retry;
    bool m_open = false;
    bool m_playlist = false;
    bool m_streaming = false;
    int m_playlistDepth = 0;
    QByteArray m_playlistBody;
    int m_retryDelayMs = 500;
    bool m_outage = false;
    QElapsedTimer m_lastData;
};

} // namespace aurevant
