#pragma once

#include "base/messages.h"

#include <QPointer>
#include <QWidget>

namespace aurevant {

// A box with the standard buttons over `parent` (top-level when null), the program's own caption
// where none is given; the button pressed.
int runMessageBox(QWidget* parent, UserMessages::Icon icon, const QString& caption, const QString& text, int buttons);

// The message boxes of one window (the settings, the schedule, the recording browser): each box
// belongs to that window, or to the dialog open over it, so that it never brings another window
// of the program to the front. Lives in the user-interface thread.
class WindowMessages final : public UserMessages {
public:
    explicit WindowMessages(QWidget* window = nullptr) : m_window(window) { }
    // The window is created after what it is given, this among them.
    void setWindow(QWidget* window) { m_window = window; }
    // The window or the dialog open over it: where its boxes go.
    QWidget* boxParent() const;

    void showMessage(Icon icon, const QString& caption, const QString& text) override;
    bool askYesNo(Icon icon, const QString& caption, const QString& text) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace aurevant
