#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>

namespace aurevant {

// The skin's cyan: its logo bars, the lit spectrum, the pressed icons and the links of the dark
// theme.
inline constexpr QRgb kSkinCyan = 0xff7fe3f0;

// The keyboard focus mark of the skinned controls: a thin solid outline in the skin's cyan just
// inside the control, seen on the dark skin and on the lit pictures alike.
inline void drawFocusRing(QPainter& painter, const QRect& area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen{QColor::fromRgb(kSkinCyan)};
    pen.setWidth(1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(1, 1, -2, -2));
    painter.restore();
}

} // namespace aurevant
