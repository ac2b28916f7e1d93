/*
 * Drives an indicator, a digit display and a level meter through their setters, then reads back
 * sizes, tooltips, counters and rendered pixels. The pictures are filled with colours that
 * identify their source, so a single pixel tells which glyph or state was drawn. The meter tests
 * share a fixture that turns a bar and segment number into a pixel through vuGeometry and
 * vuSegmentRect. They set the levels first and call setThreshold last, because that call brings
 * the displayed bars up to date.
 */
#include "controls/digittimedisplay.h"
#include "controls/skinpixels.h"
#include "controls/toggleindicator.h"
#include "controls/vumeter.h"
#include "controlstestsupport.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

TEST(ToggleIndicator, HintEndsInOnOrOff)
{
    ToggleIndicator trigger;
    trigger.setHint(QStringLiteral("VOX"));
    trigger.setChecked(true);
    EXPECT_EQ(trigger.toolTip(), QStringLiteral("VOX:ON"));
    EXPECT_TRUE(trigger.checked());
    trigger.setChecked(false);
    EXPECT_EQ(trigger.toolTip(), QStringLiteral("VOX:OFF"));
    trigger.setChecked(false); // rebuilt on every assignment
    EXPECT_EQ(trigger.toolTip(), QStringLiteral("VOX:OFF"));
}

TEST(ToggleIndicator, LeftClickReleasedOverItIsAClick)
{
    ToggleIndicator trigger;
    trigger.resize(61, 22);
    int clicks = 0;
    QObject::connect(&trigger, &ToggleIndicator::clicked, [&] { ++clicks; });
    // Passes one button as both the cause and the held state. The position is local to the
    // indicator, and values outside its 61 by 22 area are allowed, which is how a drag off it is
    // made.
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, QPointF at) {
        QMouseEvent event(type, at, trigger.mapToGlobal(at), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&trigger, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, {10, 10});
    send(QEvent::MouseButtonRelease, Qt::LeftButton, {10, 10});
    EXPECT_EQ(clicks, 1);
    send(QEvent::MouseButtonPress, Qt::LeftButton, {10, 10});
    send(QEvent::MouseButtonRelease, Qt::LeftButton, {100, 10}); // dragged off before letting go
    send(QEvent::MouseButtonPress, Qt::RightButton, {10, 10});
    send(QEvent::MouseButtonRelease, Qt::RightButton, {10, 10});
    // Still 1: neither the release at x = 100, beyond the 61 pixel width, nor the right-button
    // pair was counted.
    EXPECT_EQ(clicks, 1);
}

TEST(ToggleIndicator, GreyedShowsNoPicture)
{
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(1, 1, 1));
    parent.setPalette(palette);
    parent.resize(100, 50);
    ToggleIndicator trigger(&parent);
    trigger.setCheckedGlyph(solidImage({61, 22}, qRgb(0, 255, 0)));
    trigger.setUncheckedGlyph(solidImage({61, 22}, qRgb(255, 0, 0)));
    EXPECT_EQ(trigger.size(), QSize(61, 22));
    // Grabs the parent rather than the indicator, so that whatever shows through it is captured
    // too. The indicator sits at the parent's origin, so (30, 11) is the middle of its 61 by 22
    // area.
    const auto centre = [&] { return parent.grab().toImage().pixel(30, 11); };
    EXPECT_EQ(centre(), qRgb(255, 0, 0));
    trigger.setChecked(true);
    EXPECT_EQ(centre(), qRgb(0, 255, 0));
    trigger.setState(ToggleIndicator::State::Greyed);
    // The indicator is still checked here, yet the parent's background shows instead of the green
    // glyph.
    EXPECT_EQ(centre(), qRgb(1, 1, 1));
}

