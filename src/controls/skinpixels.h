#pragma once

#include <QImage>
#include <QRect>

#include <optional>

namespace aurevant {

// The pixel and geometry arithmetic of the skinned controls, kept apart from the widgets so that
// it can be checked directly. Images are 32-bit RGB (0xffRRGGBB) in device pixels.

// One tick of a button fade on the 0..32 scale: the level moves by −step; leaving the scale clamps
// it, stops the fade and draws nothing.
struct FadeTick {
    int level;
    bool draw;
};
FadeTick fadeButtonTick(int level, int step);

// One tick of the 0..255 fade of the alpha buttons: the level moves by +delta; reaching 256 or
// going below 0 clamps it, stops the fade and draws nothing.
FadeTick hoverButtonTick(int level, int delta);

// Per 8-bit channel: (hover × (32 − level) + normal × level) >> 5, over the area of `hover`;
// `normal` is read over the same area (black where it is smaller).
QImage crossFade(const QImage& hover, const QImage& normal, int level);

// Averages each 4 × 4 block channel by channel (sum of sixteen values >> 4); the result is a
// quarter of the size in each direction, partial blocks at the edges are dropped.
QImage reduce4x4(const QImage& big);

// Source-over of one 8-bit channel with an 8-bit alpha: ((255 − α) × below + α × over + 255) >> 8.
inline int blendChannel(int below, int over, int alpha)
{
    return ((255 - alpha) * below + alpha * over + 255) >> 8;
}

// The hover picture's alpha at a fade level: round(level ÷ 255 × alpha).
int fadedAlpha(int level, int alpha);

// Slider: pixels per unit of position, 0 when the maximum leaves nothing to scale.
double sliderScale(int length, int thumbLength, int maximum);
int horizontalThumbLeft(int position, double scale);
int verticalThumbTop(int rulerHeight, int position, double scale, int thumbHeight);
// Position taken by a drag to x (or y) in the slider; nothing when the pointer is at or beyond
// the start of the track.
std::optional<int> horizontalDragPosition(int x, int thumbWidth, double scale, int maximum);
std::optional<int> verticalDragPosition(int y, int rulerHeight, int thumbHeight, double scale, int maximum);

// Time display glyph strip: digit cells of `fontWidth`, a colon of two fifths after the 9, then a
// slash of half a cell. A blank takes a fifth of a cell and draws nothing.
int glyphColumn(QChar c, int fontWidth);
int glyphWidth(QChar c, int fontWidth);
// Width of six digits and two colons as the font width sets it.
int timeDisplayWidth(int fontWidth);
int timeTextWidth(const QString& text, int fontWidth);

// VU meter segments for a control of the given size.
struct VuGeometry {
    int pitch; // pixels per segment
    int rows; // segments per bar
    int units; // level units per segment
    int barWidth;
    int gap;
    int margin;
};
VuGeometry vuGeometry(int width, int height);
// The displayed level after a redraw: up at once, down by two segments.
inline int vuFallBack(int displayed, int level)
{
    return level > displayed ? level : displayed - 2;
}
enum class VuSegment { Unlit, Lit, Mark };
VuSegment vuSegmentState(int segment, int displayed, int thresholdSegment, bool voxActive);
// Rectangle of segment `segment` (0 at the bottom) of bar 0 (left) or 1 (right): the lower half
// of its pitch.
QRect vuSegmentRect(const VuGeometry& geometry, int width, int height, int bar, int segment);

} // namespace aurevant
