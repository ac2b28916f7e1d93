#include "controls/fadebutton.h"
#include "controls/hoverbutton.h"
#include "controls/skinpixels.h"
#include "controlstestsupport.h"

#include <gtest/gtest.h>

namespace {

class FadeButtonTest : public testing::Test {
protected:
    FadeButtonTest()
    {
        button.setNormalPicture(solidImage({40, 40}, qRgb(0, 0, 0)));
        button.setHoverPicture(solidImage({40, 40}, qRgb(64, 128, 255)));
        button.setPressedPicture(solidImage({40, 40}, qRgb(9, 9, 9)));
        QObject::connect(&button, &FadeButton::clicked, [this] { ++clicks; });
    }
    void runFade()
    {
        for (int i = 0; i < 40 && button.fading(); ++i)
            button.fadeTick();
    }
    void click(QPoint releaseAt = {5, 5})
    {
        sendMouse(&button, QEvent::MouseButtonPress, {5, 5});
        sendMouse(&button, QEvent::MouseButtonRelease, releaseAt, Qt::NoButton);
    }

    FadeButton button;
    int clicks = 0;
};

TEST_F(FadeButtonTest, NormalPictureSizesTheButton)
{
    EXPECT_EQ(button.size(), QSize(40, 40));
    EXPECT_EQ(button.frame().pixel(0, 0), qRgb(0, 0, 0));
}

TEST_F(FadeButtonTest, SwitchedOffStillFadesButNeverClicks)
{
    button.setButtonEnabled(false);
    sendEnter(&button);
    EXPECT_TRUE(button.fading());
    runFade();
    EXPECT_EQ(button.fadeLevel(), 0);
    EXPECT_EQ(button.frame().pixel(3, 3), qRgb(64, 128, 255));
    click();
    EXPECT_EQ(clicks, 0);
    // The press was ignored, so the hover picture stays.
    EXPECT_EQ(button.frame().pixel(3, 3), qRgb(64, 128, 255));

    button.setButtonEnabled(true);
    click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(FadeButtonTest, ReleaseOutsideDoesNotClick)
{
    sendEnter(&button);
    click({60, 5});
    EXPECT_EQ(clicks, 0);
}

TEST_F(FadeButtonTest, PressShowsDownPictureAndStopsTheFade)
{
    sendEnter(&button);
    button.fadeTick();
    button.fadeTick();
    sendMouse(&button, QEvent::MouseButtonPress, {5, 5});
    EXPECT_FALSE(button.fading());
    EXPECT_EQ(button.fadeLevel(), 28);
    EXPECT_EQ(button.frame().pixel(0, 0), qRgb(9, 9, 9));
    sendMouse(&button, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
    EXPECT_EQ(button.frame().pixel(0, 0), qRgb(64, 128, 255));
    EXPECT_EQ(clicks, 1);
}

TEST_F(FadeButtonTest, QuickLeaveReversesFromTheCurrentLevel)
{
    sendEnter(&button);
    for (int i = 0; i < 5; ++i)
        button.fadeTick();
    ASSERT_EQ(button.fadeLevel(), 22);
    sendLeave(&button);
    button.fadeTick();
    EXPECT_EQ(button.fadeLevel(), 24);
    // (64×8 + 0×24) >> 5 = 16 in red: one step back, no jump to either picture.
    EXPECT_EQ(qRed(button.frame().pixel(0, 0)), 16);
    runFade();
    EXPECT_EQ(button.fadeLevel(), 32);
    EXPECT_EQ(button.frame().pixel(0, 0), qRgb(0, 0, 0));
}

TEST(HoverButtonTest, FadesTheHoverPictureInByItsOwnAlpha)
{
    HoverButton button;
    QImage pic(10, 10, QImage::Format_ARGB32);
    pic.fill(qRgba(0, 0, 0, 255));
    QImage up(10, 10, QImage::Format_ARGB32);
    up.fill(qRgba(255, 255, 255, 200));
    button.setNormalPicture(pic);
    button.setHoverPicture(up);
    EXPECT_EQ(button.size(), QSize(10, 10));
    sendEnter(&button);
    button.fadeTick();
    EXPECT_EQ(button.fadeLevel(), 20);
    EXPECT_EQ(qAlpha(button.hoverLayer().pixel(0, 0)), fadedAlpha(20, 200));
    for (int i = 0; i < 30 && button.fading(); ++i)
        button.fadeTick();
    EXPECT_EQ(button.fadeLevel(), 255);
    EXPECT_EQ(qAlpha(button.hoverLayer().pixel(0, 0)), fadedAlpha(240, 200));

    int clicks = 0;
    QObject::connect(&button, &HoverButton::clicked, [&] { ++clicks; });
    button.setButtonEnabled(false);
    sendMouse(&button, QEvent::MouseButtonPress, {2, 2});
    sendMouse(&button, QEvent::MouseButtonRelease, {2, 2}, Qt::NoButton);
    EXPECT_EQ(clicks, 0);
}

} // namespace
