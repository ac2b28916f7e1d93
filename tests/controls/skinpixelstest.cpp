/*
 * Checks the arithmetic behind the controls on plain numbers and small images, without creating a
 * widget. The fades are run by feeding each tick's level into the next until a tick says not to
 * draw. Slider scales and meter geometry are checked by themselves and then serve as input to the
 * functions that place thumbs, read drags and lay out segments. Many cases sit where rounding,
 * clamping or a zero divisor decides the result.
 */
#include "controls/skinpixels.h"

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// The level is the second picture's share out of 32, and the first gets the rest: 32 returns pic
// unchanged, 0 returns up. Sums are shifted down, so fractions are lost: at level 2 the second
// pixel's blue is (30×30 + 230×2) >> 5 = 42, from 42.5.
TEST(CrossFade, BlendsEachChannelOnThe32Scale)
{
    const QImage up = [] {
        QImage image(2, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(255, 0, 100));
        image.setPixel(1, 0, qRgb(10, 20, 30));
        return image;
    }();
    const QImage pic = [] {
        QImage image(2, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(0, 255, 200));
        image.setPixel(1, 0, qRgb(250, 240, 230));
        return image;
    }();
    struct Case {
        int level;
        QRgb first, second;
    };
    const Case cases[] = {
        {32, qRgb(0, 255, 200), qRgb(250, 240, 230)},
        {0, qRgb(255, 0, 100), qRgb(10, 20, 30)},
        // (255×16 + 0×16) >> 5 = 127; (100×16 + 200×16) >> 5 = 150
        {16, qRgb(127, 127, 150), qRgb(130, 130, 130)},
        // (255×30 + 0×2) >> 5 = 239; (0×30 + 255×2) >> 5 = 15; (100×30 + 200×2) >> 5 = 106
        {2, qRgb(239, 15, 106), qRgb(25, 33, 42)},
    };
    for (const Case& c : cases) {
        const QImage out = crossFade(up, pic, c.level);
        EXPECT_EQ(out.pixel(0, 0), c.first) << "level " << c.level;
        EXPECT_EQ(out.pixel(1, 0), c.second) << "level " << c.level;
    }
}

TEST(CrossFade, ReadsTheAreaOfTheHoverPicture)
{
    // The second picture is smaller than the first, and the result takes the first one's size.
    // Neither is filled, so pixel values mean nothing here.
    const QImage out = crossFade(QImage(4, 3, QImage::Format_RGB32), QImage(2, 2, QImage::Format_RGB32), 16);
    EXPECT_EQ(out.size(), QSize(4, 3));
}

TEST(FadeButtonFade, EnterRunsSixteenFramesToTheHoverPicture)
{
    int level = 32;
    std::vector<int> drawn;
    for (;;) {
        const FadeTick tick = fadeButtonTick(level, 2);
        // Stored before the draw check, so that the level from the final, undrawn tick is kept as
        // well.
        level = tick.level;
        if (!tick.draw)
            break;
        drawn.push_back(level);
    }
    // Stops the test here on a wrong count, since front and back must not be called on an empty
    // vector.
    ASSERT_EQ(drawn.size(), 16u);
    EXPECT_EQ(drawn.front(), 30);
    EXPECT_EQ(drawn.back(), 0);
    EXPECT_EQ(level, 0);
    // Leaving runs back to the normal picture and stops at 32 without drawing a 34.
    const FadeTick beyond = fadeButtonTick(32, -2);
    EXPECT_EQ(beyond.level, 32);
    EXPECT_FALSE(beyond.draw);
}

// Steps of 20 don't divide 255. Going up, 240 is drawn and 260 is cut to 255 without a draw; going
// down, 255 − 12 × 20 = 15 is drawn and −5 becomes 0 without one. The end values are therefore
// reached but not drawn, unlike the 0 in the sixteen-frame fade.
TEST(HoverButtonFade, LastFramesAre240And15)
{
    int level = 0;
    int last = -1;
    for (;;) {
        const FadeTick tick = hoverButtonTick(level, 20);
        level = tick.level;
        if (!tick.draw)
            break;
        last = level;
    }
    EXPECT_EQ(last, 240);
    EXPECT_EQ(level, 255);
    for (;;) {
        const FadeTick tick = hoverButtonTick(level, -20);
        level = tick.level;
        if (!tick.draw)
            break;
        last = level;
    }
    EXPECT_EQ(last, 15);
    EXPECT_EQ(level, 0);
}

