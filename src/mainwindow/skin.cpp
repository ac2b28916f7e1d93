/*
 * Renders the skin's SVG resources at the screen's pixel ratio and composes them in layers. The
 * constructor renders the background once and flattens it to opaque pixels; button and slider
 * ruler pictures start as a cut-out of it, with the face or track, and for buttons the tinted icon
 * and any text, painted on top. Callers give sizes and positions in logical pixels, and the
 * pictures carry their pixel ratio, so later painting on them is in logical units too. Parsed SVG
 * sources are shared by all skins, while finished status icons are kept per skin.
 */
#include "mainwindow/skin.h"

#include "controls/skinnedlabel.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <memory>

// Outside any namespace, as the resource system requires.
static void initSkinResources()
{
    // Resources linked in from a static library are not registered by themselves; this does it,
    // and may run more than once.
    Q_INIT_RESOURCE(skin);
}

namespace aurevant {

namespace {

// Indexed by Skin::Face, so the order must be that of the enum. kStateNames and the colours in
// iconTint() share the state numbers 0 to 2 that button() counts through.
const char* const kFaceNames[] = {"button-round", "button-flat", "button-small"};
const char* const kStateNames[] = {"normal", "hover", "down"};
// Room left on each side of a flat button's text, and the least size its type shrinks to.
constexpr qreal kFlatTextMargin = 2;
constexpr int kSmallestPixelSize = 7;

QColor iconTint(Skin::Tint tint, int state)
{
    static const QColor plain[] = {QColor(0xae, 0xb9, 0xc5), QColor(0xff, 0xff, 0xff), QColor(0x7f, 0xe3, 0xf0)};
    static const QColor record[] = {QColor(0xe0, 0x47, 0x4c), QColor(0xff, 0x62, 0x67), QColor(0xb8, 0x38, 0x3c)};
    return tint == Skin::Tint::Record ? record[state] : plain[state];
}

// The words painted on the background, in the user's language.
const char* const kPaintedWords[] = {
    QT_TRANSLATE_NOOP("aurevant::Skin", "AUDIO RECORDER"), QT_TRANSLATE_NOOP("aurevant::Skin", "LEVEL")};

// Rounds to whole device pixels: 416 x 241 at a ratio of 1.25 gives 520 x 301.
QSize deviceSize(QSizeF logical, qreal ratio)
{
    return QSize(static_cast<int>(std::lround(logical.width() * ratio)),
        static_cast<int>(std::lround(logical.height() * ratio)));
}

} // namespace

Skin::Skin(qreal ratio) : m_ratio(ratio)
{
    // Must come before renderBackground(), which opens the resource file directly.
    initSkinResources();
    m_background = flatten(renderBackground(ratio));
}

QImage Skin::renderBackground(qreal ratio)
{
    QFile file(QStringLiteral(":/skin/background.svg"));
    if (!file.open(QIODevice::ReadOnly))
        return renderSvg(QStringLiteral("background"), kSize, ratio);
    QByteArray source = file.readAll();
    for (const char* word : kPaintedWords) {
        // Escaped because the word goes into XML, where a bare ampersand or angle bracket would
        // break the parsing.
        const QString shown = QCoreApplication::translate("aurevant::Skin", word).toHtmlEscaped();
        // The brackets on both sides limit the match to an element's whole text: ">LEVEL<" is
        // replaced, ">LEVEL 2<" is not.
        source.replace(QByteArray(">") + word + '<', '>' + shown.toUtf8() + '<');
    }
    QSvgRenderer renderer(source);
    QImage image(deviceSize(kSize, ratio), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.end();
    // Set only after painting, since the target rectangle above is in device pixels. Set earlier,
    // at a ratio of 1.5, the 624 x 362 rectangle would be scaled once more and most of the picture
    // would fall outside the image.
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage Skin::renderSvg(const QString& name, QSize logical, qreal ratio)
{
    // Each source is parsed once; the faces and icons are drawn many times at start.
    static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    // A new name gets an empty entry here, which is filled through the reference.
    std::unique_ptr<QSvgRenderer>& renderer = renderers[name];
    if (!renderer) {
        // This static method can run before any Skin exists, so it registers the resources itself.
        // A name without a resource gives a renderer that draws nothing, and the picture stays
        // transparent.
        initSkinResources();
        renderer = std::make_unique<QSvgRenderer>(QStringLiteral(":/skin/%1.svg").arg(name));
    }
    QImage image(deviceSize(logical, ratio), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

// A hard outline: pixels at least half covered take their own colour at full strength, the rest
// the transparent colour, so no edge pixel is mistaken for the outside or blends into it.
QImage Skin::flatten(const QImage& argb)
{
    // Unmultiplied pixels hold their true colour: white at alpha 128 reads as 255 here, but as 128
    // in premultiplied form, which would darken the outline. Alpha 128 is kept and 127 becomes the
    // transparent colour.
    const QImage straight = argb.convertToFormat(QImage::Format_ARGB32);
    QImage out(straight.size(), QImage::Format_RGB32);
    for (int y = 0; y < straight.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < straight.width(); ++x)
            row[x] = qAlpha(in[x]) >= 128 ? (in[x] | 0xff000000) : kTransparentColour;
    }
    out.setDevicePixelRatio(argb.devicePixelRatio());
    return out;
}

QImage Skin::shapePicture() const
{
    // The ratio is 1.0 whatever the screen's is, and the painted words stay untranslated, as
    // renderSvg() replaces none.
    return flatten(renderSvg(QStringLiteral("background"), kSize, 1.0));
}

QImage Skin::under(const QRect& geometry) const
{
    // The size is rounded by deviceSize(), as in renderSvg(), so the cut-out matches the layer
    // drawn over it pixel for pixel. At a ratio of 1.5, x 10 and width 33 become 15 and 50.
    const QRect device(QPoint(static_cast<int>(std::lround(geometry.x() * m_ratio)),
                           static_cast<int>(std::lround(geometry.y() * m_ratio))),
        deviceSize(geometry.size(), m_ratio));
    QImage image = m_background.copy(device);
    image.setDevicePixelRatio(m_ratio);
    return image;
}

// The position in geometry selects the background beneath the button, so a button that moves needs
// new pictures.
Skin::ButtonPictures Skin::button(
    Face face, const QString& icon, const QString& text, const QRect& geometry, Tint tint) const
{
    QImage pictures[3];
    for (int state = 0; state < 3; ++state) {
        QImage picture = under(geometry);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QString faceName = QStringLiteral("%1-%2").arg(
            QLatin1String(kFaceNames[static_cast<int>(face)]), QLatin1String(kStateNames[state]));
        painter.drawImage(
            QRectF(QPointF(0, 0), QSizeF(geometry.size())), renderSvg(faceName, geometry.size(), m_ratio));

        // The icon, a one-colour glyph, takes the state's tint.
        const int iconSide = face == Face::Round ? geometry.height() * 11 / 20 : (face == Face::Flat ? 12 : 11);
        // A round button's icon is 11/20 of its height, so a height of 40 gives 22; the other
        // faces have fixed sizes.
        QImage glyph = renderSvg(QStringLiteral("icon-") + icon, QSize(iconSide, iconSide), m_ratio);
        {
            QPainter tintPainter(&glyph);
            // SourceIn replaces the glyph's colour but keeps its alpha, so the smooth edges stay.
            tintPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tintPainter.fillRect(QRectF(QPointF(0, 0), QSizeF(iconSide, iconSide)), iconTint(tint, state));
        }
        const int pressedShift = state == 2 ? 1 : 0;
        if (text.isEmpty()) {
            painter.drawImage(
                QPointF((geometry.width() - iconSide) / 2.0, (geometry.height() - iconSide) / 2.0 + pressedShift),
                glyph);
        } else {
            // A longer word of another language gets a smaller type, down to a size still read,
            // and beyond that an ellipsis; the button's hint names what it does.
            QFont font = skinLabelFont(QStringLiteral("tahoma"), 7);
            // The 4 is the gap between icon and text: a flat button 80 wide leaves 80 - 12 - 4 - 4
            // = 60 for the word.
            const qreal room = geometry.width() - iconSide - 4 - 2 * kFlatTextMargin;
            while (QFontMetricsF(font).horizontalAdvance(text) > room && font.pixelSize() > kSmallestPixelSize)
                font.setPixelSize(font.pixelSize() - 1);
            // Made after the loop, because metrics keep the font they were built from.
            const QFontMetricsF metrics(font);
            const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
            const qreal textWidth = metrics.horizontalAdvance(shown);
            // Icon, gap and word are centred as one group: in a width of 80, with an icon of 12
            // and a word of 40, the icon starts at 12 and the word at 28.
            const qreal left = (geometry.width() - iconSide - 4 - textWidth) / 2.0;
            const qreal top = (geometry.height() - iconSide) / 2.0 + pressedShift;
            painter.drawImage(QPointF(left, top), glyph);
            painter.setFont(font);
            // The word takes the plain tint even where the icon is tinted for recording.
            painter.setPen(iconTint(Tint::Plain, state));
            // drawText() takes the baseline: with height 20, ascent 8 and descent 2 it is 13, so
            // the type spans 5 to 15.
            painter.drawText(QPointF(left + iconSide + 4,
                                 (geometry.height() + metrics.ascent() - metrics.descent()) / 2.0 + pressedShift),
                shown);
        }
        painter.end();
        pictures[state] = picture.convertToFormat(QImage::Format_RGB32);
    }
    return {pictures[0], pictures[1], pictures[2]};
}

QImage Skin::sliderRuler(bool horizontal, const QRect& geometry) const
{
    QImage picture = under(geometry);
    QPainter painter(&picture);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(geometry.size())),
        renderSvg(horizontal ? QStringLiteral("slider-track-h") : QStringLiteral("slider-track-v"), geometry.size(),
            m_ratio));
    painter.end();
    return picture.convertToFormat(QImage::Format_RGB32);
}

QImage Skin::sliderThumb(bool horizontal) const
{
    // Unlike the ruler, the thumb has no background beneath it and keeps its alpha.
    return horizontal ? renderSvg(QStringLiteral("slider-thumb-h"), QSize(14, 15), m_ratio)
                      : renderSvg(QStringLiteral("slider-thumb-v"), QSize(29, 12), m_ratio);
}

QImage Skin::indicator(const QString& name, bool on) const
{
    return renderSvg(QStringLiteral("indicator-%1-%2").arg(name, on ? QStringLiteral("on") : QStringLiteral("off")),
        QSize(61, 22), m_ratio);
}

QImage Skin::digitStrip() const
{
    // The conversion drops the alpha, so the strip is opaque.
    return renderSvg(QStringLiteral("digits"), QSize(152, 19), m_ratio).convertToFormat(QImage::Format_RGB32);
}

// A dot in the lower right corner: red while recording, yellow while listening, and yellow with
// two bars while paused; none when ready.
static void drawStatusBadge(QImage& icon, int trayIndex)
{
    if (trayIndex == 0)
        return;
    const qreal side = icon.width();
    const qreal diameter = side * 0.5;
    // In a 32 pixel icon the dot fills the 16 x 16 square that starts at (16, 16).
    const QRectF dot(side - diameter, side - diameter, diameter, diameter);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline grows with the icon but is at least one pixel wide: 1 at 16, 2 at 32, 8 at 128.
    painter.setPen(QPen(QColor(0x12, 0x17, 0x1d), std::max(1.0, side / 16)));
    painter.setBrush(trayIndex == 1 ? QColor(0xe0, 0x47, 0x4c) : QColor(0xf2, 0xc9, 0x4c));
    painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    if (trayIndex == 3) {
        // The offsets put the bars evenly about the centre: with a diameter of 24, bar is 4, and
        // they run from -7 to -2.2 and from 2.2 to 7.
        const qreal bar = diameter / 6;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x12, 0x17, 0x1d));
        painter.drawRect(
            QRectF(dot.center().x() - 1.75 * bar, dot.top() + diameter * 0.28, bar * 1.2, diameter * 0.44));
        painter.drawRect(
            QRectF(dot.center().x() + 0.55 * bar, dot.top() + diameter * 0.28, bar * 1.2, diameter * 0.44));
    }
}

QIcon Skin::statusIcon(int trayIndex) const
{
    // The index is 0 for ready, 1 for recording, 2 for listening and 3 for paused; a value outside
    // takes the nearest of these.
    const int index = std::clamp(trayIndex, 0, 3);
    // A reference into the mutable array, so that the pixmaps added below stay for the next call.
    // QPixmap needs the application object, so no icon can be asked for before that exists.
    QIcon& icon = m_statusIcons[static_cast<std::size_t>(index)];
    if (!icon.isNull())
        return icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128}) {
        QImage image = renderSvg(QStringLiteral("application"), QSize(side, side), 1.0);
        drawStatusBadge(image, index);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace aurevant
