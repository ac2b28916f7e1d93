#pragma once

#include "controls/skinnedbutton.h"

#include <QImage>

// A skinned push button drawn from three pictures, fading from the normal to the hover picture
// while the pointer is over it. A button switched off looks and fades the same. Owns its pictures.
class TiceBtn : public SkinnedButton {
    Q_OBJECT
public:
    explicit TiceBtn(QWidget* parent = nullptr);

    // Pictures in device pixels with their device pixel ratio set; `Pic` sizes the button.
    void setPic(const QImage& picture);
    void setPicDown(const QImage& picture) { m_picDown = picture; }
    void setPicUp(const QImage& picture) { m_picUp = picture; }

    int fadeLevel() const { return m_level; }
    // The picture shown now.
    const QImage& frame() const { return m_frame; }
    void fadeTick() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void setFadeDirection(bool towardsHover) override { m_step = towardsHover ? 2 : -2; }
    void showPressed() override { showFrame(m_picDown); }
    void showReleased() override { showFrame(m_picUp); }

private:
    void showFrame(const QImage& picture);

    QImage m_pic, m_picDown, m_picUp, m_frame;
    int m_level = 32; // 32 normal picture, 0 hover picture
    int m_step = 2;
};
