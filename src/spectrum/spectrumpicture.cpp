/*
 * Draws the spectrum, waveform and level pictures in software, as 32-bit pixels with a fading
 * trail behind them. A frame starts from drawBuffer(), which analyses samples, or from
 * drawAnalysed(), which takes finished values; both end in drawFrame(). There the mode's shapes
 * are drawn on a fresh copy of m_blank in m_work and blended with m_trail into m_output, which is
 * then copied back, shifted, as the trail of the next frame. Bars, peaks and hold counters carry
 * over between frames and are shared by the modes, so changing the mode clears them. The drawing
 * helpers write through m_workPixels, which drawFrame() sets first.
 */
#include "spectrum/spectrumpicture.h"

#include <algorithm>
#include <cstring>

namespace aurevant {

namespace {

constexpr int W = SpectrumPicture::kWidth;
constexpr int H = SpectrumPicture::kHeight;

// Bin indices bounding the 25 bands: band b covers bins kBandEdges[b] to kBandEdges[b + 1] − 1.
constexpr std::array<int, SpectrumPicture::kBands + 1> kBandEdges{
    0, 2, 4, 7, 12, 18, 21, 23, 25, 27, 31, 33, 35, 37, 39, 41, 45, 50, 55, 60, 66, 76, 90, 100, 110, 127};

struct TrailOffset {
    int dx, dy;
};
// How far the previous frames drift in each mode, in mode order.
constexpr std::array<TrailOffset, kVisualModeCount> kTrailOffsets{
    {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, -3}, {0, 1}, {0, 1}, {0, 1}, {-2, 0}, {0, 0}}};

// Counted in frames, like the fall below, which is in pixels per frame: how fast peaks move
// depends on how often a frame is drawn.
constexpr int kColumnPeakHold = 20;
constexpr int kTexturedPeakFall = 2;
constexpr int kSegmentWidth = 4;

// 32-bit pixels, so that the display shows the picture as it is, without converting it, and a row
// has no padding.
QImage blankPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so they are cleared before anything can be shown or
    // blended from them.
    std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
    return image;
}

// The loudest bin stands for the band, so a narrow tone is not averaged away. Band 3 takes the
// largest of bins 7 to 11. The result is never negative nor above H, so it can serve as a bar
// height.
int bandValue(const SpectrumAnalyzer::Result& result, int band)
{
    int value = 0;
    for (int bin = kBandEdges[static_cast<std::size_t>(band)]; bin < kBandEdges[static_cast<std::size_t>(band) + 1];
         ++bin)
        value = std::max<int>(value, result[static_cast<std::size_t>(bin)]);
    return std::min(value, H);
}

} // namespace

SpectrumPicture::SpectrumPicture(QRgb back, QRgb fore)
    : m_back(back), m_fore(fore), m_work(blankPicture(W, H)), m_trail(blankPicture(W, H)), m_output(blankPicture(W, H)),
      m_blank(blankPicture(W, H))
{
    // m_blank keeps this colour as the template copied at the start of a frame; setMode() fills
    // the other pictures through clear().
    fill(m_blank, m_back);
    setMode(VisualMode::Fft2);
}

QImage SpectrumPicture::themedBackground(QRgb back, QRgb unlit)
{
    QImage image = blankPicture(W, H);
    image.fill(QColor(back));
    // Bands are 5 pixels apart and 4 wide, which leaves a gap of one: band 0 covers x 1 to 4, band
    // 1 covers 6 to 9. drawBands() uses the same positions, so the two must change together.
    for (int band = 0; band < kBands; ++band)
        for (int y = 1; y < H; y += 2)
            for (int x = 5 * band + 1; x < 5 * band + 1 + kSegmentWidth; ++x)
                image.setPixel(x, y, unlit);
    return image;
}

QImage SpectrumPicture::themedSegment(QRgb back, QRgb lit)
{
    QImage image = blankPicture(kSegmentWidth, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < kSegmentWidth; ++x)
            image.setPixel(x, y, y % 2 == 0 ? lit : back);
    return image;
}

