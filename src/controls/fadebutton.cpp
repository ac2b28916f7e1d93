/*
 * Shows a button picture and blends between the hover and normal pictures as its fade ticks.
 * fadeTick() and showNormal() share the fade level and step, and both show their result through
 * showFrame().
 */
#include "controls/fadebutton.h"

#include "controls/focusring.h"
#include "controls/skinpixels.h"

#include <QPainter>

namespace aurevant {

namespace {
constexpr int kFadeIntervalMs = 20;
}

FadeButton::FadeButton(QWidget* parent) : SkinnedButton(parent, kFadeIntervalMs)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FadeButton::setNormalPicture(const QImage& picture)
{
    m_normalPicture = picture;
    resize(picture.deviceIndependentSize().toSize());
    showFrame(m_normalPicture);
}

void FadeButton::showFrame(const QImage& picture)
{
    m_frame = picture;
    update();
}

void FadeButton::fadeTick()
{
    const FadeTick tick = fadeButtonTick(m_level, m_step);
    m_level = tick.level;
    // The last tick draws nothing, so the frame shown before it stays.
    if (!tick.draw) {
        stopFade();
        return;
    }
    if (!m_hoverPicture.isNull())
        showFrame(crossFade(m_hoverPicture, m_normalPicture, m_level));
}

void FadeButton::showNormal()
{
    m_level = 32;
    m_step = 2;
    showFrame(m_normalPicture);
}

void FadeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Qt erases no background for an opaque widget, so without a frame it is filled here.
    if (m_frame.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawImage(0, 0, m_frame);
    if (hasFocus())
        drawFocusRing(painter, rect());
}

} // namespace aurevant
