#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace aurevant {

// A small program for the task tests: a shell script file that records its arguments, its
// process id and the signals it gets. The script is the task itself; the code under test
// starts it without any shell of its own.
class TaskScript {
public:
    enum class Behaviour {
        RecordTerm, // waits; SIGTERM is written down, then it exits
        IgnoreTerm, // waits and ignores SIGTERM
        ExitAtOnce, // exits right after recording its arguments
    };

    TaskScript(const QString& folder, Behaviour behaviour, const QString& name = QStringLiteral("task.sh"))
        : m_folder(folder), m_path(folder + QLatin1Char('/') + name)
    {
        QString body = QStringLiteral("#!/bin/sh\n"
                                      "printf '%s\\0' \"$@\" > '%1/argv.tmp' && mv '%1/argv.tmp' '%1/argv'\n")
                           .arg(folder);
        switch (behaviour) {
        case Behaviour::RecordTerm:
            body +=
                QStringLiteral("trap 'echo TERM >> \"%1/signals\"; kill $child 2>/dev/null; wait $child; exit 0' TERM\n"
                               "sleep 60 & child=$!\n")
                    .arg(folder);
            break;
        case Behaviour::IgnoreTerm:
            body += QStringLiteral("trap 'echo TERM >> \"%1/signals\"' TERM\n").arg(folder);
            break;
        case Behaviour::ExitAtOnce:
            break;
        }
        body += QStringLiteral("echo $$ > '%1/pid.tmp' && mv '%1/pid.tmp' '%1/pid'\n").arg(folder);
        switch (behaviour) {
        case Behaviour::RecordTerm:
            body += QStringLiteral("wait $child\n");
            break;
        case Behaviour::IgnoreTerm:
            // No child process that would outlive the SIGKILL.
            body += QStringLiteral("while :; do :; done\n");
            break;
        case Behaviour::ExitAtOnce:
            body += QStringLiteral("exit 0\n");
            break;
        }
        QFile file(m_path);
        file.open(QIODevice::WriteOnly);
        file.write(body.toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    const QString& path() const { return m_path; }

    // Runs the event loop until the script has recorded its process id (it is then ready for
    // signals); 0 when it never does.
    pid_t waitUntilStarted() const
    {
        QDeadlineTimer guard(20000);
        while (!guard.hasExpired()) {
            QFile file(m_folder + QStringLiteral("/pid"));
            if (file.open(QIODevice::ReadOnly))
                return static_cast<pid_t>(file.readAll().trimmed().toLongLong());
            QCoreApplication::processEvents();
            usleep(5000);
        }
        return 0;
    }

    bool started() const { return QFile::exists(m_folder + QStringLiteral("/pid")); }

    QStringList arguments() const
    {
        QFile file(m_folder + QStringLiteral("/argv"));
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<no argv file>")};
        QByteArray bytes = file.readAll();
        QStringList words;
        if (bytes.isEmpty())
            return words;
        bytes.chop(1); // the last terminator
        for (const QByteArray& word : bytes.split('\0'))
            words.append(QString::fromUtf8(word));
        return words;
    }

    QString receivedSignals() const
    {
        QFile file(m_folder + QStringLiteral("/signals"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll()).trimmed();
    }

private:
    QString m_folder;
    QString m_path;
};

// Whether a process id is gone entirely: ended and reaped (a zombie still answers kill 0).
inline bool processGone(pid_t pid)
{
    return kill(pid, 0) == -1 && errno == ESRCH;
}

// Runs the event loop until `pid` is gone; false if it never goes.
inline bool waitUntilGone(pid_t pid)
{
    QDeadlineTimer guard(20000);
    while (!guard.hasExpired()) {
        if (processGone(pid))
            return true;
        QCoreApplication::processEvents();
        usleep(5000);
    }
    return false;
}

} // namespace aurevant
