#pragma once

#include "app/instancerequest.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalSocket;

namespace aurevant {

// Keeps the program to one instance per user: the first start takes a lock file and listens on a
// local socket named "Aurevant" in the user's runtime folder; a later start connects to it,
// passes on its request (come to the front, or a command of its command line) and ends. The lock
// decides between two starts at the same moment. Connections of other users are dropped, and a
// peer that does not send its request line in time is cut off, so no peer can hold up the
// window. Owns the lock, the server and its connections; user-interface thread.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Claimed, // this is the only instance; it now listens
        AlreadyRunning, // another one runs and was given the request; its answer is in answer()
        Failed, // neither could be done; the reason is in `error`
    };
    static constexpr int kAnswerWaitMs = 5000;
    // A peer has this long to send its request line.
    static constexpr int kRequestWaitMs = 2000;
    // And the instance this long to answer; a request that waits for the recording to end
    // answers before.
    static constexpr int kAnswerLimitMs = 15000;
    static inline const QByteArray kShowRequest = QByteArrayLiteral("show");

    // Answers one request; `reply` takes the whole answer and may be called later, once.
    using RequestHandler =
        std::function<void(const QByteArray& request, std::function<void(const QByteArray& answer)> reply)>;

    explicit SingleInstance(QString name = QStringLiteral("Aurevant"), QObject* parent = nullptr);

    // `request` goes to an instance that already runs.
    Claim claim(QString* error, const QByteArray& request = kShowRequest);
    QString serverPath() const { return m_path; }
    const InstanceAnswer& answer() const { return m_answer; }
    // Requests other than "show"; without a handler they are refused.
    void setRequestHandler(RequestHandler handler) { m_handler = std::move(handler); }

    // The socket of the instance with this name, for a start that only sends a request. Empty,
    // with the reason in `error`, when there is no folder that belongs to this user alone.
    static QString socketPath(const QString& name = QStringLiteral("Aurevant"), QString* error = nullptr);

signals:
    void activationRequested();

private:
    // Gives the request to the instance that holds the lock; it may still be starting.
    bool askRunningInstance(const QByteArray& request);
    void acceptConnections();
    void readRequest(QLocalSocket* socket);
    void answerRequest(QLocalSocket* socket, const QByteArray& request);

    QString m_path;
    QString m_pathError;
    std::optional<QLockFile> m_lock; // beside the socket
    QLocalServer m_server;
    RequestHandler m_handler;
    InstanceAnswer m_answer;
};

} // namespace aurevant
