#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace aurevant {

// A time display drawn with digits cut from a glyph strip (0 to 9, then a narrower colon). It
// renders only when its text changes and takes the width of what it drew. Owns its strip and
// rendered picture; user-interface thread.
class DigitTimeDisplay : public QWidget {
    Q_OBJECT
public:
    explicit DigitTimeDisplay(QWidget* parent = nullptr);

    // The strip in device pixels with its device pixel ratio set; cells in logical pixels.
    void setGlyphStrip(const QImage& strip);
    void setGlyphWidth(int width);
    void setGlyphHeight(int height);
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
    QString m_text;
    int m_renderCount = 0;
};

} // namespace aurevant
