/*
 * Runs a picture button straight on QWidget, with its own timer, pointer flags and click logic.
 * Pointer events set the fade direction and start the timer; a tick turns the level into a scaled
 * copy of the hover picture, and paintEvent() picks what to draw from m_shown. With effects
 * unsupported the pointer leaves the pictures alone, but the mouse signals and clicks still go
 * out. Setting m_shown paints nothing by itself, so each change is followed by update().
 */
#include "controls/pngbutton.h"

#include "controls/skinpixels.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kFadeIntervalMs = 40;
constexpr int kFadeStep = 20;
} // namespace

TPngButton::TPngButton(QWidget* parent) : QWidget(parent)
{
    resize(100, 100);
    m_timer.setInterval(kFadeIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TPngButton::fadeTick);
}

QImage TPngButton::toPremultiplied(const QImage& picture)
{
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TPngButton::setPic(const QImage& picture)
{
    m_pic = toPremultiplied(picture);
    resize(picture.deviceIndependentSize().toSize());
    m_shown = Shown::Normal;
    update();
}

void TPngButton::fadeTick()
{
    const FadeTick tick = pngFadeTick(m_level, m_delta);
    m_level = tick.level;
    if (!tick.draw) {
        m_timer.stop();
        return;
    }
    // The hover picture's own alpha, scaled by the level.
    QImage layer = m_picUp.convertToFormat(QImage::Format_ARGB32);
    // Only alpha changes, which works because the layer is not premultiplied here: at level 120 an
    // alpha of 200 becomes 94.
    for (int y = 0; y < layer.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), fadedAlpha(m_level, qAlpha(row[x])));
    }
    m_hoverLayer = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_shown = Shown::Faded;
    update();
}

void TPngButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    switch (m_shown) {
    case Shown::Normal:
        painter.drawImage(0, 0, m_pic);
        break;
    case Shown::Faded:
        painter.drawImage(0, 0, m_pic);
        painter.drawImage(0, 0, m_hoverLayer);
        break;
    case Shown::Down:
        painter.drawImage(0, 0, m_picDown);
        break;
    case Shown::Up:
        painter.drawImage(0, 0, m_picUp);
        break;
    }
}

void TPngButton::enterEvent(QEnterEvent*)
{
    if (m_supported) {
        m_mouseOver = true;
        if (m_pressed) {
            m_shown = Shown::Down;
            update();
        } else {
            m_delta = kFadeStep;
            m_timer.start();
        }
    }
    emit mouseEntered();
}

void TPngButton::leaveEvent(QEvent*)
{
    if (m_supported) {
        m_mouseOver = false;
        // The fade back starts from the level reached so far, not from the full hover picture.
        m_delta = -kFadeStep;
        m_timer.start();
    }
    emit mouseLeft();
}

void TPngButton::mousePressEvent(QMouseEvent* event)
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
            // A tick after this point would replace the pressed picture with the faded one, so the
            // timer has to stop.
            m_timer.stop();
            m_shown = Shown::Down;
            update();
        }
    }
    emit mouseDown();
}

void TPngButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The flag is cleared before any signal goes out, so a slot finds the press already finished.
    const bool armed = m_clickArmed;
    m_clickArmed = false;
    if (m_supported) {
        m_pressed = false;
        if (m_mouseOver) {
            m_shown = Shown::Up;
            update();
        }
    }
    // A slot on mouseUp() that disables the button still prevents the click, since m_enabled is
    // read afterwards.
    emit mouseUp();
    if (armed && m_enabled && rect().contains(event->position().toPoint()))
        emit clicked();
}
