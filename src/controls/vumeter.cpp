/*
 * Turns two stored levels and a threshold into rows of coloured segments in an off-screen picture,
 * which painting only copies to the screen. New levels appear at the next redraw(), which moves
 * the displayed levels, compares what decides the picture with what was last drawn, and lets
 * prepare() rebuild background and row colours only when needed. The loudness takes a separate
 * path that touches the tooltip alone.
 */
#include "controls/vumeter.h"

#include "controls/skinpixels.h"

#include <QCursor>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <cstring>

namespace aurevant {

VuMeter::VuMeter(QWidget* parent) : QWidget(parent)
{
    // Qt then leaves out erasing the background, so paintEvent has to cover the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(32, 152);
}

namespace {

// Below this the short-term loudness is silence in all but name.
constexpr double kQuietestLufs = -70.0;

} // namespace

void VuMeter::setLoudness(double lufs)
{
    m_loudness = lufs;
    if (!QToolTip::isVisible() || !underMouse())
        return;
    // Compared as whole tenths: going from -23.04 to -23.01 gives -230 both times and leaves the
    // tooltip alone.
    if (roundedLoudness() != m_shownLoudness) {
        m_shownLoudness = roundedLoudness();
        QToolTip::showText(QCursor::pos(), toolTipText(), this);
    }
}

long VuMeter::roundedLoudness() const
{
    // NaN gets a value of its own because it compares unequal even to itself. The floor of -71
    // gives minus infinity a finite value to round, and makes everything quieter share -710.
    return std::isnan(m_loudness) ? LONG_MIN : std::lround(std::max(m_loudness, kQuietestLufs - 1.0) * 10.0);
}

QString VuMeter::toolTipText() const
{
    if (std::isnan(m_loudness))
        return toolTip();
    const QString loudness = m_loudness < kQuietestLufs
        ? tr("Loudness: below -70 LUFS")
        : tr("Loudness: %1 LUFS").arg(QLocale().toString(m_loudness, 'f', 1));
    return toolTip().isEmpty() ? loudness : toolTip() + QLatin1Char('\n') + loudness;
}

bool VuMeter::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const QString text = toolTipText();
    if (text.isEmpty()) {
        QToolTip::hideText();
        // An ignored tooltip event is offered to the parent widget, whose own tip can then show.
        event->ignore();
    } else {
        // Recorded here too, so that setLoudness compares with the text on the screen.
        m_shownLoudness = roundedLoudness();
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, this);
    }
    return true;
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

void VuMeter::setColours(const Colours& colours)
{
    m_colours = colours;
    // The emptied table no longer matches the row count, which makes redraw() call prepare() when
    // it next draws.
    m_rowColours.clear();
}

void VuMeter::redraw()
{
    const int w = width();
    const int h = height();
    const VuGeometry g = vuGeometry(w, h);
    m_block = g.pitch;
    // The fall happens before the comparison below, so every call advances it, even one that
    // paints nothing.
    m_displayedLeft = vuFallBack(m_displayedLeft, m_leftLevel / g.units);
    m_displayedRight = vuFallBack(m_displayedRight, m_rightLevel / g.units);
    const int threshold = m_threshold / g.units;

    // What the segments show; a redraw that would paint the same picture again is left out.
    const Shown shown{pos(), w, h, std::clamp(m_displayedLeft, 0, g.rows), std::clamp(m_displayedRight, 0, g.rows),
        m_thresholdShown ? threshold : -1, m_skin, isVisible()};
    if (shown == m_shown && !m_picture.isNull())
        return;
    // Has to be worked out before m_shown is overwritten. The position counts because the
    // background is cut from the skin at that spot; the skin is compared by address.
    const bool placeChanged = shown.at != m_shown.at || shown.width != m_shown.width ||
        shown.height != m_shown.height || shown.skin != m_shown.skin || m_picture.isNull();
    m_shown = shown;
    if (placeChanged || static_cast<int>(m_rowColours.size()) != g.rows)
        prepare(g);
    // Fifty times a second while sound plays: the picture is refilled in place, nothing allocated.
    std::memcpy(m_picture.bits(), m_background.constBits(), static_cast<std::size_t>(m_background.sizeInBytes()));

    if (isVisible()) {
        for (int i = 0; i < g.rows; ++i) {
            for (int bar = 0; bar < 2; ++bar) {
                const int displayed = bar == 0 ? m_displayedLeft : m_displayedRight;
                QRgb colour = 0;
                switch (vuSegmentState(i, displayed, threshold, m_thresholdShown)) {
                case VuSegment::Lit:
                    colour = m_rowColours[static_cast<std::size_t>(i)];
                    break;
                case VuSegment::Unlit:
                    colour = m_colours.unlit.rgb();
                    break;
                case VuSegment::Mark:
                    colour = m_colours.mark.rgb();
                    break;
                }
                fillSegment(vuSegmentRect(g, w, h, bar, i), colour);
            }
        }
    }
    // Painted with the window's other changes of this pass, in one flush.
    update();
}

