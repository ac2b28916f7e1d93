/*
 * Blends the normal and hover pictures into one frame per fade tick, and paints whichever frame
 * showFrame() stored last.
 */
#include "controls/icebtn.h"

#include "controls/skinpixels.h"

#include <QPainter>

namespace {
constexpr int kFadeIntervalMs = 20;
}

TiceBtn::TiceBtn(QWidget* parent) : SkinnedButton(parent, kFadeIntervalMs)
{
    // Qt does not clear the background of an opaque widget, so paintEvent() has to fill the area
    // itself, even while there is no frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TiceBtn::setPic(const QImage& picture)
{
    m_pic = picture;
    resize(picture.deviceIndependentSize().toSize());
    showFrame(m_pic);
}

void TiceBtn::showFrame(const QImage& picture)
{
    m_frame = picture;
    update();
}

void TiceBtn::fadeTick()
{
    const FadeTick tick = iceFadeTick(m_level, m_step);
    m_level = tick.level;
    if (!tick.draw) {
        stopFade();
        return;
    }
    if (!m_picUp.isNull())
        showFrame(crossFade(m_picUp, m_pic, m_level));
}

void TiceBtn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_frame.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawImage(0, 0, m_frame);
}