TEST(HoverButtonFade, AlphaArithmetic)
{
    EXPECT_EQ(fadedAlpha(255, 200), 200);
    EXPECT_EQ(fadedAlpha(0, 200), 0);
    EXPECT_EQ(fadedAlpha(120, 255), 120);
    EXPECT_EQ(fadedAlpha(100, 128), 50); // 50.196 rounds down
    // The added 255 keeps the ends exact: (255 × 255 + 255) >> 8 is 255, while without it the
    // result would be 254. The middle case gives 38555 >> 8 = 150.
    EXPECT_EQ(blendChannel(0, 255, 255), 255);
    EXPECT_EQ(blendChannel(255, 0, 0), 255);
    EXPECT_EQ(blendChannel(100, 200, 128), (127 * 100 + 128 * 200 + 255) >> 8);
}

TEST(Reduce4x4, AveragesEachBlockPerChannel)
{
    QImage big(9, 5, QImage::Format_RGB32); // a partial column and row are dropped
    // Red changes by row, green by column and blue by both, so swapped channels or axes give other
    // averages. The second block's red is 255 throughout and must stay 255 after summing 16
    // pixels.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            big.setPixel(x, y, qRgb(x < 4 ? 16 * y : 255, x % 2 ? 10 : 0, (x + y * 4) * 3));
    const QImage small = reduce4x4(big);
    ASSERT_EQ(small.size(), QSize(2, 1));
    // red: rows 0..3 → (0+16+32+48)×4 / 16 = 24; green: half 10 → 80/16 = 5
    // blue: sum over x 0..3, y 0..3 of 3(x+4y) = 3×(6×4 + 4×4×6) = 360 → 360 >> 4 = 22
    EXPECT_EQ(small.pixel(0, 0), qRgb(24, 5, 22));
    // blue: 3×((4+5+6+7)×4 + 4×4×6) = 3×184 = 552 → 34
    EXPECT_EQ(small.pixel(1, 0), qRgb(255, 5, 34));
}

TEST(SliderGeometry, ScaleThumbAndDrag)
{
    EXPECT_DOUBLE_EQ(sliderScale(350, 20, 100), 3.3);
    EXPECT_DOUBLE_EQ(sliderScale(66, 12, 100), 0.54);
    // A maximum of 0 gives a scale of 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(sliderScale(66, 12, 0), 0.0);
    EXPECT_EQ(horizontalThumbLeft(100, 3.3), 330);
    EXPECT_EQ(horizontalThumbLeft(5, 0.5), 2); // 2.5 goes to the even neighbour
    EXPECT_EQ(verticalThumbTop(66, 0, 0.54, 12), 54);
    EXPECT_EQ(verticalThumbTop(66, 100, 0.54, 12), 0);

    struct Case {
        int x;
        std::optional<int> position;
    };
    // x′ is x less half the 20 wide thumb. At 11 it is 1, which is taken and gives a real position
    // 0, unlike the empty result at 10. At 900, 890 / 3.3 is about 269 and is cut to 100.
    const Case horizontal[] = {
        {10, std::nullopt}, // x′ = 0 is not taken
        {5, std::nullopt},
        {-40, std::nullopt},
        {11, 0}, // round(1 / 3.3)
        {43, 10},
        {340, 100},
        {900, 100},
    };
    for (const Case& c : horizontal)
        EXPECT_EQ(horizontalDragPosition(c.x, 20, 3.3, 100), c.position) << "x " << c.x;
    // The field x holds the pointer's y here. At 60, y′ is 0 and is not taken. At 59 the quotient
    // is 1.85, so truncating gives 1 where rounding would give 2. At 0, 60 / 0.54 is about 111 and
    // is cut to 100.
    const Case vertical[] = {
        {60, std::nullopt},
        {59, 1}, // y′ = 66 − 59 − 6 = 1 → trunc(1 / 0.54) = 1
        {0, 100},
        {-30, 100},
    };
    for (const Case& c : vertical)
        EXPECT_EQ(verticalDragPosition(c.x, 66, 12, 0.54, 100), c.position) << "y " << c.x;
}