void SpectrumPicture::setBackground(const QImage& background)
{
    // blit() copies rows as raw 32-bit pixels, so a picture in another format has to be converted
    // before it is kept.
    m_background = background.convertToFormat(QImage::Format_RGB32);
}

void SpectrumPicture::setSegment(const QImage& segment)
{
    m_segment = segment.convertToFormat(QImage::Format_RGB32);
}

void SpectrumPicture::setMode(VisualMode mode)
{
    m_mode = mode;
    clear();
}

void SpectrumPicture::stepMode()
{
    // Wraps round: after Vu2, number 10, comes (10 + 1) % 11 = 0, which is None.
    setMode(static_cast<VisualMode>((static_cast<int>(m_mode) + 1) % kVisualModeCount));
}

// Every peak goes, not only the bands': a column mode's old peaks would stand in the new picture.
void SpectrumPicture::clear()
{
    fill(m_work, m_back);
    fill(m_trail, m_back);
    fill(m_output, m_back);
    m_bars.fill(0);
    m_peaks.fill(0);
    m_holds.fill(0);
    m_result.fill(0);
    // The result has just been zeroed and belonged to the old mode. Without this, an unchanged
    // buffer would be taken as analysed already and the new mode would draw zeros.
    m_analysedValid = false;
}

void SpectrumPicture::fill(QImage& image, QRgb colour)
{
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    std::fill(pixels, pixels + image.sizeInBytes() / static_cast<qsizetype>(sizeof(QRgb)), colour);
}

void SpectrumPicture::drawBuffer(const std::int16_t* samples, int length, int intervalMs, int rate, int channels)
{
    m_lastInput = {length, analysedByteCount(length, intervalMs, rate, channels), rate, channels};
    // A recorder's block lasts several frames, and its analysis comes out the same each time.
    const auto bytes = static_cast<std::size_t>(std::max(m_lastInput.analysed, 0));
    // Compares the content as well as the size, because a caller may reuse one buffer for new
    // samples. The mode needs no check: changing it goes through clear(), which drops the stored
    // analysis.
    const bool analysed = m_analysedValid && samples && channels == m_analysedChannels && bytes == m_analysedBytes &&
        std::memcmp(m_analysedSamples.data(), samples, bytes) == 0;
    if (!analysed) {
        m_analyzer.analyze(m_mode, samples, m_lastInput.analysed, channels, m_result);
        m_analysedValid = samples != nullptr;
        if (m_analysedValid) {
            // Grows to the largest buffer once, then stays.
            if (m_analysedSamples.size() < bytes)
                m_analysedSamples.resize(bytes);
            std::memcpy(m_analysedSamples.data(), samples, bytes);
            m_analysedBytes = bytes;
            m_analysedChannels = channels;
        }
    }
    drawFrame(channels);
}

void SpectrumPicture::drawAnalysed(const SpectrumAnalyzer::Result& result, int channels)
{
    m_result = result;
    // m_result no longer comes from the remembered samples. If they stayed valid, a following
    // drawBuffer() with the same block would draw the values given here.
    m_analysedValid = false;
    drawFrame(channels);
}

void SpectrumPicture::drawFrame(int channels)
{
    ++m_framesDrawn;
    // Taken once a frame: bits() detaches a picture someone holds a copy of.
    m_workPixels = reinterpret_cast<QRgb*>(m_work.bits());
    std::memcpy(m_workPixels, m_blank.constBits(), static_cast<std::size_t>(m_work.sizeInBytes()));
    // A frame without channels keeps the earlier count, because drawLevels() divides by it.
    if ((m_mode == VisualMode::Vu || m_mode == VisualMode::Vu2) && channels > 0)
        m_channelCount = std::min(channels, 255);
    drawMode();
    // With the trail and the output both set to the empty picture, the blend below changes nothing
    // and no remains of older frames fade out.
    if (m_mode == VisualMode::None) {
        std::memcpy(m_trail.bits(), m_work.constBits(), static_cast<std::size_t>(m_work.sizeInBytes()));
        std::memcpy(m_output.bits(), m_work.constBits(), static_cast<std::size_t>(m_work.sizeInBytes()));
    }
    // The trail takes part in its own successor: what was drawn once is weakened by (32 - alpha) /
    // 32 with each later blend, and so fades over several frames.
    blend(m_trail, m_work, kTrailAlpha, m_output);
    const TrailOffset offset = kTrailOffsets[static_cast<std::size_t>(m_mode)];
    shiftOntoTrail(offset.dx, offset.dy);
}

