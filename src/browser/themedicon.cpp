#include "browser/themedicon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace aurevant {

namespace {

// The shapes of another icon, filled with the colour of the mode asked for.
class SingleColourIconEngine final : public QIconEngine {
public:
    SingleColourIconEngine(QIcon shapes, const QPalette& palette)
        : m_shapes(std::move(shapes)), m_normal(palette.color(QPalette::Active, QPalette::WindowText)),
          m_disabled(palette.color(QPalette::Disabled, QPalette::WindowText)),
          m_selected(palette.color(QPalette::Active, QPalette::HighlightedText))
    { }

    QIconEngine* clone() const override { return new SingleColourIconEngine(*this); }
    QString key() const override { return QStringLiteral("SingleColourIconEngine"); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State state) override
    {
        return m_shapes.actualSize(size, QIcon::Normal, state);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State state) override
    {
        return m_shapes.availableSizes(QIcon::Normal, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap shape = m_shapes.pixmap(size, 1.0, QIcon::Normal, state);
        if (shape.isNull())
            return shape;
        QPainter painter(&shape);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shape.rect(), colour(mode));
        return shape;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

private:
    QColor colour(QIcon::Mode mode) const
    {
        switch (mode) {
        case QIcon::Disabled:
            return m_disabled;
        case QIcon::Selected:
            return m_selected;
        default:
            return m_normal;
        }
    }

    QIcon m_shapes;
    QColor m_normal, m_disabled, m_selected;
};

} // namespace

QIcon themedIcon(
    const QString& themeName, QStyle::StandardPixmap fallback, const QStyle& style, const QPalette& palette)
{
    QIcon shapes = QIcon::fromTheme(themeName);
    if (shapes.isNull())
        shapes = style.standardIcon(fallback);
    return QIcon(new SingleColourIconEngine(std::move(shapes), palette));
}

} // namespace aurevant
