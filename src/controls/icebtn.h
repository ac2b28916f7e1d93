#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

// A skinned push button drawn from three pictures, fading from the normal to the hover picture
// while the pointer is over it. Its own enabled flag decides whether it clicks; a button switched
// off looks and fades the same. Owns its pictures and the fade timer; user-interface thread.
class TiceBtn : public QWidget {
    Q_OBJECT
public:
    explicit TiceBtn(QWidget* parent = nullptr);

    // Pictures in device pixels with their device pixel ratio set; `Pic` sizes the button.
    void setPic(const QImage& picture);
    void setPicDown(const QImage& picture) { m_picDown = picture; }
    void setPicUp(const QImage& picture) { m_picUp = picture; }
    void setSupported(bool supported) { m_supported = supported; }
    bool supported() const { return m_supported; }
    // Whether the left button clicks it. Independent of QWidget's enabled state, which is left on
    // so that hover and hints keep working.
    void setButtonEnabled(bool enabled) { m_enabled = enabled; }
    bool buttonEnabled() const { return m_enabled; }

    int fadeLevel() const { return m_level; }
    bool fading() const { return m_timer.isActive(); }
    // The picture shown now.
    const QImage& frame() const { return m_frame; }
    // One tick of the fade timer (public so tests can step the fade without waiting).
    void fadeTick();

signals:
    void clicked();
    void mouseEntered();
    void mouseLeft();
    void mouseDown();
    void mouseUp();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void show(const QImage& picture);

    QImage m_pic, m_picDown, m_picUp, m_frame;
    QTimer m_timer;
    bool m_supported = true;
    bool m_enabled = true;
    bool m_mouseOver = false;
    bool m_pressed = false;
    bool m_clickArmed = false;
    int m_level = 32; // 32 normal picture, 0 hover picture
    int m_step = 2;
};