void VuMeter::prepare(const VuGeometry& g)
{
    // The skin's ratio wins over the screen's, so the copied background keeps the skin's pixels
    // unscaled. At 1.5, a 32 × 152 meter gets a 48 × 228 picture.
    const qreal ratio = m_skin ? m_skin->devicePixelRatio() : devicePixelRatioF();
    const QSize deviceSize = QSizeF(QSizeF(width(), height()) * ratio).toSize();
    if (m_skin) {
        m_background =
            m_skin->copy(QRect(QPointF(pos() * ratio).toPoint(), deviceSize)).convertToFormat(QImage::Format_RGB32);
    } else {
        m_background = QImage(deviceSize, QImage::Format_RGB32);
        m_background.fill(Qt::black);
    }
    m_picture = QImage(m_background.size(), QImage::Format_RGB32);
    m_picture.setDevicePixelRatio(ratio);

    // Lit segments go from green at the bottom to amber at the top.
    m_rowColours.resize(static_cast<std::size_t>(std::max(g.rows, 0)));
    const QColor& low = m_colours.lowLit;
    const QColor& high = m_colours.highLit;
    for (int i = 0; i < g.rows; ++i) {
        // A single row takes the low colour, avoiding a division by zero. Squaring t below holds
        // the low colour longer: halfway up, t = 0.5 mixes in only a quarter of the high one.
        const qreal t = g.rows > 1 ? static_cast<qreal>(i) / (g.rows - 1) : 0.0;
        m_rowColours[static_cast<std::size_t>(i)] = QColor::fromRgbF(low.redF() + (high.redF() - low.redF()) * t * t,
            low.greenF() + (high.greenF() - low.greenF()) * t * t, low.blueF() + (high.blueF() - low.blueF()) * t * t)
                                                        .rgb();
    }
}

// A segment given in the control's own pixels, filled in the picture's device pixels.
void VuMeter::fillSegment(const QRect& segment, QRgb colour)
{
    const qreal ratio = m_picture.devicePixelRatio();
    // Rounding the edge shared with the neighbour, then stepping back one pixel, lets adjoining
    // segments meet without gap or overlap. At ratio 1.5, columns 3 to 5 fill device pixels 5 to
    // 8, and a segment starting at 6 begins at 9. The intersection keeps the writes below inside
    // the picture.
    const QRect device = QRect(QPoint(qRound(segment.left() * ratio), qRound(segment.top() * ratio)),
        QPoint(qRound((segment.right() + 1) * ratio) - 1, qRound((segment.bottom() + 1) * ratio) - 1))
                             .intersected(m_picture.rect());
    for (int y = device.top(); y <= device.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        std::fill(line + device.left(), line + device.right() + 1, colour);
    }
}

void VuMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Before the first redraw() there is no picture yet, so black stands in.
    if (m_picture.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(0, 0, m_picture);
}

} // namespace aurevant
