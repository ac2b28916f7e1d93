/*
 * Does the arithmetic behind the skinned controls without widgets or stored state: fade steps,
 * pixel blending, slider mapping, digit placement and meter layout. The caller keeps the level or
 * position and passes it in again. Placing a slider thumb and reading a drag share the factor from
 * sliderScale(), so a change to one side needs the matching change on the other.
 */
#include "controls/skinpixels.h"

#include <algorithm>
#include <cmath>

namespace aurevant {

namespace {

// Rounding of the original arithmetic: halves go to the even neighbour.
int roundHalfEven(double value)
{
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    return static_cast<int>(std::nearbyint(value));
}

QImage asRgb32(const QImage& image)
{
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A positive step lowers the level towards the hover end. Going from 2 to 0 is still drawn; the
// next tick would give -2, which is held at 0 and reports nothing to draw.
FadeTick fadeButtonTick(int level, int step)
{
    level -= step;
    if (level > 32)
        return {32, false};
    if (level < 0)
        return {0, false};
    return {level, true};
}

FadeTick hoverButtonTick(int level, int delta)
{
    level += delta;
    if (level >= 256)
        return {255, false};
    if (level < 0)
        return {0, false};
    return {level, true};
}

QImage crossFade(const QImage& hover, const QImage& normal, int level)
{
    const QImage a = asRgb32(hover);
    // Cropping or padding the normal picture to the hover picture's size keeps the row reads below
    // inside both.
    const QImage b = asRgb32(normal).copy(QRect(QPoint(0, 0), a.size()));
    QImage out(a.size(), QImage::Format_RGB32);
    out.setDevicePixelRatio(hover.devicePixelRatio());
    // The weights add up to 32, so shifting right by 5 restores the range: at level 8, hover 200
    // and normal 40 give (200 * 24 + 40 * 8) / 32 = 160. The level must lie in 0 to 32.
    const int hoverWeight = 32 - level;
    for (int y = 0; y < a.height(); ++y) {
        const auto* hoverRow = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* normalRow = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        auto* outRow = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb u = hoverRow[x];
            const QRgb p = normalRow[x];
            outRow[x] = qRgb((qRed(u) * hoverWeight + qRed(p) * level) >> 5,
                (qGreen(u) * hoverWeight + qGreen(p) * level) >> 5, (qBlue(u) * hoverWeight + qBlue(p) * level) >> 5);
        }
    }
    return out;
}

// Averages blocks of 4 by 4 pixels and drops the rows and columns left over: 10 by 10 becomes 2 by
// 2.
QImage reduce4x4(const QImage& big)
{
    const QImage in = asRgb32(big);
    QImage out(in.width() / 4, in.height() / 4, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* rowOut = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 4; ++dy) {
                const auto* row = reinterpret_cast<const QRgb*>(in.constScanLine(y * 4 + dy)) + x * 4;
                for (int dx = 0; dx < 4; ++dx) {
                    r += qRed(row[dx]);
                    g += qGreen(row[dx]);
                    b += qBlue(row[dx]);
                }
            }
            rowOut[x] = qRgb(r >> 4, g >> 4, b >> 4);
        }
    }
    return out;
}

int fadedAlpha(int level, int alpha)
{
    return roundHalfEven(static_cast<double>(level) / 255.0 * alpha);
}

double sliderScale(int length, int thumbLength, int maximum)
{
    if (maximum <= 0)
        return 0.0;
    return static_cast<double>(length - thumbLength) / maximum;
}

int horizontalThumbLeft(int position, double scale)
{
    return roundHalfEven(position * scale);
}

// Counts from the bottom: height 100, thumb 10, scale 0.9 and position 50 give 100 - 45 - 10 = 45.
int verticalThumbTop(int rulerHeight, int position, double scale, int thumbHeight)
{
    return rulerHeight - roundHalfEven(position * scale) - thumbHeight;
}

// The pointer is taken as the thumb's middle: x 95, thumb 11 and scale 1.8 give 90 / 1.8 = 50. An
// empty result tells the slider to keep its position.
std::optional<int> horizontalDragPosition(int x, int thumbWidth, double scale, int maximum)
{
    const int offset = x - thumbWidth / 2;
    if (offset <= 0 || scale <= 0.0)
        return std::nullopt;
    return std::min(maximum, roundHalfEven(offset / scale));
}

std::optional<int> verticalDragPosition(int y, int rulerHeight, int thumbHeight, double scale, int maximum)
{
    const int offset = rulerHeight - y - thumbHeight / 2;
    if (offset <= 0 || scale <= 0.0)
        return std::nullopt;
    // The fraction is cut off here, not rounded: offset 44 at scale 0.9 is 48.9 and gives 48.
    return std::min(maximum, static_cast<int>(offset / scale));
}

int glyphColumn(QChar c, int fontWidth)
{
    if (c == u'/')
        return fontWidth * 10 + glyphWidth(u':', fontWidth);
    // The colon needs no case of its own: it follows 9 in Unicode and so lands at 10 * fontWidth.
    return (c.unicode() - u'0') * fontWidth;
}

int glyphWidth(QChar c, int fontWidth)
{
    switch (c.unicode()) {
    case u':':
        return fontWidth * 2 / 5;
    case u'/':
        return fontWidth / 2;
    case u' ':
        return fontWidth / 5;
    default:
        return fontWidth;
    }
}

int timeDisplayWidth(int fontWidth)
{
    return fontWidth * 4 / 5 + fontWidth * 6;
}

int timeTextWidth(const QString& text, int fontWidth)
{
    int width = 0;
    for (const QChar c : text)
        width += glyphWidth(c, fontWidth);
    return width;
}

VuGeometry vuGeometry(int width, int height)
{
    VuGeometry g{};
    g.pitch = height / 30;
    g.rows = 30;
    if (g.pitch <= 1) {
        g.pitch = 2;
        g.rows = height / 2;
    }
    const int rest = height - g.rows * g.pitch;
    // Height 100 gives pitch 3 and 30 rows with 10 pixels over, enough for 3 more rows.
    if (g.pitch < rest)
        g.rows += rest / g.pitch;
    // A meter too small for one segment still scales by one, rather than dividing by zero.
    g.units = 32768 / std::max(g.rows, 1) + 1;
    g.barWidth = width / 4;
    // An odd remainder narrows the gap by one so that both margins come out equal: width 41 gives
    // bars of 10, a gap of 9 and margins of 6.
    g.gap = (width - 3 * g.barWidth) % 2 != 0 ? g.barWidth - 1 : g.barWidth;
    g.margin = (width - g.gap - 2 * g.barWidth) / 2;
    return g;
}

VuSegment vuSegmentState(int segment, int displayed, int thresholdSegment, bool voxActive)
{
    if (voxActive && segment == thresholdSegment)
        return VuSegment::Mark;
    return segment < displayed ? VuSegment::Lit : VuSegment::Unlit;
}

QRect vuSegmentRect(const VuGeometry& g, int width, int height, int bar, int segment)
{
    const int left = bar == 0 ? g.margin : g.margin + g.barWidth + g.gap;
    const int right = bar == 0 ? g.margin + g.barWidth : width - g.margin;
    // Segment 0 sits at the bottom, and a segment fills only the lowest pitch / 2 pixels of its
    // pitch, which leaves a gap above it.
    const int bottom = height - segment * g.pitch;
    const int top = bottom - g.pitch / 2;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace aurevant
