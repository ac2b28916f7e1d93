#pragma once

#include <QByteArray>
#include <QString>

namespace aurevant {

// The little protocol between a start with a command (--record, --stop, ...) and the running
// instance, over the single-instance socket: the start sends one request line, the instance
// answers "OK" or "NO" on the first line, then lines of text for the user, and closes. Both
// sides accept only a peer of the same user.

inline const QByteArray kRequestAccepted = QByteArrayLiteral("OK");
inline const QByteArray kRequestRefused = QByteArrayLiteral("NO");
// A request line is a short word, "record" followed by a source (a device's or an application's
// name) or "mark" followed by a title; anything longer is not from us.
constexpr int kMaxRequestBytes = 1024;

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(int socketDescriptor);

struct InstanceAnswer {
    enum class Outcome {
        Answered,
        NotRunning, // nobody listens on the socket
        NoAnswer, // the peer did not answer in time, or closed without an answer
        OtherUser, // the socket belongs to another user's program
    };
    Outcome outcome = Outcome::NotRunning;
    bool accepted = false; // the first line said OK
    QString text; // the lines after the first
};

// Sends one request and reads the answer, all within `timeoutMs`; without `readAnswer` it leaves
// once the request is sent, and the outcome is Answered. Plain blocking socket calls: it runs
// before the program has any event loop or display.
InstanceAnswer sendInstanceRequest(
    const QString& socketPath, const QByteArray& request, int timeoutMs, bool readAnswer = true);

} // namespace aurevant
