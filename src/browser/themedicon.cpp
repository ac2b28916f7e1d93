#include "browser/themedicon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>

namespace aurevant {

namespace {

// The icon in one colour, its lines kept: the icon's ink (the dark of a dark icon, such as black
// lines on white paper, or the light of a light one) sets how strongly each pixel takes the
// colour, the rest goes transparent.
QImage inked(const QImage& icon, const QColor& colour)
{
    QImage image = icon.convertToFormat(QImage::Format_ARGB32);
    const auto pixels = [&image](auto visit) {
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                visit(row[x]);
        }
    };
    double weight = 0;
    double lightness = 0;
    pixels([&](QRgb pixel) {
        weight += qAlpha(pixel);
        lightness += qAlpha(pixel) * qGray(pixel);
    });
    const bool darkIcon = weight == 0 || lightness / weight < 128;
    const auto inkOf = [darkIcon](QRgb pixel) { return darkIcon ? 255 - qGray(pixel) : qGray(pixel); };
    // Ink from three quarters of the icon's strongest up is drawn at full strength: a dark grey
    // icon is not drawn faint, nor its inside mottled.
    int strongest = 1;
    pixels([&](QRgb pixel) {
        if (qAlpha(pixel) >= 128)
            strongest = std::max(strongest, inkOf(pixel));
    });
    const QRgb ink = colour.rgb() & RGB_MASK;
    pixels([&](QRgb& pixel) {
        const int strength = std::min(255, inkOf(pixel) * 255 * 4 / (strongest * 3));
        pixel = ink | static_cast<QRgb>(qAlpha(pixel) * strength / 255) << 24;
    });
    return image;
}

// The shapes of another icon in the colour of the mode asked for.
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
        const QPixmap shape = m_shapes.pixmap(size, 1.0, QIcon::Normal, state);
        if (shape.isNull())
            return shape;
        return QPixmap::fromImage(inked(shape.toImage(), colour(mode)));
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
