#pragma once

#include <QImage>
#include <QWidget>

namespace aurevant {

// A skinned slider: a track picture stretched over the control and a thumb picture. The program
// sets the position without notification; only the user's dragging reports changes. Owns its
// pictures; user-interface thread.
class SkinnedSlider : public QWidget {
    Q_OBJECT
public:
    explicit SkinnedSlider(QWidget* parent = nullptr);

    // Pictures in device pixels with their device pixel ratio set.
    void setTrackPicture(const QImage& ruler);
    void setThumbPicture(const QImage& thumb);
    void setHorizontal(bool horizontal);
    bool horizontal() const { return m_horizontal; }
    void setAutoSize(bool autoSize) { m_autoSize = autoSize; }
    void setMaximum(int maximum);
    int maximum() const { return m_maximum; }
    void setPosition(int position);
    int position() const { return m_position; }

    double scale() const { return m_scale; }
    bool dragging() const { return m_dragging; }
    // Where the thumb is drawn, in the control's pixels.
    QPoint thumbOrigin() const;

signals:
    void changeStarted();
    void changed();
    void changeFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void recomputeScale();
    QSize thumbSize() const;

    QImage m_track, m_thumb;
    bool m_horizontal = true;
    bool m_autoSize = true;
    int m_maximum = 100;
    int m_position = 0;
    double m_scale = 0.0;
    bool m_dragging = false;
    bool m_grabbed = false;
};

} // namespace aurevant
