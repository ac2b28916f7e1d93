#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include <memory>

class QTcpSocket;

namespace aurevant {

// A station's stream over a socket of its own, for servers that answer "ICY 200 OK", which Qt's
// HTTP does not take: one HTTP/1.0 GET with Icy-MetaData, headers read up to a bound, then the
// body as it comes. Lives on the thread of the StreamConnection that owns it.
class IcySocket : public QObject {
    Q_OBJECT

public:
    IcySocket(const QUrl& url, const QList<QSslCertificate>& trusted, QObject* parent = nullptr);
    ~IcySocket() override;

    void open();
    void close();

    // The most the status line and headers may take.
    static constexpr qsizetype kMaxHeaderBytes = 32 * 1024;

signals:
    // The server said 200: its Content-Type, ICY metadata interval (0: none) and station name.
    void opened(const QByteArray& contentType, qint64 metaInterval, const QString& stationName);
    void received(const QByteArray& data);
    // The connection ended or failed, or the answer was no stream; `reason` says why.
    void finished(const QString& reason);

private:
    void sendRequest();
    void readSocket();
    void end(const QString& reason);

    QUrl m_url;
    QList<QSslCertificate> m_trusted;
    std::unique_ptr<QTcpSocket> m_socket;
    QTimer m_silence;
    QByteArray m_header;
    bool m_inBody = false;
    bool m_ended = false;
};

} // namespace aurevant
