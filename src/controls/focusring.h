#pragma once

#include <QPainter>
#include <QRect>

namespace aurevant {

// The keyboard focus mark of the skinned controls: a bright dashed outline just inside the
// control, seen on the dark skin and on the lit pictures alike.
inline void drawFocusRing(QPainter& painter, const QRect& area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(0xff, 0xd8, 0x4a));
    pen.setWidth(1);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(1, 1, -2, -2));
    painter.restore();
}

} // namespace aurevant
