#include "controls/vumeter.h"

#include "controls/skinpixels.h"

#include <QPainter>

#include <algorithm>

VuMeter::VuMeter(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(32, 152);
}

void VuMeter::setThreshold(int threshold)
{
    m_threshold = threshold;
    redraw();
}

void VuMeter::setSegmentPitch(int pitch)
{
    m_block = pitch;
    redraw();
}

void VuMeter::setImage(const QImage* skin)
{
    m_skin = skin;
    redraw();
}

void VuMeter::redraw()
{
    const int w = width();
    const int h = height();
    const VuGeometry g = vuGeometry(w, h);
    m_block = g.pitch;
    m_displayedLeft = vuFallBack(m_displayedLeft, m_leftLevel / g.units);
    m_displayedRight = vuFallBack(m_displayedRight, m_rightLevel / g.units);
    const int threshold = m_threshold / g.units;

    // What the segments show; a redraw that would paint the same picture again is left out.
    const Shown shown{pos(), w, h, std::clamp(m_displayedLeft, 0, g.rows), std::clamp(m_displayedRight, 0, g.rows),
        m_thresholdShown ? threshold : -1, m_skin, isVisible()};
    if (shown == m_shown && !m_picture.isNull())
        return;
    m_shown = shown;

    const qreal ratio = m_skin ? m_skin->devicePixelRatio() : devicePixelRatioF();
    const QSize deviceSize = QSizeF(QSizeF(w, h) * ratio).toSize();
    if (m_skin) {
        m_picture =
            m_skin->copy(QRect(QPointF(pos() * ratio).toPoint(), deviceSize)).convertToFormat(QImage::Format_RGB32);
    } else {
        m_picture = QImage(deviceSize, QImage::Format_RGB32);
        m_picture.fill(Qt::black);
    }
    m_picture.setDevicePixelRatio(ratio);

    if (isVisible()) {
        QPainter painter(&m_picture);
        for (int i = 0; i < g.rows; ++i) {
            // Lit segments go from green at the bottom to amber at the top.
            const qreal t = g.rows > 1 ? static_cast<qreal>(i) / (g.rows - 1) : 0.0;
            const QColor lit =
                QColor::fromRgbF(m_colours.lowLit.redF() + (m_colours.highLit.redF() - m_colours.lowLit.redF()) * t * t,
                    m_colours.lowLit.greenF() + (m_colours.highLit.greenF() - m_colours.lowLit.greenF()) * t * t,
                    m_colours.lowLit.blueF() + (m_colours.highLit.blueF() - m_colours.lowLit.blueF()) * t * t);
            for (int bar = 0; bar < 2; ++bar) {
                const int displayed = bar == 0 ? m_displayedLeft : m_displayedRight;
                QColor colour;
                switch (vuSegmentState(i, displayed, threshold, m_thresholdShown)) {
                case VuSegment::Lit:
                    colour = lit;
                    break;
                case VuSegment::Unlit:
                    colour = m_colours.unlit;
                    break;
                case VuSegment::Mark:
                    colour = m_colours.mark;
                    break;
                }
                painter.fillRect(vuSegmentRect(g, w, h, bar, i), colour);
            }
        }
    }
    // Painted at once rather than at the next turn of the event loop: at 50 redraws a second the
    // extra wake-up per frame would cost more than the painting.
    repaint();
}

void VuMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(0, 0, m_picture);
}
