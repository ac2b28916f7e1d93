#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

namespace aurevant {

// The main window's placement arithmetic: its shape from the skin picture, snapping to the work
// area's edges and the start position from the stored one. Plain functions.

// Rows of runs of pixels whose colour differs from the top left pixel's; the last column never
// belongs to the shape.
QRegion shapeRegion(const QImage& picture);

// Within 10 pixels of an edge of the work area the window moves onto it; where both edges of an
// axis are that close, the right or bottom one wins.
QPoint snapToWorkArea(const QRect& workArea, QPoint proposed, QSize size);

inline constexpr int kSnapDistance = 10;

// Where the window opens. (−1, −1) centres it on the screen; a coordinate beyond the work area's
// width or height is centred along that axis, as is one that leaves the window wholly before the
// work area's left or top edge.
QPoint startPosition(int windowX, int windowY, const QRect& screen, const QRect& workArea, QSize size);

// Moves a window placed at `position` so that all of it lies on the work area (its top left corner
// where the window is the larger), so that a place stored on a larger screen, another monitor
// or at another scale never leaves the buttons out of reach.
QPoint fitOntoWorkArea(QPoint position, QSize size, const QRect& workArea);

} // namespace aurevant
