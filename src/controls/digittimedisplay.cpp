/*
 * Composes the time text into an off-screen picture from cells of the glyph strip; painting only
 * copies that picture. Each setter stores its value and renders at once, except that setting an
 * unchanged text does nothing. Rendering also sets the widget's width, to the text's natural width
 * or to the room when the text is wider.
 */
#include "controls/digittimedisplay.h"

#include "controls/skinpixels.h"

#include <QPainter>

#include <algorithm>

namespace aurevant {

DigitTimeDisplay::DigitTimeDisplay(QWidget* parent) : QWidget(parent)
{
    // Qt then erases nothing before a paint, so the picture has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(50, 25);
}

void DigitTimeDisplay::setGlyphStrip(const QImage& strip)
{
    m_strip = strip;
    render();
}

void DigitTimeDisplay::setGlyphWidth(int width)
{
    m_fontWidth = width;
    resize(timeDisplayWidth(width), height());
    render();
}

void DigitTimeDisplay::setGlyphHeight(int height)
{
    m_fontHeight = height;
    resize(width(), height);
    render();
}

void DigitTimeDisplay::setRoom(int width)
{
    m_room = width;
    render();
}

void DigitTimeDisplay::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    render();
}

void DigitTimeDisplay::render()
{
    // Taking the strip's own ratio keeps unshrunk glyphs at one strip pixel per picture pixel.
    const qreal ratio = m_strip.isNull() ? devicePixelRatioF() : m_strip.devicePixelRatio();
    const int natural = timeTextWidth(m_text, m_fontWidth);
    const bool shrunk = m_room > 0 && natural > m_room;
    const int x = shrunk ? m_room : natural;
    if (x != width())
        resize(x, height());
    if (const QString tip = shrunk ? m_text : QString(); tip != toolTip())
        setToolTip(tip);
    // Drawn again in place each second: a new picture only when the size changes.
    const QSize deviceSize = QSizeF(QSizeF(std::max(x, 1), std::max(height(), 1)) * ratio).toSize();
    if (m_picture.size() != deviceSize || m_picture.devicePixelRatio() != ratio) {
        m_picture = QImage(deviceSize, QImage::Format_RGB32);
        m_picture.setDevicePixelRatio(ratio);
    }
    // The picture is reused, so the previous text must be wiped; blanks draw nothing over it.
    m_picture.fill(Qt::black);

    QPainter painter(&m_picture);
    if (shrunk) {
        const qreal scale = static_cast<qreal>(m_room) / natural;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Centres the smaller text vertically: room 60 for a natural 120 gives scale 0.5, so
        // 25-pixel glyphs in a height of 25 start at 6.25.
        painter.translate(0, (height() - m_fontHeight * scale) / 2);
        painter.scale(scale, scale);
    }
    int left = 0;
    for (const QChar c : m_text) {
        const int w = glyphWidth(c, m_fontWidth);
        // Characters outside the strip (anything but digits and ":") draw nothing but keep their cell.
        const QRectF source(glyphColumn(c, m_fontWidth) * ratio, 0, w * ratio, m_fontHeight * ratio);
        if (source.left() >= 0 && source.right() <= m_strip.width())
            painter.drawImage(QRectF(left, 0, w, m_fontHeight), m_strip, source);
        left += w;
    }
    painter.end();
    ++m_renderCount;
    update();
}

void DigitTimeDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
}

} // namespace aurevant
