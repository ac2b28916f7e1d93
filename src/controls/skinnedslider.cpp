/*
 * Maps a whole-number position to a thumb offset and back through one factor, m_scale, the pixels
 * moved per position step. Thumb size, control length, orientation and maximum all feed that
 * factor, so a change to one of them recomputes it. A left press only opens a drag; moves then
 * change m_position, and the release closes the drag.
 */
#include "controls/skinnedslider.h"

#include "controls/skinpixels.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace aurevant {

SkinnedSlider::SkinnedSlider(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(191, 11);
    recomputeScale();
}

QSize SkinnedSlider::thumbSize() const
{
    return m_thumb.deviceIndependentSize().toSize();
}

// A length of 191, a thumb of 11 and a maximum of 100 give 180 / 100 = 1.8 pixels per step.
void SkinnedSlider::recomputeScale()
{
    m_scale = m_horizontal ? sliderScale(width(), thumbSize().width(), m_maximum)
                           : sliderScale(height(), thumbSize().height(), m_maximum);
}

void SkinnedSlider::setTrackPicture(const QImage& ruler)
{
    m_track = ruler;
    if (m_autoSize && !ruler.isNull())
        resize(ruler.deviceIndependentSize().toSize());
    // A hidden widget gets its resize event only when it is shown, so the scale is not left to
    // resizeEvent().
    recomputeScale();
    update();
}

void SkinnedSlider::setThumbPicture(const QImage& thumb)
{
    m_thumb = thumb;
    recomputeScale();
    update();
}

void SkinnedSlider::setHorizontal(bool horizontal)
{
    m_horizontal = horizontal;
    recomputeScale();
    update();
}

void SkinnedSlider::setMaximum(int maximum)
{
    // A negative maximum becomes 0, which makes the scale 0 as well; the position is pulled down
    // without a signal.
    m_maximum = std::max(0, maximum);
    if (m_position > m_maximum)
        m_position = m_maximum;
    recomputeScale();
    update();
}

void SkinnedSlider::setPosition(int position)
{
    if (position == m_position)
        return;
    m_position = std::clamp(position, 0, m_maximum);
    // During a drag the value is stored but not painted; the next move repaints.
    if (!m_dragging) {
        recomputeScale();
        update();
    }
}

void SkinnedSlider::resizeEvent(QResizeEvent*)
{
    recomputeScale();
}

QPoint SkinnedSlider::thumbOrigin() const
{
    // Across the slider the thumb is centred: height 11 and thumb 7 leave it at 2. A thicker thumb
    // starts at 0, not at a negative offset.
    const QSize thumb = thumbSize();
    if (m_horizontal) {
        const int top = thumb.height() > height() ? 0 : (height() - thumb.height()) / 2;
        return {horizontalThumbLeft(m_position, m_scale), top};
    }
    const int left = thumb.width() > width() ? 0 : (width() - thumb.width()) / 2;
    return {left, verticalThumbTop(height(), m_position, m_scale, thumb.height())};
}

void SkinnedSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_track.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), m_track);
    if (!m_thumb.isNull())
        painter.drawImage(thumbOrigin(), m_thumb);
}

void SkinnedSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The thumb does not jump to the pointer; only a move drags it. Qt keeps delivering the
    // moves to this control while the button is held.
    m_dragging = true;
    emit changeStarted();
}

void SkinnedSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint p = event->position().toPoint();
    const QSize thumb = thumbSize();
    if (m_horizontal) {
        // The first accepted move needs the pointer within the thumb's thickness, counted from the
        // control's edge. Once m_grabbed is set, the pointer may stray sideways until the release.
        if ((p.y() >= 0 && p.y() <= thumb.height()) || m_grabbed) {
            if (const auto taken = horizontalDragPosition(p.x(), thumb.width(), m_scale, m_maximum)) {
                m_grabbed = true;
                m_position = std::clamp(*taken, 0, m_maximum);
                // Sent for each accepted move, even if the rounded position is unchanged.
                emit changed();
            }
        }
    } else {
        if ((p.x() >= 0 && p.x() <= thumb.width()) || m_grabbed) {
            if (const auto taken = verticalDragPosition(p.y(), height(), thumb.height(), m_scale, m_maximum)) {
                m_grabbed = true;
                m_position = std::clamp(*taken, 0, m_maximum);
                emit changed();
            }
        }
    }
    update();
}

void SkinnedSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Both flags fall before the signal, so its slots see dragging() as false. The signal is sent
    // even if nothing moved.
    m_dragging = false;
    m_grabbed = false;
    emit changeFinished();
}

} // namespace aurevant
