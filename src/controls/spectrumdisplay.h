#pragma once

#include "spectrum/spectrumpicture.h"

#include <QWidget>

#include <cstdint>
#include <vector>

namespace aurevant {

// The spectrum display of the main window: shows the picture of the last buffer it was given,
// stretched from 127 × 38 to its size without blurring, and steps to the next picture when
// clicked. Owns its picture. User-interface thread.
class SpectrumDisplay : public QWidget {
    Q_OBJECT
public:
    // Our theme: the display's dark field, its cyan bars and the dim and lit segments.
    static constexpr QRgb kBack = 0xff0a1419;
    static constexpr QRgb kFore = 0xff7fe3f0;
    static constexpr QRgb kUnlit = 0xff16303a;
    static constexpr QRgb kLit = 0xffdff8fb;

    explicit SpectrumDisplay(QWidget* parent = nullptr);

    VisualMode mode() const { return m_picture.mode(); }
    void setMode(VisualMode mode);
    void clear();
    // One frame from 16-bit interleaved samples; nothing while the display is hidden.
    void drawBuffer(const std::int16_t* samples, int length, int intervalMs, int rate, int channels);
    const SpectrumPicture& picture() const { return m_picture; }

signals:
    // The user stepped to the next picture.
    void modeChanged(VisualMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showIfChanged();
    void prepareScaling(QSize deviceSize, qreal ratio);
    void stretchPicture();

    SpectrumPicture m_picture;
    // What is on the screen, so that a picture that stays the same is not painted again.
    std::vector<uchar> m_shown;
    // The picture at the screen's size and pixel ratio, and which picture pixel each screen pixel shows.
    QImage m_scaled;
    std::vector<int> m_sourceColumn;
    std::vector<int> m_sourceRow;
    bool m_scaledStale = true;
};

} // namespace aurevant
