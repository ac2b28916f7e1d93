/*
 * Shows modal message boxes and returns the answer. showMessage and askYesNo get a parent from
 * boxParent and pass it to runMessageBox. That one maps the icon, fills in a missing caption and
 * blocks until a button is chosen.
 */
#include "mainwindow/windowmessages.h"

#include <QApplication>
#include <QMessageBox>

namespace aurevant {

int runMessageBox(QWidget* parent, UserMessages::Icon icon, const QString& caption, const QString& text, int buttons)
{
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    switch (icon) {
    case UserMessages::Icon::Information:
        break;
    case UserMessages::Icon::Warning:
        boxIcon = QMessageBox::Warning;
        break;
    case UserMessages::Icon::Error:
        boxIcon = QMessageBox::Critical;
        break;
    case UserMessages::Icon::Question:
        boxIcon = QMessageBox::Question;
        break;
    }
    QMessageBox box(boxIcon, caption.isEmpty() ? QStringLiteral("Aurevant") : caption,
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
        static_cast<QMessageBox::StandardButtons>(buttons), parent);
    // exec runs a nested event loop, so timers and signals are still served while the caller
    // waits.
    return box.exec();
}

QWidget* WindowMessages::boxParent() const
{
    // A dialog of the window's own (the event editor over the schedule) holds the input.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && m_window && modal->window() != m_window &&
        modal->parentWidget() && modal->parentWidget()->window() == m_window)
        return modal;
    // A window that is hidden or already destroyed (the QPointer is then null) gives null, and the
    // box becomes top-level.
    return m_window && m_window->isVisible() ? m_window.data() : nullptr;
}

void WindowMessages::showMessage(Icon icon, const QString& caption, const QString& text)
{
    runMessageBox(boxParent(), icon, caption, text, QMessageBox::Ok);
}

bool WindowMessages::askYesNo(Icon icon, const QString& caption, const QString& text)
{
    // Anything but Yes counts as No, a box closed without a choice included.
    return runMessageBox(boxParent(), icon, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace aurevant
