#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <memory>

class QSocketNotifier;

namespace aurevant {

// A program started for a scheduled event. It stays our child until it ends, so its process id
// cannot pass to another process while we may still signal it; its end is noticed through a
// process descriptor in the event loop and reaped at once. Destroying the object leaves a
// running program running. Lives in the user-interface thread.
class TaskProcess {
public:
    // Starts command[0] (searched in PATH when it holds no "/") with the remaining words as its
    // arguments; no shell is involved. The program gets our environment and current folder, and
    // no descriptors beyond standard input, output and error. Null with the system's reason in
    // `error` when it cannot be started.
    static std::unique_ptr<TaskProcess> start(const QStringList& command, QString* error);
    ~TaskProcess();
    TaskProcess(const TaskProcess&) = delete;
    TaskProcess& operator=(const TaskProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // False once the program has ended; its exit is reaped then.
    bool running();
    // SIGTERM, up to `milliseconds` to end, then SIGKILL; a program that has ended is left alone.
    void close(int milliseconds);

private:
    TaskProcess(pid_t pid, int pidfd);
    void reap();

    pid_t m_pid;
    int m_pidfd;
    bool m_reaped = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace aurevant
