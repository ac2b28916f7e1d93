#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

// A skinned button drawn from pictures with an alpha channel, fading the hover picture in over
// the normal one. The widget is not opaque: whatever lies beneath it (the parent and earlier
// siblings) shows through the pictures' transparent parts. Owns its pictures and the fade timer;
// user-interface thread.
class TPngButton : public QWidget {
    Q_OBJECT
public:
    explicit TPngButton(QWidget* parent = nullptr);

    // Pictures in device pixels with their device pixel ratio set; `Pic` sizes the button.
    void setPic(const QImage& picture);
    void setPicDown(const QImage& picture) { m_picDown = toPremultiplied(picture); }
    void setPicUp(const QImage& picture) { m_picUp = toPremultiplied(picture); }
    void setSupported(bool supported) { m_supported = supported; }
    void setButtonEnabled(bool enabled) { m_enabled = enabled; }
    bool buttonEnabled() const { return m_enabled; }

    int fadeLevel() const { return m_level; }
    bool fading() const { return m_timer.isActive(); }
    // The hover picture as drawn over the normal one at the current level.
    const QImage& hoverLayer() const { return m_hoverLayer; }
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
    enum class Shown { Normal, Faded, Down, Up };
    static QImage toPremultiplied(const QImage& picture);

    QImage m_pic, m_picDown, m_picUp, m_hoverLayer;
    QTimer m_timer;
    Shown m_shown = Shown::Normal;
    bool m_supported = true;
    bool m_enabled = true;
    bool m_mouseOver = false;
    bool m_pressed = false;
    bool m_clickArmed = false;
    int m_level = 0; // 0 normal picture, 255 hover picture
    int m_delta = 20;
};
