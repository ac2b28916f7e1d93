#pragma once

#include <QTimer>
#include <QWidget>

namespace aurevant {

// What the skinned buttons share: the pointer over it starts a fade to the hover picture and
// leaving fades back, the left button shows the pressed picture, and a click is a press this
// button accepted, released over it. Without effects support the pictures stay as they are. The
// button's own enabled flag decides whether it clicks; QWidget's stays on so that hover and hints
// keep working. The button takes the focus with Tab and clicks with Space or Return; a change of
// its enabled state puts out its hover and press look. User-interface thread.
class SkinnedButton : public QWidget {
    Q_OBJECT
public:
    void setEffectsSupported(bool supported) { m_supported = supported; }
    bool supported() const { return m_supported; }
    void setButtonEnabled(bool enabled);
    bool buttonEnabled() const { return m_enabled; }

    bool fading() const { return m_timer.isActive(); }
    // One tick of the fade timer (public so tests can step the fade without waiting).
    virtual void fadeTick() = 0;

signals:
    void clicked();
    void mouseEntered();
    void mouseLeft();
    void mouseDown();
    void mouseUp();

protected:
    SkinnedButton(QWidget* parent, int fadeIntervalMs);

    // Sets the direction the next ticks fade in: towards the hover picture or back to the normal one.
    virtual void setFadeDirection(bool towardsHover) = 0;
    virtual void showPressed() = 0;
    // Released over the button: the hover picture, whole.
    virtual void showReleased() = 0;
    // Back to the normal picture at once.
    virtual void showNormal() = 0;
    void stopFade() { m_timer.stop(); }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QTimer m_timer;
    bool m_supported = true;
    bool m_enabled = true;
    bool m_mouseOver = false;
    bool m_pressed = false;
    bool m_clickArmed = false;
};

} // namespace aurevant
