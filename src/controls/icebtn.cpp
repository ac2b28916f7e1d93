#include "controls/icebtn.h"

#include "controls/skinpixels.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kFadeIntervalMs = 20;
}

TiceBtn::TiceBtn(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
    m_timer.setInterval(kFadeIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TiceBtn::fadeTick);
}

void TiceBtn::setPic(const QImage& picture)
{
    m_pic = picture;
    resize(picture.deviceIndependentSize().toSize());
    show(m_pic);
}

void TiceBtn::show(const QImage& picture)
{
    m_frame = picture;
    update();
}

void TiceBtn::fadeTick()
{
    const FadeTick tick = iceFadeTick(m_level, m_step);
    m_level = tick.level;
    if (!tick.draw) {
        m_timer.stop();
        return;
    }
    if (!m_picUp.isNull())
        show(crossFade(m_picUp, m_pic, m_level));
}

void TiceBtn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_frame.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawImage(0, 0, m_frame);
}

void TiceBtn::enterEvent(QEnterEvent*)
{
    if (m_supported) {
        m_mouseOver = true;
        if (m_pressed) {
            show(m_picDown);
        } else {
            m_step = 2;
            m_timer.start();
        }
    }
    emit mouseEntered();
}

void TiceBtn::leaveEvent(QEvent*)
{
    if (m_supported) {
        m_mouseOver = false;
        m_step = -2;
        m_timer.start();
    }
    emit mouseLeft();
}

void TiceBtn::mousePressEvent(QMouseEvent* event)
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
            show(m_picDown);
        }
    }
    emit mouseDown();
}

void TiceBtn::mouseReleaseEvent(QMouseEvent* event)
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
            show(m_picUp);
    }
    emit mouseUp();
    if (armed && m_enabled && rect().contains(event->position().toPoint()))
        emit clicked();
}
