#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cmath>
#include <vector>

namespace aurevant {

struct VuGeometry;

// A two-channel segment level meter with a mark at the silence threshold, drawn over a copy of
// the skin underneath it. Levels are stored without redrawing; setting the threshold redraws, and
// each redraw lets the displayed levels fall by two segments. Its tooltip adds the short-term
// loudness, put together only when the tooltip shows. Keeps its off-screen picture; reads
// the skin picture owned by the window. User-interface thread.
class VuMeter : public QWidget {
    Q_OBJECT
public:
    struct Colours {
        QColor lowLit{0x3d, 0xdc, 0x84};
        QColor highLit{0xf5, 0xc5, 0x42};
        QColor unlit{0x1f, 0x2a, 0x33};
        QColor mark{0xff, 0x3b, 0x3b};
    };

    explicit VuMeter(QWidget* parent = nullptr);

    void setLeftLevel(int level) { m_leftLevel = level; }
    void setRightLevel(int level) { m_rightLevel = level; }
    void setThreshold(int threshold);
    void setThresholdShown(bool active) { m_thresholdShown = active; }
    void setSegmentPitch(int pitch);
    // The skin picture of the parent (device pixels, device pixel ratio set); not owned.
    void setImage(const QImage* skin);
    void setColours(const Colours& colours);

    // The short-term loudness in LUFS, NaN while there is none; a shown tooltip follows it.
    void setLoudness(double lufs);
    double loudness() const { return m_loudness; }
    // The meter's own tip and, when known, the loudness.
    QString toolTipText() const;

    int displayedLeft() const { return m_displayedLeft; }
    int displayedRight() const { return m_displayedRight; }
    const QImage& picture() const { return m_picture; }
    void redraw();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void prepare(const VuGeometry& geometry);
    void fillSegment(const QRect& segment, QRgb colour);
    long roundedLoudness() const;

    struct Shown {
        QPoint at;
        int width, height, left, right, mark;
        const QImage* skin;
        bool visible;
        bool operator==(const Shown&) const = default;
    };

    const QImage* m_skin = nullptr;
    Shown m_shown{};
    Colours m_colours;
    // The skin under the meter, copied when the meter moves, and the picture shown.
    QImage m_background;
    QImage m_picture;
    std::vector<QRgb> m_rowColours;
    int m_leftLevel = 0;
    int m_rightLevel = 0;
    int m_threshold = 0;
    bool m_thresholdShown = false;
    int m_block = 2;
    int m_displayedLeft = 0;
    int m_displayedRight = 0;
    double m_loudness = NAN;
    // The loudness in tenths of LU as the tooltip shows it, to show it again only on a change.
    long m_shownLoudness = 0;
};

} // namespace aurevant
