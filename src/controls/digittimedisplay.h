#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace aurevant {

// A time display drawn with digits cut from a glyph strip (0 to 9, then a narrower colon and a
// slash). It renders only when its text changes and takes the width of what it drew; a text wider
// than its room is drawn smaller to fit, and is then its tooltip in full. Owns its strip and
// rendered picture; user-interface thread.
class DigitTimeDisplay : public QWidget {
    Q_OBJECT
public:
    explicit DigitTimeDisplay(QWidget* parent = nullptr);

    // The strip in device pixels with its device pixel ratio set; cells in logical pixels.
    void setGlyphStrip(const QImage& strip);
    void setGlyphWidth(int width);
    void setGlyphHeight(int height);
    // The widest the display may be, in logical pixels; 0 for no limit.
    void setRoom(int width);
    void setText(const QString& text);
    QString text() const { return m_text; }
    int fontWidth() const { return m_fontWidth; }
    int renderCount() const { return m_renderCount; }
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    QImage m_strip, m_picture;
    int m_fontWidth = 15;
    int m_fontHeight = 25;
    int m_room = 0;
    QString m_text;
    int m_renderCount = 0;
};

} // namespace aurevant
