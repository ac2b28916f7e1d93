#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

// Keeps the program to one instance per user: the first start takes a lock file and listens on a
// local socket named "Aurevant" in the user's runtime folder; a later start connects to it, asks
// the first to come to the front and ends. The lock decides between two starts at the same
// moment. Owns the lock and the server; user-interface thread.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Claimed, // this is the only instance; it now listens
        AlreadyRunning, // another one runs and was asked to come to the front
        Failed, // neither could be done; the reason is in `error`
    };
    static constexpr int kAnswerWaitMs = 5000;

    explicit SingleInstance(QString name = QStringLiteral("Aurevant"), QObject* parent = nullptr);

    Claim claim(QString* error);
    QString serverPath() const { return m_path; }

signals:
    void activationRequested();

private:
    // Asks the instance that holds the lock to come forward; it may still be starting.
    bool askRunningInstance();

    QString m_path;
    QLockFile m_lock;
    QLocalServer m_server;
};
