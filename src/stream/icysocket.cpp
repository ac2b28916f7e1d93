/*
 * Fetches a station's stream over TCP or TLS with its own small HTTP client. Once connected,
 * sendRequest asks for the stream; readSocket gathers the headers up to the blank line, emits
 * opened, then passes the body on through received. Timeouts, socket errors, disconnection and
 * refused headers all meet in end, which closes the socket before it emits finished. open does not
 * clear m_ended, so an object serves one connection.
 */
#include "stream/icysocket.h"

#include "base/programinfo.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace aurevant {

namespace {

constexpr int kSilentStationMs = 15000;
constexpr qint64 kMaxMetaInterval = 1 << 20;
constexpr int kMaxStationNameLength = 200;

} // namespace

IcySocket::IcySocket(const QUrl& url, const QList<QSslCertificate>& trusted, QObject* parent)
    : QObject(parent), m_url(url), m_trusted(trusted)
{
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, [this] { end(tr("the station sent nothing for too long")); });
}

IcySocket::~IcySocket()
{
    close();
}

void IcySocket::open()
{
    const bool secure = m_url.scheme() == QLatin1String("https");
    if (secure) {
        auto socket = std::make_unique<QSslSocket>();
        if (!m_trusted.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            // This list replaces the default authorities instead of adding to them.
            ssl.setCaCertificates(m_trusted);
            socket->setSslConfiguration(ssl);
        }
        // Waits for the finished handshake, not just the connection, so the request goes out
        // encrypted.
        connect(socket.get(), &QSslSocket::encrypted, this, &IcySocket::sendRequest);
        // Any certificate error ends the connection; none is ignored.
        connect(socket.get(), &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            end(errors.isEmpty() ? QString() : errors.first().errorString());
        });
        m_socket = std::move(socket);
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        connect(m_socket.get(), &QTcpSocket::connected, this, &IcySocket::sendRequest);
    }
    // A full buffer makes the socket stop taking data from the network, which bounds memory when
    // reading lags.
    m_socket->setReadBufferSize(64 * 1024);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &IcySocket::readSocket);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, [this] { end(tr("the station closed the connection")); });
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, [this] { end(m_socket->errorString()); });
    // Started before connecting, so it also covers name lookup and handshake; each later read
    // restarts it.
    m_silence.start(kSilentStationMs);
    const quint16 port = static_cast<quint16>(m_url.port(secure ? 443 : 80));
    if (secure)
        static_cast<QSslSocket*>(m_socket.get())->connectToHostEncrypted(m_url.host(), port);
    else
        m_socket->connectToHost(m_url.host(), port);
}

void IcySocket::close()
{
    m_ended = true;
    m_silence.stop();
    if (m_socket) {
        // Disconnected first, so that the abort cannot report back into end.
        m_socket->disconnect(this);
        m_socket->abort();
        // close may run inside one of this socket's own signals, where deleting it at once would
        // pull it from under its caller.
        m_socket.release()->deleteLater();
    }
}

void IcySocket::sendRequest()
{
    const QByteArray path =
        m_url.path(QUrl::FullyEncoded).isEmpty() ? QByteArray("/") : m_url.path(QUrl::FullyEncoded).toUtf8();
    const QByteArray query = m_url.hasQuery() ? '?' + m_url.query(QUrl::FullyEncoded).toUtf8() : QByteArray();
    // HTTP/1.0 keeps the reply from being chunked, which readSocket does not decode. The
    // Icy-MetaData line asks for metadata within the audio.
    m_socket->write("GET " + path + query + " HTTP/1.0\r\nHost: " + m_url.authority(QUrl::FullyEncoded).toUtf8() +
        "\r\nIcy-MetaData: 1\r\nUser-Agent: Aurevant/" AUREVANT_VERSION "\r\nAccept: */*\r\nConnection: close\r\n\r\n");
}

void IcySocket::readSocket()
{
    if (m_ended)
        return;
    m_silence.start(kSilentStationMs);
    if (m_inBody) {
        const QByteArray data = m_socket->readAll();
        if (!data.isEmpty())
            emit received(data);
        return;
    }
    // Reads no more than the longest allowed headers and their blank line; anything beyond stays
    // in the socket.
    m_header += m_socket->read(kMaxHeaderBytes + 4 - m_header.size());
    const qsizetype end = m_header.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_header.size() > kMaxHeaderBytes)
            this->end(tr("the station's headers are too long"));
        return;
    }
    QByteArray body = m_header.mid(end + 4);
    const QList<QByteArray> lines = m_header.left(end).split('\n');
    m_header.clear();
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    // Takes "ICY 200 OK" as well as "HTTP/1.0 200 OK"; any other status, redirects included, ends
    // the stream.
    if (status.size() < 2 || (status[0] != "ICY" && !status[0].startsWith("HTTP/1.")) || status[1] != "200") {
        this->end(tr("the station answered %1").arg(QString::fromLatin1(lines.first().trimmed().left(80))));
        return;
    }
    QByteArray contentType, metaInterval, name;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splits at the first colon only, so values may contain more; trimming removes the
        // carriage return left by the line split.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (key == "content-type")
            contentType = value;
        else if (key == "icy-metaint")
            metaInterval = value;
        else if (key == "icy-name")
            name = value;
    }
    bool valid = false;
    // A missing, malformed or out-of-range interval becomes 0, which IcyDemux takes as audio
    // throughout.
    qint64 interval = metaInterval.toLongLong(&valid);
    if (!valid || interval <= 0 || interval > kMaxMetaInterval)
        interval = 0;
    m_inBody = true;
    emit opened(contentType, interval,
        QString::fromUtf8(name.left(kMaxStationNameLength * 4)).left(kMaxStationNameLength).trimmed());
    body += m_socket->readAll();
    if (!m_ended && !body.isEmpty())
        emit received(body);
}

void IcySocket::end(const QString& reason)
{
    // An error and a disconnection can both arrive for one failure; only the first reason is
    // reported.
    if (m_ended)
        return;
    // What the socket still holds belongs to the stream.
    if (m_inBody && m_socket && m_socket->bytesAvailable() > 0)
        emit received(m_socket->readAll());
    close();
    emit finished(reason);
}

} // namespace aurevant
