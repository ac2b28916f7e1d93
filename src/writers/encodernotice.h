#pragma once

#include <QString>

namespace aurevant {

class UserMessages;

// Shows an encoder's complaint the first time it happens in a file and stays quiet after, so
// that a failing encoder does not open a message box for every block. One per writer.
class EncoderNotice {
public:
    EncoderNotice(UserMessages* messages, QString text) : m_messages(messages), m_text(std::move(text)) { }

    void report();
    bool reported() const { return m_reported; }

private:
    UserMessages* m_messages;
    QString m_text;
    bool m_reported = false;
};

} // namespace aurevant
