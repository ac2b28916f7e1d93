/*
 * Sends one request line over a Unix socket and sorts what happens into an InstanceAnswer. One
 * deadline covers sending and receiving together, and waitUntil() guards each socket call after
 * the connect. The peer's user is checked before the first byte goes out.
 */
#include "app/instancerequest.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace aurevant {

namespace {

// Bounds the memory a peer that keeps sending can make us use.
constexpr int kMaxAnswerBytes = 64 * 1024;

// Closes the socket on each of the many early returns; copying is disabled so that it is not
// closed twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Waits for `events` on the descriptor until the deadline; false when the time ran out.
bool waitUntil(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        // The remaining time is taken anew after each interruption, so signals do not stretch the
        // wait. A timeout of -1 makes a deadline that never ends, which poll() also reads as -1.
        // An error or hang-up counts as ready too, and the following send or recv reports it.
        const int result = ::poll(&entry, 1, static_cast<int>(deadline.remainingTime()));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

// Asks the kernel for the credentials it recorded for the connection, so the peer sends nothing
// for this. A failed query counts as a different user.
bool peerIsThisUser(int socketDescriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return false;
    return credentials.uid == ::getuid();
}

InstanceAnswer sendInstanceRequest(const QString& socketPath, const QByteArray& request, int timeoutMs, bool readAnswer)
{
    using Outcome = InstanceAnswer::Outcome;
    const QDeadlineTimer deadline(timeoutMs);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath.toLocal8Bit();
    // With >= one byte stays free for the terminating zero, which the zeroed address already
    // holds.
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return {Outcome::NotRunning, false, {}};
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));

    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return {Outcome::NotRunning, false, {}};
    // A local connect does not wait for the other side's event loop: it succeeds or fails at once.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {Outcome::NotRunning, false, {}};
    if (!peerIsThisUser(socket.get()))
        return {Outcome::OtherUser, false, {}};

    const QByteArray line = request + '\n';
    qsizetype sent = 0;
    while (sent < line.size()) {
        if (!waitUntil(socket.get(), POLLOUT, deadline))
            return {Outcome::NoAnswer, false, {}};
        // send() may take only part of the line, hence the offset. MSG_NOSIGNAL turns a closed
        // peer into an error return; otherwise SIGPIPE would end the program.
        const ssize_t written =
            ::send(socket.get(), line.constData() + sent, static_cast<std::size_t>(line.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno != EINTR)
            return {Outcome::NoAnswer, false, {}};
        sent += written > 0 ? written : 0;
    }

    if (!readAnswer)
        return {Outcome::Answered, true, {}};
    // The instance closes the connection after its answer.
    QByteArray answer;
    char buffer[4096];
    for (;;) {
        if (!waitUntil(socket.get(), POLLIN, deadline))
            return {Outcome::NoAnswer, false, {}};
        const ssize_t received = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        // Both the peer's close and a read error end the loop, and what has arrived is then judged
        // below. A complete answer without a close still runs into the deadline and becomes
        // NoAnswer.
        if (received <= 0)
            break;
        answer.append(buffer, received);
        if (answer.size() > kMaxAnswerBytes)
            return {Outcome::NoAnswer, false, {}};
    }
    // "OK\nSaved\n" gives accepted with the text "Saved\n". An "OK" without its newline may be cut
    // short and counts as no answer, as does any other first line.
    const qsizetype end = answer.indexOf('\n');
    if (end < 0)
        return {Outcome::NoAnswer, false, {}};
    const QByteArray verdict = answer.left(end);
    if (verdict != kRequestAccepted && verdict != kRequestRefused)
        return {Outcome::NoAnswer, false, {}};
    return {Outcome::Answered, verdict == kRequestAccepted, QString::fromUtf8(answer.mid(end + 1))};
}

} // namespace aurevant
