#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <optional>

class QNetworkReply;

namespace aurevant {

// Asks the project's server for the newest version number, without ever blocking: one request at
// a time, HTTPS only, at most 5 s and 2048 bytes. Nothing is downloaded or run. A request still
// running when the object goes is dropped. Lives in the user-interface thread.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Newer, // the server offers a newer version
        NotNewer, // the same or an older one
        Failed, // no usable answer: no connection, not HTTP 200, not a version, too long, too slow
    };
    Q_ENUM(Outcome)
    static constexpr int kTimeLimitMs = 5000;
    static constexpr int kMaxAnswerBytes = 2048;

    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Plain HTTP to 127.0.0.1, ::1 or localhost, for a test's own server.
    void allowPlainHttpOnLoopback(bool allowed) { m_plainHttpOnLoopback = allowed; }
    // Starts a check of `address` against the program's version `ownVersion`; `finished` follows,
    // also for an address that is refused. Does nothing while a check runs (returns false).
    bool start(const QUrl& address, const QString& ownVersion);
    bool running() const { return !m_reply.isNull(); }

    // The version in an answer, when the answer is one: HTTP 200 and, trimmed, a.b.c.d with one
    // to four digits in each part.
    static std::optional<QString> versionInAnswer(int httpStatus, const QByteArray& body);

signals:
    // `offeredVersion` is the server's version (only with Newer and NotNewer).
    void finished(UpdateCheck::Outcome outcome, const QString& offeredVersion);

private:
    bool addressAllowed(const QUrl& address) const;
    void readAvailable();
    void conclude();

    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timeLimit;
    QByteArray m_answer;
    QString m_ownVersion;
    bool m_tooLong = false;
    bool m_plainHttpOnLoopback = false;
};

} // namespace aurevant