// The strip is 152 wide: ten digits of 14 (0 to 139), a colon of 5 (140 to 144) and a slash of 7
// (145 to 151). Digit d has grey 20 × d, so a "2" reads as 40. A "0" is black and can't be told
// from an empty background, so the pixel checks avoid it.
QImage digitStrip()
{
    // Each digit cell filled with its own grey, the colon white, the slash red.
    QImage strip(152, 19, QImage::Format_RGB32);
    for (int d = 0; d < 10; ++d)
        for (int x = 0; x < 14; ++x)
            for (int y = 0; y < 19; ++y)
                strip.setPixel(d * 14 + x, y, qRgb(d * 20, d * 20, d * 20));
    for (int x = 140; x < 145; ++x)
        for (int y = 0; y < 19; ++y)
            strip.setPixel(x, y, qRgb(255, 255, 255));
    for (int x = 145; x < 152; ++x)
        for (int y = 0; y < 19; ++y)
            strip.setPixel(x, y, qRgb(255, 0, 0));
    return strip;
}

TEST(TimeDisplay, RendersGlyphsAndGrowsWithThreeHourDigits)
{
    DigitTimeDisplay display;
    display.setGlyphStrip(digitStrip());
    display.setGlyphWidth(14);
    display.setGlyphHeight(19);
    display.setText(QStringLiteral("00:00:00"));
    const int renders = display.renderCount();
    // Six digits of 14 and two colons of 5: 84 + 10 = 94.
    EXPECT_EQ(display.width(), 94);
    display.setText(QStringLiteral("00:00:00"));
    // Setting the same text again must not render again.
    EXPECT_EQ(display.renderCount(), renders);

    display.setText(QStringLiteral("12:34:56"));
    const QImage picture = display.picture();
    // The glyphs stand edge to edge: "1" covers x 0 to 13, "2" 14 to 27, ":" 28 to 32, and "3"
    // starts at 33. Each sample is taken at or just inside a glyph's left edge, so a shift of two
    // pixels to the right would show.
    EXPECT_EQ(picture.pixel(1, 1), qRgb(20, 20, 20)); // "1"
    EXPECT_EQ(picture.pixel(15, 1), qRgb(40, 40, 40)); // "2"
    EXPECT_EQ(picture.pixel(29, 1), qRgb(255, 255, 255)); // ":"
    EXPECT_EQ(picture.pixel(33, 1), qRgb(60, 60, 60)); // "3"

    display.setText(QStringLiteral("100:00:00"));
    // A seventh digit adds 14 to 94. The next text has two hour digits again, and the width must
    // shrink back.
    EXPECT_EQ(display.width(), 108);
    display.setText(QStringLiteral("99:59:59"));
    EXPECT_EQ(display.width(), 94);
}

// Playback's "position / total" is wider than the display's room: it is drawn whole but smaller,
// centred in the height, and the tooltip gives it in full.
TEST(TimeDisplay, ATextWiderThanItsRoomIsDrawnSmallerWithTheWholeInTheTooltip)
{
    DigitTimeDisplay display;
    display.setGlyphStrip(digitStrip());
    display.setGlyphWidth(14);
    display.setGlyphHeight(19);
    display.setRoom(117);
    display.setText(QStringLiteral("00:00:00"));
    EXPECT_EQ(display.width(), 94);
    EXPECT_TRUE(display.toolTip().isEmpty());

    // Eight digits, two colons, a slash and two spaces of 2 need 112 + 10 + 7 + 4 = 133, which is
    // more than the room of 117.
    display.setText(QStringLiteral("00:12 / 00:22"));
    EXPECT_EQ(display.width(), 117);
    EXPECT_EQ(display.height(), 19);
    EXPECT_EQ(display.toolTip(), QStringLiteral("00:12 / 00:22"));
    const QImage picture = display.picture();
    ASSERT_EQ(picture.width(), 117);
    // Scaled by 117/133: the slash, at 63 to 70 unscaled, is near x = 58; the last "2" ends at the
    // right edge; the rows above and below the smaller glyphs stay black.
    EXPECT_EQ(picture.pixel(58, 9), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(114, 9), qRgb(40, 40, 40));
    // Scaled to 117 wide, 19 rows become about 16.7, leaving roughly one free row at each end. x =
    // 60 still lies within the slash, so unscaled or badly centred glyphs would show red here.
    EXPECT_EQ(picture.pixel(60, 0), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(60, 18), qRgb(0, 0, 0));

    display.setText(QStringLiteral("00:00:00"));
    EXPECT_EQ(display.width(), 94);
    EXPECT_TRUE(display.toolTip().isEmpty());
}

