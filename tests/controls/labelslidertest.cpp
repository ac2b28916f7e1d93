/*
 * Checks when a caption is drawn again and how large its label becomes, then how a slider turns
 * positions into thumb places and pointer moves into positions. Label tests watch renderCount, the
 * width and a grabbed pixel. Slider tests send a press followed by moves and count the changed
 * signal, which must come from dragging and not from setPosition or setMaximum.
 */
#include "controls/skinnedlabel.h"
#include "controls/skinnedslider.h"
#include "controlstestsupport.h"

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

TEST(SkinnedLabelTest, SameCaptionDrawsOnce)
{
    QWidget parent;
    const QImage skin = solidImage({200, 100}, qRgb(20, 30, 40));
    SkinnedLabel label(&parent);
    // The skin is handed over by address, so it is declared before the label and outlives it.
    label.setImage(&skin);
    label.move(10, 10);

    // The first call always draws, even with the default text.
    label.setCaption(QStringLiteral("icelabel"), QStringLiteral("tahoma"), 1, Qt::black, 8);
    EXPECT_EQ(label.renderCount(), 1);
    label.setCaption(QStringLiteral("Ready"), QStringLiteral("tahoma"), 1, Qt::white, 8);
    label.setCaption(QStringLiteral("Ready"), QStringLiteral("tahoma"), 1, Qt::white, 8);
    EXPECT_EQ(label.renderCount(), 2);
    // A new font name alone keeps what is drawn; colour and size do not.
    label.setCaption(QStringLiteral("Ready"), QStringLiteral("arial"), 1, Qt::white, 8);
    EXPECT_EQ(label.renderCount(), 2);
    label.setCaption(QStringLiteral("Ready"), QStringLiteral("tahoma"), 1, Qt::yellow, 8);
    EXPECT_EQ(label.renderCount(), 3);
}

TEST(SkinnedLabelTest, SizedToTheTextOverTheSkin)
{
    QWidget parent;
    const QImage skin = solidImage({200, 100}, qRgb(20, 30, 40));
    SkinnedLabel label(&parent);
    label.setImage(&skin);
    label.move(10, 10);
    label.setCaption(QStringLiteral("Recording"), QStringLiteral("tahoma"), 1, Qt::white, 8);
    const int wide = label.width();
    EXPECT_GT(wide, 20);
    // Nothing is drawn at the top left corner but the skin.
    EXPECT_EQ(label.grab().toImage().pixel(0, 0), qRgb(20, 30, 40));

    label.setCaption(QString(), QStringLiteral("tahoma"), 1, Qt::white, 8);
    // An empty caption is stored as one space, which keeps the label from shrinking to zero width.
    EXPECT_EQ(label.text(), QStringLiteral(" "));
    EXPECT_GT(label.width(), 0);
    EXPECT_LT(label.width(), wide / 3);
}

// A 350 wide track and a 20 wide thumb leave 330 pixels of travel, or 3.3 for each of the 100
// steps. The tests' expected positions follow from these sizes.
class SkinnedSliderTest : public testing::Test {
protected:
    SkinnedSliderTest()
    {
        slider.setTrackPicture(solidImage({350, 15}, qRgb(1, 2, 3)));
        slider.setThumbPicture(solidImage({20, 15}, qRgb(200, 200, 200)));
        QObject::connect(&slider, &SkinnedSlider::changed, [this] { ++changes; });
    }
    SkinnedSlider slider;
    int changes = 0;
};

TEST_F(SkinnedSliderTest, RulerSizesTheControlAndPositionClamps)
{
    EXPECT_EQ(slider.size(), QSize(350, 15));
    EXPECT_DOUBLE_EQ(slider.scale(), 3.3);
    slider.setPosition(150);
    // Out-of-range positions are pulled to the nearest end. Further down, lowering the maximum to
    // 20 likewise pulls the current 50 down to 20.
    EXPECT_EQ(slider.position(), 100);
    slider.setPosition(-4);
    EXPECT_EQ(slider.position(), 0);
    slider.setPosition(50);
    EXPECT_EQ(slider.thumbOrigin(), QPoint(165, 0));
    slider.setMaximum(20);
    EXPECT_EQ(slider.position(), 20);
    EXPECT_EQ(changes, 0); // setting it from the program reports nothing
}

TEST_F(SkinnedSliderTest, DraggedToTheFarLeftKeepsTheLastTakenPosition)
{
    slider.setPosition(50);
    sendMouse(&slider, QEvent::MouseButtonPress, {300, 5});
    EXPECT_EQ(slider.position(), 50); // the thumb does not jump to the pointer
    // Half the thumb is taken off the pointer's x first: 43 − 10 = 33, and 33 / 3.3 = 10. The move
    // to 14 leaves 4, and 4 / 3.3 rounds to 1.
    sendMouse(&slider, QEvent::MouseMove, {43, 5});
    EXPECT_EQ(slider.position(), 10);
    sendMouse(&slider, QEvent::MouseMove, {14, 5});
    EXPECT_EQ(slider.position(), 1);
    sendMouse(&slider, QEvent::MouseMove, {10, 40}); // below the thumb, but grabbed: x′ = 0 not taken
    sendMouse(&slider, QEvent::MouseMove, {-80, 5});
    EXPECT_EQ(slider.position(), 1);
    sendMouse(&slider, QEvent::MouseMove, {2000, 5});
    EXPECT_EQ(slider.position(), 100);
    // Only the moves to 10, 1 and 100 count; the two that were not taken report nothing.
    EXPECT_EQ(changes, 3);
    sendMouse(&slider, QEvent::MouseButtonRelease, {2000, 5}, Qt::NoButton);
    EXPECT_FALSE(slider.dragging());
}

TEST_F(SkinnedSliderTest, UngrabbedMoveOutsideTheThumbRowIsIgnored)
{
    sendMouse(&slider, QEvent::MouseButtonPress, {5, 5});
    // The press was on the thumb, but this first move is below its 15 rows and takes no position.
    // Had it been taken, (100 − 10) / 3.3 would have given 27.
    sendMouse(&slider, QEvent::MouseMove, {100, 30});
    EXPECT_EQ(slider.position(), 0);
    EXPECT_EQ(changes, 0);
}

TEST(SkinnedSliderVertical, ZeroAtTheBottom)
{
    SkinnedSlider slider;
    slider.setHorizontal(false);
    slider.setTrackPicture(solidImage({29, 66}, qRgb(1, 2, 3)));
    slider.setThumbPicture(solidImage({29, 12}, qRgb(200, 200, 200)));
    slider.setPosition(0);
    // The place is measured from the bottom: 66 − 0 − 12 = 54. Position 100 lies 54 pixels higher,
    // at the top.
    EXPECT_EQ(slider.thumbOrigin(), QPoint(0, 54));
    slider.setPosition(100);
    EXPECT_EQ(slider.thumbOrigin(), QPoint(0, 0));
    sendMouse(&slider, QEvent::MouseButtonPress, {10, 30});
    sendMouse(&slider, QEvent::MouseMove, {10, 33}); // y′ = 66 − 33 − 6 = 27 → 50
    EXPECT_EQ(slider.position(), 50);
}

} // namespace