// Eight bytes at a time, each in a 16-bit lane of its own: 255 × 32 still fits one, so the
// lanes never carry into each other and every byte comes out as the byte-wise formula gives it.
void SpectrumPicture::blend(const QImage& first, const QImage& second, int alpha, QImage& out)
{
    const uchar* a = first.constBits();
    const uchar* b = second.constBits();
    uchar* o = out.bits();
    const auto size =
        static_cast<std::size_t>(std::min({first.sizeInBytes(), second.sizeInBytes(), out.sizeInBytes()}));
    // `alpha` must lie in 0..32, or one of the weights is no longer a valid share of 32. With
    // alpha 8, bytes 200 and 40 give (200 * 24 + 40 * 8) >> 5 = 160.
    const auto keep = static_cast<std::uint64_t>(32 - alpha);
    const auto take = static_cast<std::uint64_t>(alpha);
    constexpr std::uint64_t kLanes = 0x00ff00ff00ff00ffu;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        // Much of a picture is the same in both, and blends into itself.
        if (x == y) {
            std::memcpy(o + i, &x, 8);
            continue;
        }
        // Even and odd bytes are mixed separately to give each a 16-bit lane. The shift pushes the
        // low bits of one lane into the top of the next lower one, and the mask after it removes
        // them.
        const std::uint64_t even = ((x & kLanes) * keep + (y & kLanes) * take) >> 5 & kLanes;
        const std::uint64_t odd = (((x >> 8) & kLanes) * keep + ((y >> 8) & kLanes) * take) >> 5 & kLanes;
        const std::uint64_t mixed = even | odd << 8;
        std::memcpy(o + i, &mixed, 8);
    }
    // Bytes left over when the size is not a multiple of eight, mixed by the same formula.
    for (; i < size; ++i)
        o[i] = static_cast<uchar>((a[i] * keep + b[i] * take) >> 5);
}

void SpectrumPicture::shiftOntoTrail(int dx, int dy)
{
    // Source rows whose target would fall outside are left out. With dy = -3, rows 3 to H - 1 go
    // to 0 to H - 4, and the last three trail rows keep what they had; columns work the same way
    // with dx.
    for (int y = std::max(0, -dy); y < std::min(H, H - dy); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(m_output.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(m_trail.scanLine(y + dy));
        const int first = std::max(0, -dx);
        const int last = std::min(W, W - dx);
        std::memcpy(to + first + dx, from + first, sizeof(QRgb) * static_cast<std::size_t>(last - first));
    }
}

void SpectrumPicture::drawMode()
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // mode added without a drawing.
    switch (m_mode) {
    case VisualMode::None:
        break;
    case VisualMode::Fft:
        drawBands(true, false);
        break;
    case VisualMode::Fft2:
        drawBands(false, false);
        break;
    case VisualMode::Fft7:
        drawBands(false, true);
        break;
    case VisualMode::Fft3:
        drawColumns(false, false);
        break;
    case VisualMode::Fft4:
        drawColumns(true, false);
        break;
    case VisualMode::Fft6:
        drawColumns(false, true);
        break;
    case VisualMode::Wave:
        drawWave(false);
        break;
    case VisualMode::Wave2:
        drawWave(true);
        break;
    case VisualMode::Vu:
        drawLevels(false);
        break;
    case VisualMode::Vu2:
        drawLevels(true);
        break;
    }
}

int SpectrumPicture::fallingBar(int column, int value)
{
    int& bar = m_bars[static_cast<std::size_t>(column)];
    // Rises to a higher value at once, otherwise sinks by kBarFall a frame and stops at 0. Call it
    // once per column and frame, since calling it again would speed up the fall.
    bar = value > bar ? value : std::max(0, bar - kBarFall);
    return bar;
}

