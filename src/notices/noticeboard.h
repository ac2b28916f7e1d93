#pragma once

#include "base/messages.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace aurevant {

class DesktopNotifier;

// What the program tells the user while it records: kept newest first until the user dismisses
// it, shown by the main window's message line, and passed to the desktop's notifications while
// the window cannot be seen. Nothing here waits for anyone. A notice may belong to a topic (a
// lost sound server, say), so that it goes away by itself once that is over. Lives in the
// user-interface thread.
class NoticeBoard : public QObject {
    Q_OBJECT
public:
    struct Notice {
        std::uint64_t id = 0;
        UserMessages::Icon icon = UserMessages::Icon::Information;
        QString caption;
        QString text;
        QDateTime time;
        QString topic;
        // What the user may do about it from the message line ("Undo"); none when empty.
        QString actionText;
        std::function<void()> action;
    };

    explicit NoticeBoard(QObject* parent = nullptr);

    // Where notices also go while `windowUnseen` says the main window cannot be seen.
    void setDesktopNotifier(DesktopNotifier* notifier, std::function<bool()> windowUnseen);

    // The notice posted; a notice of the same topic replaces the earlier one, and is not passed
    // to the desktop's notifications again.
    std::uint64_t post(
        UserMessages::Icon icon, const QString& caption, const QString& text, const QString& topic = QString());
    // The same with something the user may do about it: the message line offers `actionText`,
    // which dismisses the notice and runs `action`.
    std::uint64_t post(UserMessages::Icon icon, const QString& caption, const QString& text, const QString& actionText,
        std::function<void()> action);
    // Takes the notice away and runs its action; nothing when it is gone.
    void runAction(std::uint64_t id);
    void dismiss(std::uint64_t id);
    void dismissTopic(const QString& topic);
    // Newest first.
    const std::vector<Notice>& notices() const { return m_notices; }

signals:
    void changed();

private:
    std::vector<Notice> m_notices;
    std::uint64_t m_nextId = 1;
    DesktopNotifier* m_notifier = nullptr;
    std::function<bool()> m_windowUnseen;
};

// The recorder's, the capture's and the scheduler's messages as notices: never a box, never a
// question (each is answered No).
class NoticeMessages final : public UserMessages {
public:
    explicit NoticeMessages(NoticeBoard& board) : m_board(board) { }
    void showMessage(Icon icon, const QString& caption, const QString& text) override
    {
        m_board.post(icon, caption, text);
    }
    void showNotice(Icon icon, const QString& caption, const QString& text, const QString& topic) override
    {
        m_board.post(icon, caption, text, topic);
    }
    void withdrawNotice(const QString& topic) override { m_board.dismissTopic(topic); }
    bool askYesNo(Icon, const QString&, const QString&) override { return false; }

private:
    NoticeBoard& m_board;
};

} // namespace aurevant
