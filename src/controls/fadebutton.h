#pragma once

#include "controls/skinnedbutton.h"

#include <QImage>

namespace aurevant {

// A skinned push button drawn from three pictures, fading from the normal to the hover picture
// while the pointer is over it. A button switched off looks and fades the same. Owns its pictures.
class FadeButton : public SkinnedButton {
    Q_OBJECT
public:
    explicit FadeButton(QWidget* parent = nullptr);

    // Pictures in device pixels with their device pixel ratio set; the normal picture sizes the button.
    void setNormalPicture(const QImage& picture);
    void setPressedPicture(const QImage& picture) { m_pressedPicture = picture; }
    void setHoverPicture(const QImage& picture) { m_hoverPicture = picture; }

    int fadeLevel() const { return m_level; }
    // The picture shown now.
    const QImage& frame() const { return m_frame; }
    void fadeTick() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void setFadeDirection(bool towardsHover) override { m_step = towardsHover ? 2 : -2; }
    void showPressed() override { showFrame(m_pressedPicture); }
    void showReleased() override { showFrame(m_hoverPicture); }
    void showNormal() override;

private:
    void showFrame(const QImage& picture);

    QImage m_normalPicture, m_pressedPicture, m_hoverPicture, m_frame;
    int m_level = 32; // 32 normal picture, 0 hover picture
    int m_step = 2;
};

} // namespace aurevant
