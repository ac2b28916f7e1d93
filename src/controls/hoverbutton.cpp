/*
 * Fades a button by scaling the alpha of its hover picture into a separate layer and painting that
 * layer over the normal picture. The base class decides when to fade and in which direction; a
 * tick moves the level, rebuilds the layer and asks for a repaint. paintEvent() chooses by m_shown
 * alone, so changes of look go through showPicture(), which also schedules the repaint.
 */
#include "controls/hoverbutton.h"

#include "controls/focusring.h"
#include "controls/skinpixels.h"

#include <QPainter>

namespace aurevant {

namespace {
constexpr int kFadeIntervalMs = 40;
constexpr int kFadeStep = 20;
} // namespace

HoverButton::HoverButton(QWidget* parent) : SkinnedButton(parent, kFadeIntervalMs)
{ }

QImage HoverButton::toPremultiplied(const QImage& picture)
{
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void HoverButton::setNormalPicture(const QImage& picture)
{
    m_normalPicture = toPremultiplied(picture);
    resize(picture.deviceIndependentSize().toSize());
    showPicture(Shown::Normal);
}

void HoverButton::showPicture(Shown shown)
{
    m_shown = shown;
    update();
}

void HoverButton::setFadeDirection(bool towardsHover)
{
    m_delta = towardsHover ? kFadeStep : -kFadeStep;
}

// From 0 the levels drawn are 20, 40 and so on up to 240; the next sum, 260, stores 255 and stops
// the timer without building a layer.
void HoverButton::fadeTick()
{
    const FadeTick tick = hoverButtonTick(m_level, m_delta);
    m_level = tick.level;
    if (!tick.draw) {
        stopFade();
        return;
    }
    // The hover picture's own alpha, scaled by the level.
    QImage layer = m_hoverPicture.convertToFormat(QImage::Format_ARGB32);
    // The layer is in straight ARGB32 here, so changing alpha alone is enough; premultiplied
    // pixels would need their colours scaled too.
    for (int y = 0; y < layer.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), fadedAlpha(m_level, qAlpha(row[x])));
    }
    m_hoverLayer = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    showPicture(Shown::Faded);
}

void HoverButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    switch (m_shown) {
    case Shown::Normal:
        painter.drawImage(0, 0, m_normalPicture);
        break;
    case Shown::Faded:
        painter.drawImage(0, 0, m_normalPicture);
        painter.drawImage(0, 0, m_hoverLayer);
        break;
    case Shown::Down:
        painter.drawImage(0, 0, m_pressedPicture);
        break;
    case Shown::Up:
        painter.drawImage(0, 0, m_hoverPicture);
        break;
    }
    if (hasFocus())
        drawFocusRing(painter, rect());
}

} // namespace aurevant
