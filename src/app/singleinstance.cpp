#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kRetryMs = 100;
const QByteArray kShowRequest = QByteArrayLiteral("show\n");

// The runtime folder belongs to the user alone; without one, a name of the user's own in the
// temporary folder.
QString socketPath(const QString& name)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(name);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2").arg(name).arg(::getuid()));
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), m_path(socketPath(name)), m_lock(m_path + QStringLiteral(".lock"))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kShowRequest.trimmed()))
                    emit activationRequested();
                socket->disconnectFromServer();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

SingleInstance::Claim SingleInstance::claim(QString* error)
{
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError) {
            if (askRunningInstance())
                return Claim::AlreadyRunning;
            *error = QStringLiteral("another instance is running but does not answer");
        } else {
            *error = QStringLiteral("cannot create the lock file %1").arg(m_lock.fileName());
        }
        return Claim::Failed;
    }
    // Holding the lock, a socket file that is still there was left by a crashed instance.
    QLocalServer::removeServer(m_path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_path)) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(m_path, m_server.errorString());
        return Claim::Failed;
    }
    return Claim::Claimed;
}

bool SingleInstance::askRunningInstance()
{
    const QDeadlineTimer patience(kAnswerWaitMs);
    do {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            probe.write(kShowRequest);
            probe.waitForBytesWritten(kConnectTimeoutMs);
            probe.disconnectFromServer();
            return true;
        }
        QThread::msleep(kRetryMs);
    } while (!patience.hasExpired());
    return false;
}
