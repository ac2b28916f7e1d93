#include "settingswindow/updatecheck.h"

#include "base/programinfo.h"
#include "settings/systemhelpers.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace aurevant {

namespace {

// The desktop's proxy settings (on Linux the http_proxy, https_proxy and no_proxy variables).
class SystemProxies final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override { return systemProxyForQuery(query); }
};

} // namespace

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent)
{
    m_network.setProxyFactory(new SystemProxies); // owned by the manager
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setInterval(kTimeLimitMs);
    connect(&m_timeLimit, &QTimer::timeout, this, [this] {
        if (m_reply)
            m_reply->abort();
    });
}

// The request ends here, unheard: aborting it later, with the manager, would report to members
// that are already gone.
UpdateCheck::~UpdateCheck()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool UpdateCheck::addressAllowed(const QUrl& address) const
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    if (address.scheme() == QLatin1String("https"))
        return true;
    if (address.scheme() != QLatin1String("http") || !m_plainHttpOnLoopback)
        return false;
    const QHostAddress host(address.host());
    return address.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
}

bool UpdateCheck::start(const QUrl& address, const QString& ownVersion)
{
    if (running())
        return false;
    if (!addressAllowed(address)) {
        // Reported as any other failure, after the caller has returned.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(Outcome::Failed, QString()); }, Qt::QueuedConnection);
        return true;
    }
    m_ownVersion = ownVersion;
    m_answer.clear();
    m_tooLong = false;

    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Aurevant/") + programVersion());
    // Redirects stay on HTTPS (Qt's default policy); the answer is never cached.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_network.get(request);
    m_reply->setReadBufferSize(kMaxAnswerBytes + 1);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateCheck::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::conclude);
    m_timeLimit.start();
    return true;
}

void UpdateCheck::readAvailable()
{
    m_answer += m_reply->read(kMaxAnswerBytes + 1 - m_answer.size());
    if (m_answer.size() > kMaxAnswerBytes) {
        // A version number is a few bytes; whatever sends more is not answering our question.
        m_tooLong = true;
        m_reply->abort();
    }
}

void UpdateCheck::conclude()
{
    m_timeLimit.stop();
    if (!m_tooLong && m_reply->error() == QNetworkReply::NoError)
        readAvailable();
    const bool answered = !m_tooLong && m_reply->error() == QNetworkReply::NoError;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_reply->deleteLater();
    m_reply.clear();

    const std::optional<QString> offered = answered ? versionInAnswer(status, m_answer) : std::nullopt;
    if (!offered) {
        emit finished(Outcome::Failed, QString());
        return;
    }
    emit finished(isNewerVersion(*offered, m_ownVersion) ? Outcome::Newer : Outcome::NotNewer, *offered);
}

std::optional<QString> UpdateCheck::versionInAnswer(int httpStatus, const QByteArray& body)
{
    static const QRegularExpression version(QStringLiteral("^\\d{1,4}(\\.\\d{1,4}){3}$"));
    if (httpStatus != 200)
        return std::nullopt;
    const QString text = QString::fromLatin1(body).trimmed();
    if (!version.match(text).hasMatch())
        return std::nullopt;
    return text;
}

} // namespace aurevant
