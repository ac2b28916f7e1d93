#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <set>

class QLabel;
class QToolButton;

namespace aurevant {

class NoticeBoard;

// The main window's message line: the newest notice on one line in its colour, how many there
// are, all of them (newest first) in the tooltip, the newest's action ("Undo") where it has one,
// and a button that dismisses the newest. Hidden while there is none; never takes the focus.
// Lives in the user-interface thread.
class NoticeLine : public QWidget {
    Q_OBJECT
public:
    // The topic of a notice that tells of something done ("Saved the last 30 s to …"): shown in a
    // neutral colour, it goes by itself after a few seconds. A problem's notice stays until dismissed.
    static inline const QString kDoneTopic = QStringLiteral("done");

    NoticeLine(NoticeBoard& board, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showNewest();

    NoticeBoard& m_board;
    QLabel* m_text;
    QToolButton* m_action;
    QToolButton* m_dismiss;
    std::set<std::uint64_t> m_timedDone;
};

} // namespace aurevant
