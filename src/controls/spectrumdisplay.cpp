#include "controls/spectrumdisplay.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace aurevant {

// m_shown takes its size from m_picture's output, so m_picture must stay declared ahead of it in
// the class.
SpectrumDisplay::SpectrumDisplay(QWidget* parent)
    : QWidget(parent), m_picture(kBack, kFore), m_shown(static_cast<std::size_t>(m_picture.output().sizeInBytes()), 0)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(SpectrumPicture::kWidth, SpectrumPicture::kHeight);
    m_picture.setBackground(SpectrumPicture::themedBackground(kBack, kUnlit));
    m_picture.setSegment(SpectrumPicture::themedSegment(kBack, kLit));
    setToolTip(tr("Spectrum Display"));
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
    m_scaledStale = true;
    // Painted with the window's other changes of this pass, in one flush.
    update();
}

void SpectrumDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& output = m_picture.output();
    const qreal ratio = devicePixelRatioF();
    // At its own size the picture is shown as it is, pixel for pixel.
    if (ratio == 1.0 && size() == output.size()) {
        painter.drawImage(0, 0, output);
        return;
    }
    const QSize deviceSize = QSizeF(QSizeF(size()) * ratio).toSize();
    if (m_scaled.size() != deviceSize || m_scaled.devicePixelRatio() != ratio) {
        prepareScaling(deviceSize, ratio);
        m_scaledStale = true;
    }
    if (m_scaledStale)
        stretchPicture();
    painter.drawImage(0, 0, m_scaled);
}

void SpectrumDisplay::prepareScaling(QSize deviceSize, qreal ratio)
{
    m_scaled = QImage(deviceSize, QImage::Format_RGB32);
    m_scaled.setDevicePixelRatio(ratio);
    const QImage& output = m_picture.output();
    // The picture pixel under the centre of each screen pixel.
    auto sources = [](int screenLength, int pictureLength) {
        std::vector<int> source(static_cast<std::size_t>(std::max(screenLength, 0)));
        // Adding 0.5 takes the pixel's centre: with 127 picture pixels on 254 screen pixels, i = 1
        // gives 0.75 and so column 0, i = 2 gives 1.25 and so column 1.
        for (int i = 0; i < screenLength; ++i)
            source[static_cast<std::size_t>(i)] =
                std::min(pictureLength - 1, static_cast<int>((i + 0.5) * pictureLength / screenLength));
        return source;
    };
    m_sourceColumn = sources(deviceSize.width(), output.width());
    m_sourceRow = sources(deviceSize.height(), output.height());
}

// Whole pixels, not a blur: at twice the size each picture pixel becomes a sharp 2 × 2 block. Done
// here, into a picture kept for it, so that a frame allocates nothing. A screen row that shows the
// same picture row as the one above is copied from it.
void SpectrumDisplay::stretchPicture()
{
    const QImage& output = m_picture.output();
    const int width = m_scaled.width();
    const int height = m_scaled.height();
    const auto rowBytes = sizeof(QRgb) * static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        auto* to = reinterpret_cast<QRgb*>(m_scaled.scanLine(y));
        const int row = m_sourceRow[static_cast<std::size_t>(y)];
        if (y > 0 && row == m_sourceRow[static_cast<std::size_t>(y) - 1]) {
            std::memcpy(to, m_scaled.constScanLine(y - 1), rowBytes);
            continue;
        }
        const auto* from = reinterpret_cast<const QRgb*>(output.constScanLine(row));
        for (int x = 0; x < width; ++x)
            to[x] = from[m_sourceColumn[static_cast<std::size_t>(x)]];
    }
    m_scaledStale = false;
}

void SpectrumDisplay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_picture.stepMode();
        showIfChanged();
        // setMode does not emit this, so only clicks are reported.
        emit modeChanged(m_picture.mode());
    }
    QWidget::mousePressEvent(event);
}

} // namespace aurevant
