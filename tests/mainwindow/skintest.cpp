#include "mainwindow/skin.h"
#include "mainwindow/windowgeometry.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>

using namespace aurevant;

namespace {

TEST(Skin, RendersAtThePixelRatioInLogicalSizes)
{
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        const Skin skin(ratio);
        EXPECT_EQ(skin.background().size(), (QSizeF(416, 241) * ratio).toSize()) << ratio;
        EXPECT_EQ(skin.background().deviceIndependentSize().toSize(), QSize(416, 241)) << ratio;
        // The outline's outside carries the transparent colour, its top left pixel included.
        EXPECT_EQ(skin.background().pixel(0, 0), Skin::kTransparentColour);

        const Skin::ButtonPictures start = skin.button(
            Skin::Face::Round, QStringLiteral("record"), QString(), QRect(181, 173, 52, 52), Skin::Tint::Record);
        for (const QImage* picture : {&start.normal, &start.hover, &start.pressed})
            EXPECT_EQ(picture->deviceIndependentSize().toSize(), QSize(52, 52)) << ratio;
        // The hover picture differs from the normal one, or there would be nothing to fade.
        EXPECT_NE(start.normal, start.hover);
        EXPECT_EQ(skin.digitStrip().deviceIndependentSize().toSize(), QSize(152, 19));
        EXPECT_EQ(skin.indicator(QStringLiteral("vox"), true).deviceIndependentSize().toSize(), QSize(61, 22));
        EXPECT_FALSE(skin.statusIcon(1).isNull());
    }
}

TEST(Skin, ShapeIsTheRoundedBody)
{
    const QRegion shape = shapeRegion(Skin(2.0).shapePicture());
    EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 415, 241));
    EXPECT_FALSE(shape.contains(QPoint(1, 1))); // rounded corner
    EXPECT_TRUE(shape.contains(QPoint(16, 1))); // top edge past the corner
    EXPECT_TRUE(shape.contains(QPoint(208, 120)));
    EXPECT_FALSE(shape.contains(QPoint(414, 239)));
}

// The time display's digits read at a glance: each fills most of its 19-pixel cell, and the
// strokes are solid, so a "1" is one unbroken bar rather than dots or two thin segments.
TEST(Skin, DigitsAreTallAndSolid)
{
    const QImage strip = Skin(1.0).digitStrip();
    const QRgb background = strip.pixel(0, 0);
    const auto lit = [&](int x, int y) { return qGray(strip.pixel(x, y)) - qGray(background) > 80; };
    for (int digit = 0; digit <= 9; ++digit) {
        int top = 19, bottom = -1, longestRun = 0;
        for (int x = digit * 14; x < digit * 14 + 14; ++x) {
            int run = 0;
            for (int y = 0; y < 19; ++y) {
                if (lit(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    longestRun = std::max(longestRun, ++run);
                } else {
                    run = 0;
                }
            }
        }
        EXPECT_GE(bottom - top + 1, 16) << "digit " << digit;
        if (digit == 1) {
            EXPECT_GE(longestRun, 14) << "the 1 is not one solid bar";
        }
    }
    // The colon: two dots in its 5-pixel cell.
    int colonPixels = 0;
    for (int x = 140; x < 145; ++x)
        for (int y = 0; y < 19; ++y)
            colonPixels += lit(x, y) ? 1 : 0;
    EXPECT_GE(colonPixels, 6);
    // The slash: a stroke down its 7-pixel cell, lit near its top and near its bottom.
    int slashTop = 19, slashBottom = -1;
    for (int x = 145; x < 152; ++x) {
        for (int y = 0; y < 19; ++y) {
            if (lit(x, y)) {
                slashTop = std::min(slashTop, y);
                slashBottom = std::max(slashBottom, y);
            }
        }
    }
    EXPECT_GE(slashBottom - slashTop + 1, 13);
}

// The tray shows the application icon; while recording, listening or paused it carries a badge.
TEST(Skin, StatusIconsAreTheApplicationIconWithABadge)
{
    const Skin skin(1.0);
    const QImage ready = skin.statusIcon(0).pixmap(32, 32).toImage();
    EXPECT_EQ(
        ready, Skin::renderSvg(QStringLiteral("application"), QSize(32, 32), 1.0).convertToFormat(ready.format()));
    for (int index = 1; index <= 3; ++index) {
        const QImage badged = skin.statusIcon(index).pixmap(32, 32).toImage();
        EXPECT_NE(badged, ready) << index;
        // Only the lower right corner changes.
        EXPECT_EQ(badged.copy(0, 0, 14, 32), ready.copy(0, 0, 14, 32)) << index;
        EXPECT_EQ(badged.copy(0, 0, 32, 14), ready.copy(0, 0, 32, 14)) << index;
    }
    EXPECT_NE(skin.statusIcon(1).pixmap(32, 32).toImage(), skin.statusIcon(2).pixmap(32, 32).toImage());
}

// The words painted on the face ("AUDIO RECORDER", "LEVEL") come from the translation.
TEST(Skin, PaintedWordsAreTranslated)
{
    class Words : public QTranslator {
    public:
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* text, const char*, int) const override
        {
            if (QByteArray(context) != "aurevant::Skin")
                return QString();
            return QByteArray(text) == "LEVEL" ? QStringLiteral("PEGEL") : QStringLiteral("AUDIO-REKORDER");
        }
    };
    const QImage english = Skin(1.0).background();
    Words words;
    QCoreApplication::installTranslator(&words);
    const QImage translated = Skin(1.0).background();
    QCoreApplication::removeTranslator(&words);
    // Only where the words are: the title's line and the level's label.
    const QRect levelLabel(305, 128, 40, 11);
    const QRect subtitle(150, 14, 120, 11);
    EXPECT_NE(english.copy(levelLabel), translated.copy(levelLabel));
    EXPECT_NE(english.copy(subtitle), translated.copy(subtitle));
    const QRect screen(20, 62, 120, 30);
    EXPECT_EQ(english.copy(screen), translated.copy(screen));
    EXPECT_EQ(Skin(1.0).background(), english) << "the English words again without the translation";
}

} // namespace
