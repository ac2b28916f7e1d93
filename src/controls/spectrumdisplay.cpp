#include "controls/spectrumdisplay.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstring>

SpectrumDisplay::SpectrumDisplay(QWidget* parent)
    : QWidget(parent), m_picture(kBack, kFore), m_shown(static_cast<std::size_t>(m_picture.output().sizeInBytes()), 0)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(SpectrumPicture::kWidth, SpectrumPicture::kHeight);
    m_picture.setBackground(SpectrumPicture::themedBackground(kBack, kUnlit));
    m_picture.setSegment(SpectrumPicture::themedSegment(kBack, kLit));
    setToolTip(QStringLiteral("Spectrum Display"));
}

void SpectrumDisplay::setMode(VisualMode mode)
{
    m_picture.setMode(mode);
    showIfChanged();
}

void SpectrumDisplay::clear()
{
    m_picture.clear();
    showIfChanged();
}

void SpectrumDisplay::drawBuffer(const std::int16_t* samples, int length, int intervalMs, int rate, int channels)
{
    if (!isVisible())
        return;
    m_picture.drawBuffer(samples, length, intervalMs, rate, channels);
    showIfChanged();
}

void SpectrumDisplay::showIfChanged()
{
    const QImage& output = m_picture.output();
    if (std::memcmp(m_shown.data(), output.constBits(), m_shown.size()) == 0)
        return;
    std::memcpy(m_shown.data(), output.constBits(), m_shown.size());
    update();
}

void SpectrumDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Whole pixels, not a blur: at twice the size each picture pixel becomes a sharp 2 × 2 block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), m_picture.output());
}

void SpectrumDisplay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_picture.stepMode();
        showIfChanged();
        update();
        emit modeChanged(m_picture.mode());
    }
    QWidget::mousePressEvent(event);
}
