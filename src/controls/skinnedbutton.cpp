#include "controls/skinnedbutton.h"

#include <QMouseEvent>

SkinnedButton::SkinnedButton(QWidget* parent, int fadeIntervalMs) : QWidget(parent)
{
    resize(100, 100);
    m_timer.setInterval(fadeIntervalMs);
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
