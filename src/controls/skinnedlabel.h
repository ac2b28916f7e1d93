#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

namespace aurevant {

// A text label drawn onto a copy of the skin underneath it, sized to its text. Keeps its display
// picture; reads the skin picture owned by the window. User-interface thread.
class SkinnedLabel : public QWidget {
    Q_OBJECT
public:
    explicit SkinnedLabel(QWidget* parent = nullptr);

    // The skin picture of the parent (device pixels, device pixel ratio set); not owned.
    void setImage(const QImage* skin) { m_skin = skin; }
    // The style is accepted for the callers' sake; the label always draws bold.
    void setCaption(const QString& text, const QString& fontName, int style, const QColor& colour, int size);

    QString text() const { return m_text; }
    QColor colour() const { return m_colour; }
    // How many times the text was drawn.
    int renderCount() const { return m_renderCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The text is drawn on the skin under the label: a new place needs a new picture.
    void moveEvent(QMoveEvent* event) override;

private:
    void render();

    const QImage* m_skin = nullptr;
    QString m_fontName = QStringLiteral("Arial");
    int m_size = 8;
    QColor m_colour = Qt::black;
    QString m_text = QStringLiteral("icelabel");
    bool m_dirty = true;
    bool m_busy = false;
    QImage m_display;
    int m_renderCount = 0;
};

// The font of a skinned label: bold, `points` at the 96 dots per inch the skin was drawn for, so
// that text keeps its place on the skin whatever the screen's resolution.
QFont skinLabelFont(const QString& name, int points);

} // namespace aurevant
