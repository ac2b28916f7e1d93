#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace aurevant {

namespace {

constexpr int kRetryMs = 100;

} // namespace

// The session's runtime folder belongs to the user alone. Without one, a folder in the temporary
// folder that this program makes with mode 0700, or finds so: another user may have made it (or
// the folder Qt would use) first, to take the requests or to keep the program from starting.
QString SingleInstance::socketPath(const QString& name, QString* error)
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(name);
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("aurevant-%1").arg(::getuid()));
    const QByteArray encoded = QFile::encodeName(folder);
    ::mkdir(encoded.constData(), 0700);
    struct stat status { };
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & 077) != 0) {
        if (error)
            *error = tr("the folder %1 must be a folder of this user's own that nobody else may use "
                        "(mode 0700); remove it, or set XDG_RUNTIME_DIR")
                         .arg(folder);
        return QString();
    }
    return QDir(folder).filePath(name);
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent)
{
    m_path = socketPath(name, &m_pathError);
    if (!m_path.isEmpty())
        m_lock.emplace(m_path + QStringLiteral(".lock"));
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::Claim SingleInstance::claim(QString* error, const QByteArray& request)
{
    if (!m_lock) {
        *error = m_pathError;
        return Claim::Failed;
    }
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            if (askRunningInstance(request))
                return Claim::AlreadyRunning;
            *error = tr("another instance is running but does not answer");
        } else {
            *error = tr("cannot create the lock file %1").arg(m_lock->fileName());
        }
        return Claim::Failed;
    }
    // Holding the lock, a socket file that is still there was left by a crashed instance.
    QLocalServer::removeServer(m_path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_path)) {
        *error = tr("cannot listen on %1: %2").arg(m_path, m_server.errorString());
        return Claim::Failed;
    }
    return Claim::Claimed;
}

bool SingleInstance::askRunningInstance(const QByteArray& request)
{
    const QDeadlineTimer patience(kAnswerWaitMs);
    do {
        // Coming forward needs no answer; a command's answer is for the user.
        m_answer = sendInstanceRequest(m_path, request, kAnswerLimitMs, request != kShowRequest);
        if (m_answer.outcome == InstanceAnswer::Outcome::Answered)
            return true;
        // Another user's socket, or one that took the request and gave no answer: asking again
        // would not help.
        if (m_answer.outcome != InstanceAnswer::Outcome::NotRunning)
            return false;
        QThread::msleep(kRetryMs);
    } while (!patience.hasExpired());
    return false;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Cut off a peer that sends nothing, or never lets the answer go.
        auto* deadline = new QTimer(socket);
        deadline->setObjectName(QStringLiteral("requestDeadline"));
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(kRequestWaitMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    if (socket->property("requested").toBool())
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const QByteArray request = socket->readLine(kMaxRequestBytes + 1).trimmed();
    socket->setProperty("requested", true);
    if (auto* deadline = socket->findChild<QTimer*>(QStringLiteral("requestDeadline")))
        deadline->start(kAnswerLimitMs);
    // Not from inside the socket's own signal: a command may open a dialog, and the socket may
    // be cut off and deleted while it is open.
    QTimer::singleShot(0, this, [this, peer = QPointer<QLocalSocket>(socket), request] {
        if (peer)
            answerRequest(peer, request);
    });
}

void SingleInstance::answerRequest(QLocalSocket* socket, const QByteArray& request)
{
    QPointer<QLocalSocket> peer(socket);
    auto reply = [peer](const QByteArray& answer) {
        if (!peer)
            return;
        peer->write(answer);
        // Leaves once the answer has gone out; the deadline still stands if it never does.
        peer->disconnectFromServer();
    };
    if (request == kShowRequest) {
        emit activationRequested();
        reply(kRequestAccepted + '\n');
    } else if (m_handler) {
        m_handler(request, reply);
    } else {
        reply(kRequestRefused + QByteArrayLiteral("\nAurevant is still starting.\n"));
    }
}

} // namespace aurevant
