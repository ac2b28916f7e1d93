/*
 * Renders a caption into m_display, on top of the matching piece of skin, and lets paintEvent()
 * merely copy that picture. setCaption() redraws when text, size or colour differ, and a move
 * redraws because another piece of skin then lies beneath. setImage() draws nothing itself, so a
 * new skin shows only from the next render, and the picture must stay alive as long as the label
 * points to it.
 */
#include "controls/skinnedlabel.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace aurevant {

QFont skinLabelFont(const QString& name, int points)
{
    // The skin's places were measured for a narrow face; where the named one is missing, the
    // nearest narrow faces of a Linux desktop stand in.
    QFont font;
    font.setFamilies({name, QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans Narrow"),
        QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
        QStringLiteral("DejaVu Sans")});
    font.setBold(true);
    // Sizing in pixels bypasses the screen's own resolution: 9 points give 12 pixels, and 8 give
    // 10.67, rounded to 11.
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

SkinnedLabel::SkinnedLabel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 12);
}

void SkinnedLabel::setCaption(
    const QString& text, const QString& fontName, int /*style*/, const QColor& colour, int size)
{
    if (m_busy)
        return;
    // A new font name alone keeps the drawn text.
    if (text == m_text && size == m_size && colour == m_colour && !m_dirty)
        return;
    m_busy = true;
    m_text = text.isEmpty() ? QStringLiteral(" ") : text;
    m_fontName = fontName;
    m_size = size;
    m_colour = colour;
    render();
    m_dirty = false;
    m_busy = false;
}

void SkinnedLabel::render()
{
    const QFont font = skinLabelFont(m_fontName, m_size);
    const QFontMetrics metrics(font);
    const QSize extent(std::max(1, metrics.horizontalAdvance(m_text)), metrics.height());
    resize(extent);

    const qreal ratio = m_skin ? m_skin->devicePixelRatio() : devicePixelRatioF();
    if (m_skin) {
        // The label's place is in logical pixels, the skin in device pixels: at ratio 1.5 the
        // position (10, 20) reads from (15, 30).
        const QRect under(QPointF(pos() * ratio).toPoint(), QSizeF(extent * ratio).toSize());
        m_display = m_skin->copy(under).convertToFormat(QImage::Format_RGB32);
    } else {
        m_display = QImage(QSizeF(extent * ratio).toSize(), QImage::Format_RGB32);
        m_display.fill(Qt::black);
    }
    m_display.setDevicePixelRatio(ratio);

    QPainter painter(&m_display);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(m_colour);
    // With the ratio set on the picture the painter works in logical pixels; y is the baseline,
    // hence the ascent and not 0.
    painter.drawText(QPointF(0, metrics.ascent()), m_text);
    painter.end();
    ++m_renderCount;
    update();
}

void SkinnedLabel::moveEvent(QMoveEvent*)
{
    // Before the first caption there is no text picture to renew, so a move does nothing.
    if (m_skin && !m_dirty)
        render();
}

void SkinnedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_display);
}

} // namespace aurevant
