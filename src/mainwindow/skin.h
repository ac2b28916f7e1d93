#pragma once

#include <QIcon>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>

namespace aurevant {

// The main window's artwork: renders the SVG sources compiled into the program at the screen's
// pixel ratio and composes each control's pictures over the background beneath it, so that the
// opaque controls blend into the skin. Holds the rendered background; user-interface thread.
class Skin {
public:
    // The colour outside the skin's outline: the top left pixel of the background.
    static constexpr QRgb kTransparentColour = 0xffff00ff;
    static constexpr QSize kSize{416, 241};

    enum class Face { Round, Flat, Small };
    enum class Tint { Plain, Record };
    struct ButtonPictures {
        QImage normal, hover, pressed;
    };

    explicit Skin(qreal ratio);

    qreal ratio() const { return m_ratio; }
    // 32-bit RGB at the pixel ratio; outside the outline the transparent colour.
    const QImage& background() const { return m_background; }
    // The same at one device pixel per logical pixel: the picture the window's shape comes from.
    QImage shapePicture() const;

    ButtonPictures button(
        Face face, const QString& icon, const QString& text, const QRect& geometry, Tint tint = Tint::Plain) const;
    QImage sliderRuler(bool horizontal, const QRect& geometry) const;
    QImage sliderThumb(bool horizontal) const;
    QImage indicator(const QString& name, bool on) const;
    QImage digitStrip() const;
    // The application icon, with a badge for recording (red), listening (yellow) and pause.
    QIcon statusIcon(int trayIndex) const;
    QIcon applicationIcon() const { return statusIcon(0); }

    // An SVG resource of the skin rendered to a premultiplied ARGB picture of the logical size.
    static QImage renderSvg(const QString& name, QSize logical, qreal ratio);

private:
    // The background with its painted words ("LEVEL") in the user's language.
    static QImage renderBackground(qreal ratio);
    QImage under(const QRect& geometry) const;
    static QImage flatten(const QImage& argb);

    qreal m_ratio;
    QImage m_background;
    mutable std::array<QIcon, 4> m_statusIcons;
};

} // namespace aurevant
