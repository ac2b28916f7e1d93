#include "mainwindow/skin.h"
#include "mainwindow/windowgeometry.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(skin.digitStrip().deviceIndependentSize().toSize(), QSize(145, 19));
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

} // namespace
