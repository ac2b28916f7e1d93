/*
 * Works out the window's shape and position from the values passed in, keeping no state. Snapping
 * and fitting both use the largest top left coordinate at which the window still ends inside the
 * work area.
 */
#include "mainwindow/windowgeometry.h"

#include <QList>

#include <algorithm>
#include <cstdlib>

namespace aurevant {

QRegion shapeRegion(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const QRgb transparent = image.pixel(0, 0);
    const int width = image.width();
    QList<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int start = -1;
        for (int x = 0; x < width; ++x) {
            // Counting the last column as outside closes a run that is still open there; otherwise
            // it would never be appended. In a row 5 wide with columns 1 to 4 coloured, the run
            // covers 1 to 3.
            const bool inside = row[x] != transparent && x != width - 1;
            if (inside && start < 0) {
                start = x;
            } else if (!inside && start >= 0) {
                runs.append(QRect(start, y, x - start, 1));
                start = -1;
            }
        }
    }
    QRegion region;
    // setRects needs rectangles sorted by row and then column, without overlap or horizontal
    // contact, which is the order this scan produces.
    region.setRects(runs.constData(), static_cast<int>(runs.size()));
    return region;
}

QPoint snapToWorkArea(const QRect& workArea, QPoint proposed, QSize size)
{
    const int left = workArea.left();
    const int top = workArea.top();
    // Left plus width is used because QRect::right() is one less. A work area 1920 wide from 0 and
    // a window of 416 give 1504, so x = 1497 snaps there.
    const int right = workArea.left() + workArea.width() - size.width();
    const int bottom = workArea.top() + workArea.height() - size.height();
    int x = proposed.x();
    int y = proposed.y();
    if (std::abs(left - x) <= kSnapDistance)
        x = left;
    if (std::abs(right - x) <= kSnapDistance)
        x = right;
    if (std::abs(top - y) <= kSnapDistance)
        y = top;
    if (std::abs(bottom - y) <= kSnapDistance)
        y = bottom;
    return {x, y};
}

QPoint startPosition(int windowX, int windowY, const QRect& screen, const QRect& workArea, QSize size)
{
    if (windowX == -1 && windowY == -1)
        return {screen.x() + (screen.width() - size.width()) / 2, screen.y() + (screen.height() - size.height()) / 2};
    if (windowX > workArea.width() || windowX + size.width() <= workArea.left())
        windowX = (workArea.width() - size.width()) / 2;
    if (windowY > workArea.height() || windowY + size.height() <= workArea.top())
        windowY = (workArea.height() - size.height()) / 2;
    return {windowX, windowY};
}

QPoint fitOntoWorkArea(QPoint position, QSize size, const QRect& workArea)
{
    const int right = workArea.left() + workArea.width() - size.width();
    const int bottom = workArea.top() + workArea.height() - size.height();
    // The left and top limits are applied last, so they win for an oversized window: 416 on a
    // width of 400 gives right = -16, and x becomes 0.
    return {std::max(workArea.left(), std::min(position.x(), right)),
        std::max(workArea.top(), std::min(position.y(), bottom))};
}

} // namespace aurevant
