#include "scheduler/taskprocess.h"

#include "base/systemreason.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace aurevant {


namespace {

// After SIGKILL the kernel ends the process at once unless it is stuck in the kernel; we do
// not wait for that forever, the event loop reaps it later.
constexpr int kKillWaitMs = 1000;
constexpr int kPollStepMs = 5;

// Through the system calls themselves: the C library's header of this Debian release declares
// them without C linkage.
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

void pidfdSignal(int pidfd, int signal)
{
    syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// Whether the process behind `pidfd` ends within `milliseconds`.
bool waitForEnd(int pidfd, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    for (;;) {
        pollfd entry{pidfd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// True when `pid` is gone for us: reaped now, or not (or no longer) our child.
bool reapIfEnded(pid_t pid)
{
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    return result == pid || result < 0;
}

void endThroughDescriptor(int pidfd, pid_t pid, int milliseconds)
{
    if (!waitForEnd(pidfd, 0)) {
        pidfdSignal(pidfd, SIGTERM);
        if (!waitForEnd(pidfd, milliseconds)) {
            pidfdSignal(pidfd, SIGKILL);
            waitForEnd(pidfd, kKillWaitMs);
        }
    }
    reapIfEnded(pid);
}

// For kernels without process descriptors; only for our own child, which cannot be replaced
// by another process before we reap it.
void endChildByPolling(pid_t pid, int milliseconds)
{
    const auto waitForChild = [pid](int limit) {
        QDeadlineTimer deadline(limit);
        for (;;) {
            if (reapIfEnded(pid))
                return true;
            if (deadline.hasExpired())
                return false;
            usleep(kPollStepMs * 1000);
        }
    };
    if (waitForChild(0))
        return;
    kill(pid, SIGTERM);
    if (waitForChild(milliseconds))
        return;
    kill(pid, SIGKILL);
    waitForChild(kKillWaitMs);
}

class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // Descriptors of the recorder (sound server, open audio files) are none of the task's
        // business.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

std::unique_ptr<TaskProcess> TaskProcess::start(const QStringList& command, QString* error)
{
    if (command.isEmpty() || command.front().isEmpty()) {
        *error = systemReason(ENOENT);
        return nullptr;
    }
    std::vector<QByteArray> words;
    words.reserve(static_cast<std::size_t>(command.size()));
    for (const QString& word : command)
        words.push_back(QFile::encodeName(word));
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (result != 0) {
        *error = systemReason(result);
        return nullptr;
    }
    // Our child is not reaped yet, so this descriptor refers to exactly that process.
    const int pidfd = pidfdOpen(pid);
    return std::unique_ptr<TaskProcess>(new TaskProcess(pid, pidfd));
}

TaskProcess::TaskProcess(pid_t pid, int pidfd) : m_pid(pid), m_pidfd(pidfd)
{
    if (m_pidfd < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { reap(); });
}

TaskProcess::~TaskProcess()
{
    m_notifier.reset();
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

void TaskProcess::reap()
{
    if (!m_reaped && reapIfEnded(m_pid))
        m_reaped = true;
    if (m_reaped && m_notifier)
        m_notifier->setEnabled(false);
}

bool TaskProcess::running()
{
    reap();
    return !m_reaped;
}

void TaskProcess::close(int milliseconds)
{
    if (m_reaped)
        return;
    if (m_pidfd >= 0)
        endThroughDescriptor(m_pidfd, m_pid, milliseconds);
    else
        endChildByPolling(m_pid, milliseconds);
    reap();
}

} // namespace aurevant