bool SpectrumPicture::followPeak(int column, int value, int holdTime)
{
    int& peak = m_peaks[static_cast<std::size_t>(column)];
    int& hold = m_holds[static_cast<std::size_t>(column)];
    if (value >= peak) {
        peak = value;
        hold = 0;
    }
    // The counter is 0 in the frame that sets the peak and goes up by one per frame. With a
    // holdTime of 20 the peak stands for 20 more frames and starts to fall in the 21st. A peak of
    // 0 returns false, so no mark is drawn along the bottom.
    if (hold > holdTime)
        peak = std::max(0, peak - kPeakFall);
    ++hold;
    return peak > 0;
}

void SpectrumPicture::drawBands(bool textured, bool hatched)
{
    if (textured && !m_background.isNull())
        blit(m_background, W, H, 0, 0);
    for (int band = 0; band < kBands; ++band) {
        const int x = 5 * band + 1;
        const int bar = fallingBar(band, bandValue(m_result, band));
        if (textured) {
            // Rounded down to an even height. The segment is copied from its top row, so an even
            // step keeps its alternating rows at the same places while the bar moves: bars of 10
            // and 11 both draw 10 rows.
            const int height = bar & ~1;
            if (height > 2 && !m_segment.isNull())
                blit(m_segment, kSegmentWidth, height, x, H - height);
            int& peak = m_peaks[static_cast<std::size_t>(band)];
            int& hold = m_holds[static_cast<std::size_t>(band)];
            if (bar >= peak) {
                peak = bar;
                hold = 0;
            }
            if (hold > 2 * kPeakHold)
                peak = std::max(0, peak - kTexturedPeakFall);
            ++hold;
            // Rounded up to even, 7 to 8, so that the mark falls on the rows where a themed
            // segment is lit.
            const int drawn = (peak + 1) & ~1;
            if (peak > 0)
                fillRect(x, H - drawn, x + kSegmentWidth, H - drawn + 1);
            continue;
        }
        if (hatched && bar > 0)
            hatchRect(x, H, x + kSegmentWidth, H - bar, false);
        else if (!hatched && bar > 2)
            fillRect(x, H, x + kSegmentWidth, H - bar);
        if (followPeak(band, bar, kPeakHold)) {
            const int peak = m_peaks[static_cast<std::size_t>(band)];
            // One row high, at the top row of a bar of the same height: a bar of 10 fills rows H -
            // 10 to H - 1, and its peak is row H - 10.
            fillRect(x, H - peak, x + kSegmentWidth, H - peak + 1);
        }
    }
}

void SpectrumPicture::drawColumns(bool asLine, bool asLines)
{
    constexpr int kCount = W - 1;
    for (int i = 0; i < kCount; ++i) {
        // Column i shows bin i + 1, so bin 0 is not drawn.
        const int bar = fallingBar(i, std::min<int>(m_result[static_cast<std::size_t>(i) + 1], H));
        if (asLines)
            line(i, H, i, H - bar);
        else if (!asLine)
            fillRect(i, H, i + 1, H - bar);
    }
    if (asLine)
        for (int i = 1; i < kCount; ++i)
            line(i - 1, H - m_bars[static_cast<std::size_t>(i) - 1], i, H - m_bars[static_cast<std::size_t>(i)]);
    // Returns before the peaks are followed, so this style shows no peak marks.
    if (asLines)
        return;
    const int holdTime = asLine ? kPeakHold : kColumnPeakHold;
    for (int i = 0; i < kCount; ++i) {
        if (followPeak(i, m_bars[static_cast<std::size_t>(i)], holdTime)) {
            const int peak = m_peaks[static_cast<std::size_t>(i)];
            fillRect(i, H - peak, i + 2, H - peak + 1);
        }
    }
}

