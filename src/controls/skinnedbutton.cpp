/*
 * Turns pointer, keyboard and timer events into signals and into calls on the subclass's drawing
 * hooks. Entering and leaving choose a direction and start the timer, whose ticks run until the
 * subclass calls stopFade(), or a press or a change of the enabled flag stops them. A press arms
 * the click and a release spends it, while keys click directly without the pressed look.
 */
#include "controls/skinnedbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace aurevant {

SkinnedButton::SkinnedButton(QWidget* parent, int fadeIntervalMs) : QWidget(parent)
{
    resize(100, 100);
    // Tab focus only: clicking with the mouse leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    m_timer.setInterval(fadeIntervalMs);
    // The connection names the base method, but the call is virtual, so a tick runs the subclass's
    // version.
    connect(&m_timer, &QTimer::timeout, this, &SkinnedButton::fadeTick);
}

void SkinnedButton::enterEvent(QEnterEvent*)
{
    if (m_supported) {
        m_mouseOver = true;
        if (m_pressed) {
            showPressed();
        } else {
            setFadeDirection(true);
            m_timer.start();
        }
    }
    emit mouseEntered();
}

void SkinnedButton::leaveEvent(QEvent*)
{
    if (m_supported) {
        m_mouseOver = false;
        setFadeDirection(false);
        m_timer.start();
    }
    emit mouseLeft();
}

void SkinnedButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (!m_enabled)
        return;
    m_clickArmed = true;
    if (m_supported) {
        m_pressed = true;
        if (m_mouseOver) {
            m_timer.stop();
            showPressed();
        }
    }
    emit mouseDown();
}

void SkinnedButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Only a press this button accepted can end in a click.
    const bool armed = m_clickArmed;
    m_clickArmed = false;
    if (m_supported) {
        m_pressed = false;
        if (m_mouseOver)
            showReleased();
    }
    emit mouseUp();
    if (armed && m_enabled && rect().contains(event->position().toPoint()))
        emit clicked();
}

// A command changed what the button means (Stop pressed, the recording ended): its lit look
// would claim otherwise. It lights again when the pointer next enters.
void SkinnedButton::setButtonEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_timer.stop();
    m_pressed = false;
    // Disarming here means that a press begun before the change cannot click when it is released
    // after it.
    m_clickArmed = false;
    showNormal();
}

void SkinnedButton::keyPressEvent(QKeyEvent* event)
{
    const bool pressKey =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that one is let through; Ctrl+Space and the
    // like go on to QWidget.
    if (!pressKey || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Repeats of a held key are swallowed, so holding it down clicks once.
    if (!event->isAutoRepeat() && m_enabled)
        emit clicked();
}

void SkinnedButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void SkinnedButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace aurevant
