/*
 * Draws a text with glyphs cut from a strip into an off-screen picture, which paintEvent() only
 * copies to the widget. The setters store their value and end in render(), which also fits the
 * widget's width to the text.
 */
#include "controls/bmptimedisplay.h"

#include "controls/skinpixels.h"

#include <QPainter>

#include <algorithm>

Tbmptimedisplay::Tbmptimedisplay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(50, 25);
}

void Tbmptimedisplay::setFontBitmap(const QImage& strip)
{
    m_strip = strip;
    render();
}

void Tbmptimedisplay::setFontWidth(int width)
{
    m_fontWidth = width;
    resize(timeDisplayWidth(width), height());
    render();
}

void Tbmptimedisplay::setFontHeight(int height)
{
    m_fontHeight = height;
    // Resized first, because render() takes the picture's height from the widget.
    resize(width(), height);
    render();
}

void Tbmptimedisplay::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    render();
}

void Tbmptimedisplay::render()
{
    const qreal ratio = m_strip.isNull() ? devicePixelRatioF() : m_strip.devicePixelRatio();
    const int x = timeTextWidth(m_text, m_fontWidth);
    if (x != width())
        resize(x, height());
    // At least one logical pixel each way, so that QPainter has an image to draw on. At a ratio of
    // 2, 75 by 25 becomes 150 by 50 device pixels.
    QImage picture(QSizeF(QSizeF(std::max(x, 1), std::max(height(), 1)) * ratio).toSize(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::black);

    QPainter painter(&picture);
    int left = 0;
    for (const QChar c : m_text) {
        const int w = glyphWidth(c, m_fontWidth);
        // Characters outside the strip (anything but digits and ":") draw nothing but keep their cell.
        const QRectF source(glyphColumn(c, m_fontWidth) * ratio, 0, w * ratio, m_fontHeight * ratio);
        // The source is in device pixels, the target in logical ones. A null strip has width 0, so
        // no glyph passes and the picture stays black.
        if (source.left() >= 0 && source.right() <= m_strip.width())
            painter.drawImage(QRectF(left, 0, w, m_fontHeight), m_strip, source);
        left += w;
    }
    painter.end();
    m_picture = picture;
    ++m_renderCount;
    update();
}

void Tbmptimedisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
}
