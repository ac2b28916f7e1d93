#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace aurevant {

class NoticeBoard;

// The main window's message line: the newest notice on one line in its colour, how many there
// are, all of them (newest first) in the tooltip, and a button that dismisses the newest. Hidden
// while there is none; never takes the focus. Lives in the user-interface thread.
class NoticeLine : public QWidget {
    Q_OBJECT
public:
    NoticeLine(NoticeBoard& board, QWidget* parent);

private:
    void showNewest();

    NoticeBoard& m_board;
    QLabel* m_text;
    QToolButton* m_dismiss;
};

} // namespace aurevant
