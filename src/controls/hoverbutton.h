#pragma once

#include "controls/skinnedbutton.h"

#include <QImage>

namespace aurevant {

// A skinned button drawn from pictures with an alpha channel, fading the hover picture in over
// the normal one. The widget is not opaque: whatever lies beneath it (the parent and earlier
// siblings) shows through the pictures' transparent parts. Owns its pictures.
class HoverButton : public SkinnedButton {
    Q_OBJECT
public:
    explicit HoverButton(QWidget* parent = nullptr);

    // Pictures in device pixels with their device pixel ratio set; the normal picture sizes the button.
    void setNormalPicture(const QImage& picture);
    void setPressedPicture(const QImage& picture) { m_pressedPicture = toPremultiplied(picture); }
    void setHoverPicture(const QImage& picture) { m_hoverPicture = toPremultiplied(picture); }

    int fadeLevel() const { return m_level; }
    // The hover picture as drawn over the normal one at the current level.
    const QImage& hoverLayer() const { return m_hoverLayer; }
    void fadeTick() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void setFadeDirection(bool towardsHover) override;
    void showPressed() override { showPicture(Shown::Down); }
    void showReleased() override { showPicture(Shown::Up); }
    void showNormal() override
    {
        m_level = 0;
        m_delta = 20;
        showPicture(Shown::Normal);
    }

private:
    enum class Shown { Normal, Faded, Down, Up };
    static QImage toPremultiplied(const QImage& picture);
    void showPicture(Shown shown);

    QImage m_normalPicture, m_pressedPicture, m_hoverPicture, m_hoverLayer;
    Shown m_shown = Shown::Normal;
    int m_level = 0; // 0 normal picture, 255 hover picture
    int m_delta = 20;
};

} // namespace aurevant