TEST(TimeGlyphs, StripLayout)
{
    EXPECT_EQ(glyphColumn(u'0', 14), 0);
    EXPECT_EQ(glyphColumn(u'9', 14), 126);
    EXPECT_EQ(glyphColumn(u':', 14), 140);
    EXPECT_EQ(glyphWidth(u':', 14), 5);
    EXPECT_EQ(glyphWidth(u'7', 14), 14);
    // One more than the 94 that "00:00:00" takes up.
    EXPECT_EQ(timeDisplayWidth(14), 95);
    EXPECT_EQ(timeTextWidth(QStringLiteral("00:00:00"), 14), 94);
    EXPECT_EQ(timeTextWidth(QStringLiteral("100:00:00"), 14), 108);
    EXPECT_EQ(glyphColumn(u'/', 14), 145);
    EXPECT_EQ(glyphWidth(u'/', 14), 7);
    EXPECT_EQ(glyphWidth(u' ', 14), 2);
    EXPECT_EQ(timeTextWidth(QStringLiteral("00:12 / 00:22"), 14), 133);
}

TEST(VuGeometry, SegmentsAndColumns)
{
    struct Case {
        int width, height;
        VuGeometry expected;
    };
    // The expected values are pitch, rows, units, bar width, gap and margin. Two bars, the gap and
    // two margins fill the width: 7 + 7 + 6 + 4 + 4 = 28. The units equal 32768 / rows + 1 in
    // whole numbers, so 30 rows give 1093 and 32 give 1025; with no rows the divisor is taken as
    // 1, giving 32769.
    const Case cases[] = {
        {28, 61, {2, 30, 1093, 7, 6, 4}}, // the main window's meter
        {32, 152, {5, 30, 1093, 8, 8, 4}}, // the default size
        {20, 30, {2, 15, 2185, 5, 4, 3}}, // pitch 1 becomes 2 with half the rows
        {28, 97, {3, 32, 1025, 7, 6, 4}}, // rest 7 > pitch 3 adds two rows
        {8, 1, {2, 0, 32769, 2, 2, 1}}, // too small for a segment: no division by zero
    };
    for (const Case& c : cases) {
        const VuGeometry g = vuGeometry(c.width, c.height);
        EXPECT_EQ(g.pitch, c.expected.pitch) << c.width << "x" << c.height;
        EXPECT_EQ(g.rows, c.expected.rows) << c.width << "x" << c.height;
        EXPECT_EQ(g.units, c.expected.units) << c.width << "x" << c.height;
        EXPECT_EQ(g.barWidth, c.expected.barWidth) << c.width << "x" << c.height;
        EXPECT_EQ(g.gap, c.expected.gap) << c.width << "x" << c.height;
        EXPECT_EQ(g.margin, c.expected.margin) << c.width << "x" << c.height;
    }
    const VuGeometry g = vuGeometry(28, 61);
    // Segment 0 is on the bottom row, 60, and each further one is a pitch of 2 higher: 60 − 29 × 2
    // = 2. The second bar starts at 4 + 7 + 6 = 17.
    EXPECT_EQ(vuSegmentRect(g, 28, 61, 0, 0), QRect(4, 60, 7, 1));
    EXPECT_EQ(vuSegmentRect(g, 28, 61, 1, 29), QRect(17, 2, 7, 1));
}

TEST(VuGeometry, FallBackAndMark)
{
    // A rise is taken at once, a fall goes two segments at a time. From 1 that ends at −1, below
    // the target of 0.
    EXPECT_EQ(vuFallBack(3, 29), 29);
    EXPECT_EQ(vuFallBack(29, 0), 27);
    EXPECT_EQ(vuFallBack(1, 0), -1);
    // The mark wins over both lit and unlit. Without it, a segment is lit when its number is below
    // the level: 5 is lit at level 6, while 6 is not.
    EXPECT_EQ(vuSegmentState(5, 6, 5, true), VuSegment::Mark);
    EXPECT_EQ(vuSegmentState(5, 2, 5, true), VuSegment::Mark);
    EXPECT_EQ(vuSegmentState(5, 6, 5, false), VuSegment::Lit);
    EXPECT_EQ(vuSegmentState(6, 6, 5, false), VuSegment::Unlit);
}

} // namespace