// Holds a 28 by 61 meter in a shown parent. At that size each bar has 30 segments, numbered from
// the bottom, and one segment stands for 1093 units of level. Bar 0 is the left one, bar 1 the
// right.
class VuMeterTest : public testing::Test {
protected:
    VuMeterTest()
    {
        parent.resize(100, 100);
        meter.setParent(&parent);
        meter.resize(28, 61);
        meter.move(10, 10);
        parent.show();
    }
    // Counts the segments that don't have the unlit colour. A threshold mark would be counted as
    // lit, so this suits only tests that show no mark.
    int litSegments(int bar)
    {
        const VuGeometry g = vuGeometry(28, 61);
        int lit = 0;
        for (int i = 0; i < g.rows; ++i)
            lit += segmentColour(bar, i) != colours.unlit.rgb() ? 1 : 0;
        return lit;
    }
    QRgb segmentColour(int bar, int segment)
    {
        const QRect r = vuSegmentRect(vuGeometry(28, 61), 28, 61, bar, segment);
        return meter.picture().pixel(r.center());
    }
    // Declared before the meter so that it is destroyed after it. In the other order the parent
    // would delete its child, which is a member and not on the heap.
    QWidget parent;
    VuMeter meter;
    // Default colours, which match the meter only while no test gives it others.
    VuMeter::Colours colours;
};

TEST_F(VuMeterTest, FullLevelLightsAtOnceThenFallsTwoSegmentsPerRedraw)
{
    meter.setLeftLevel(32767);
    meter.setRightLevel(0);
    meter.setThreshold(0);
    // 32767 ÷ 1093 = 29: every segment a 16-bit peak can reach, 0 to 28.
    EXPECT_EQ(meter.displayedLeft(), 29);
    EXPECT_EQ(litSegments(0), 29);
    EXPECT_EQ(litSegments(1), 0);
    meter.setLeftLevel(0);
    // setLeftLevel(0) alone moves nothing; each setThreshold call then takes one step of two
    // segments: 29, 27, 25 and so on down to 1.
    for (int expected = 27; expected > 0; expected -= 2) {
        meter.setThreshold(0);
        EXPECT_EQ(litSegments(0), expected);
    }
    meter.setThreshold(0);
    // The last step goes from 1 to −1 and is not held at 0.
    EXPECT_EQ(meter.displayedLeft(), -1);
    EXPECT_EQ(litSegments(0), 0);
}

TEST_F(VuMeterTest, ThresholdMark)
{
    struct Case {
        int vox;
        bool active;
        int markedSegment; // −1: none
    };
    // The marked segment is the threshold divided by 1093, rounded down: 32768 gives 29, 500 gives
    // 0 and 5465 gives 5.
    const Case cases[] = {
        {32768, true, 29}, // the top segment
        {500, true, 0}, // below one segment: the bottom one
        {1093 * 5, true, 5},
        {1093 * 5, false, -1},
    };
    for (const Case& c : cases) {
        meter.setLeftLevel(1093 * 10); // lit up to 9 on the left, dark on the right
        meter.setRightLevel(0);
        meter.setThresholdShown(c.active);
        meter.setThreshold(c.vox);
        // Checks all 30 segments of both bars, so the mark must be on the expected segment and on
        // no other. Segment 5 is lit on the left and dark on the right, which shows that the mark
        // covers either state.
        for (int bar = 0; bar < 2; ++bar)
            for (int i = 0; i < 30; ++i)
                EXPECT_EQ(segmentColour(bar, i) == colours.mark.rgb(), i == c.markedSegment)
                    << "vox " << c.vox << " bar " << bar << " segment " << i;
    }
}

} // namespace