void SpectrumPicture::drawWave(bool fromAxis)
{
    constexpr int kPoints = 127;
    // Silence, 128, comes out at row H - 18, and smaller values lie higher. Low ones give negative
    // rows, which plot() leaves out.
    const auto y = [this](int i) { return m_result[static_cast<std::size_t>(i)] * H / 128 - 18; };
    if (!fromAxis) {
        for (int i = 1; i < kPoints; ++i)
            line(i - 1, y(i - 1), i, y(i));
        return;
    }
    const int axis = H / 2 + 1;
    line(0, axis, W, axis);
    for (int i = 0; i < kPoints; ++i)
        line(i, axis, i, y(i));
}

void SpectrumPicture::drawLevels(bool hatched)
{
    // A file of more channels than there are bars shows the first ones.
    const int rows = std::min(m_channelCount, kColumns);
    const int rowHeight = H / m_channelCount;
    for (int c = 0; c < rows; ++c) {
        // The first pixel row of a channel's strip stays free, which separates it from the strip
        // above.
        const int top = c * rowHeight + 1;
        const int bottom = c * rowHeight + rowHeight;
        // A full level of 128 spans the whole width, and 64 half of it.
        const int level = m_result[static_cast<std::size_t>(c)] * W / 128;
        const int bar = fallingBar(c, level);
        if (hatched)
            hatchRect(0, top, bar, bottom, true);
        else
            fillRect(0, top, bar, bottom);
        if (followPeak(c, level, kPeakHold)) {
            const int peak = m_peaks[static_cast<std::size_t>(c)];
            fillRect(peak - 2, top, peak, bottom);
        }
    }
}

void SpectrumPicture::plot(int x, int y)
{
    if (x < 0 || x >= W || y < 0 || y >= H)
        return;
    m_workPixels[y * W + x] = m_fore;
}

void SpectrumPicture::fillRect(int x1, int y1, int x2, int y2)
{
    // The vertical ends may come in either order, which lets callers pass H and the bar's top. The
    // larger end is excluded, and so is x2; x1 must be less than x2 or nothing is drawn.
    const int top = std::max(0, std::min(y1, y2));
    const int bottom = std::min(H, std::max(y1, y2));
    const int left = std::max(0, x1);
    const int right = std::min(W, x2);
    if (left >= right)
        return;
    for (int y = top; y < bottom; ++y)
        std::fill(m_workPixels + y * W + left, m_workPixels + y * W + right, m_fore);
}

// A dotted outline around a hatch of horizontal lines, or of crossing diagonals.
void SpectrumPicture::hatchRect(int x1, int y1, int x2, int y2, bool diagonal)
{
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    for (int y = top; y < bottom; ++y) {
        for (int x = x1; x < x2; ++x) {
            const bool edge = y == top || y == bottom - 1 || x == x1 || x == x2 - 1;
            // The pattern depends on picture coordinates and not on the rectangle's corner, so the
            // hatch stands still while the bar grows. Adding 4 * H keeps the difference from going
            // negative and does not alter the remainder test.
            const bool hatch = diagonal ? (x + y) % 4 == 0 || (x - y + 4 * H) % 4 == 0 : y % 3 == 0;
            if (edge ? (x + y) % 2 == 0 : hatch)
                plot(x, y);
        }
    }
}

void SpectrumPicture::line(int x0, int y0, int x1, int y1)
{
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    // Bresenham's line algorithm in whole numbers: `error` decides whether the next step goes
    // along x, y or both. The end point is not plotted, so a line whose ends coincide draws
    // nothing.
    int error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        plot(x0, y0);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void SpectrumPicture::blit(const QImage& source, int width, int height, int x, int y)
{
    // Clips to the source and to the right edge, so a smaller picture covers just part of the
    // frame. `x` must not be negative, because the left edge is not clipped.
    width = std::min({width, source.width(), W - x});
    height = std::min(height, source.height());
    for (int row = 0; row < height; ++row) {
        if (y + row < 0 || y + row >= H)
            continue;
        std::memcpy(m_workPixels + (y + row) * W + x, source.constScanLine(row),
            sizeof(QRgb) * static_cast<std::size_t>(width));
    }
}

} // namespace aurevant
