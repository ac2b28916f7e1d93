/*
 * Sends made-up mouse, focus and key events to FadeButton and HoverButton, steps their fades by
 * calling fadeTick() directly, and checks pixels, fade levels and click counts. The two count in
 * opposite directions: FadeButton goes from 32 (normal picture) down to 0 (hover picture),
 * HoverButton up to 255. Stepping by hand gives exact levels without waiting for a timer.
 */
#include "controls/fadebutton.h"
#include "controls/focusring.h"
#include "controls/hoverbutton.h"
#include "controls/skinpixels.h"
#include "controlstestsupport.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// Each picture is one solid colour, so a single pixel tells which is shown. Since the normal one
// is black, a pixel in mid-fade is simply the hover colour times (32 - level) / 32.
class FadeButtonTest : public testing::Test {
protected:
    FadeButtonTest()
    {
        button.setNormalPicture(solidImage({40, 40}, qRgb(0, 0, 0)));
        button.setHoverPicture(solidImage({40, 40}, qRgb(64, 128, 255)));
        button.setPressedPicture(solidImage({40, 40}, qRgb(9, 9, 9)));
        QObject::connect(&button, &FadeButton::clicked, [this] { ++clicks; });
    }
    // A full fade takes 16 ticks at 2 levels each. The limit of 40 makes a fade that never ends
    // fail a check instead of hanging the test.
    void runFade()
    {
        for (int i = 0; i < 40 && button.fading(); ++i)
            button.fadeTick();
    }
    // The press is always inside the button; only the release point varies.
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

    // The same click now counts, which shows that the zero above came from the switch and not from
    // events that missed the button.
    button.setButtonEnabled(true);
    click();
    EXPECT_EQ(clicks, 1);
}

// After Stop the Start, Pause and Stop buttons change state: whatever lit them (the pointer,
// a press) is over, and a lit ring would tell otherwise.
TEST_F(FadeButtonTest, ALitButtonGoesOutWhenItsStateChanges)
{
    // The first round lights the button by the pointer alone, the second by a press as well.
    for (const bool pressed : {false, true}) {
        // The first round ends with the button switched off.
        button.setButtonEnabled(true);
        sendEnter(&button);
        runFade();
        if (pressed)
            sendMouse(&button, QEvent::MouseButtonPress, {5, 5});
        ASSERT_NE(button.frame().pixel(3, 3), qRgb(0, 0, 0)) << pressed;

        button.setButtonEnabled(false);
        // No tick has run since the change, so the button must jump to the normal picture and
        // level 32 instead of fading out.
        EXPECT_EQ(button.frame().pixel(3, 3), qRgb(0, 0, 0)) << pressed;
        EXPECT_EQ(button.fadeLevel(), 32) << pressed;
        EXPECT_FALSE(button.fading()) << pressed;
        // The press came before the change, so its release must find nothing to complete.
        sendMouse(&button, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
        EXPECT_EQ(clicks, 0) << "a press from before the change clicked";
        // Takes the pointer away, so that the next enter starts a fresh fade.
        sendLeave(&button);
        runFade();
    }
    // Told the state it already has, a lit button stays lit.
    sendEnter(&button);
    runFade();
    button.setButtonEnabled(false);
    EXPECT_EQ(button.frame().pixel(3, 3), qRgb(64, 128, 255));
}

TEST_F(FadeButtonTest, SpaceAndReturnPressTheButton)
{
    // The keypad's Enter arrives with KeypadModifier, which must not block it, while Control with
    // Space must not click.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool enabled;
        int clicks;
    } cases[] = {
        {Qt::Key_Space, Qt::NoModifier, true, 1},
        {Qt::Key_Return, Qt::NoModifier, true, 1},
        {Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        {Qt::Key_Space, Qt::NoModifier, false, 0},
        {Qt::Key_Space, Qt::ControlModifier, true, 0},
        {Qt::Key_A, Qt::NoModifier, true, 0},
    };
    for (const auto& c : cases) {
        clicks = 0;
        button.setButtonEnabled(c.enabled);
        // No key release is sent: the click has to come with the press.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(&button, &press);
        EXPECT_EQ(clicks, c.clicks) << c.key << " enabled " << c.enabled;
    }
}

// Tab reaches the button, and the button shows it has the focus.
TEST(FadeButtonFocus, TabFocusShowsARing)
{
    QWidget window;
    window.resize(100, 60);
    auto* first = new FadeButton(&window);
    first->setNormalPicture(solidImage({40, 40}, qRgb(0, 0, 0)));
    auto* second = new FadeButton(&window);
    second->setNormalPicture(solidImage({40, 40}, qRgb(0, 0, 0)));
    second->move(50, 0);
    // The focus comes by Tab only, so a mouse click does not move it here.
    EXPECT_EQ(first->focusPolicy(), Qt::TabFocus);
    window.show();
    window.activateWindow();
    // A widget has keyboard focus only in the active window, so this must come before the focus
    // checks.
    QApplication::setActiveWindow(&window);
    const QImage unfocused = second->grab().toImage();

    first->setFocus(Qt::TabFocusReason);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // `second` was created after `first` in the same window and so is next in the tab order.
    QApplication::sendEvent(first, &tab);
    ASSERT_TRUE(second->hasFocus());
    const QImage focused = second->grab().toImage();
    EXPECT_NE(focused, unfocused);
    // A solid outline in the skin's cyan all round, one pixel inside the edge.
    for (int along = 1; along <= 38; ++along) {
        // In a 40-pixel picture, one pixel inside the edge means rows and columns 1 and 38.
        // Running from 1 to 38 on each side takes in the corners too.
        EXPECT_EQ(focused.pixel(along, 1), kSkinCyan) << "top " << along;
        EXPECT_EQ(focused.pixel(along, 38), kSkinCyan) << "bottom " << along;
        EXPECT_EQ(focused.pixel(1, along), kSkinCyan) << "left " << along;
        EXPECT_EQ(focused.pixel(38, along), kSkinCyan) << "right " << along;
    }
    EXPECT_EQ(focused.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(focused.pixel(20, 20), qRgb(0, 0, 0)); // the picture itself is left as it is
}

TEST_F(FadeButtonTest, ReleaseOutsideDoesNotClick)
{
    sendEnter(&button);
    // x = 60 lies beyond the 40-pixel width.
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
    // Two ticks took the level from 32 to 28, and the press leaves it there.
    EXPECT_EQ(button.fadeLevel(), 28);
    EXPECT_EQ(button.frame().pixel(0, 0), qRgb(9, 9, 9));
    sendMouse(&button, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
    // The release shows the full hover picture instead of resuming the fade: at level 28 red would
    // be 64×4 / 32 = 8, not 64.
    EXPECT_EQ(button.frame().pixel(0, 0), qRgb(64, 128, 255));
    EXPECT_EQ(clicks, 1);
}

TEST_F(FadeButtonTest, QuickLeaveReversesFromTheCurrentLevel)
{
    sendEnter(&button);
    for (int i = 0; i < 5; ++i)
        button.fadeTick();
    // Five ticks of 2 levels: 32 - 10 = 22, well short of the hover picture.
    ASSERT_EQ(button.fadeLevel(), 22);
    sendLeave(&button);
    button.fadeTick();
    EXPECT_EQ(button.fadeLevel(), 24);
    // (64×8 + 0×24) >> 5 = 16 in red: one step back, no jump to either picture.
    EXPECT_EQ(qRed(button.frame().pixel(0, 0)), 16);
    // Four more ticks bring the level from 24 back to 32.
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
    // An alpha of 200 instead of 255 shows whether the picture's own transparency enters the
    // result along with the fade level.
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
    // With steps of 20, twelve ticks reach 240 and the next would pass 255. The level then ends at
    // 255, while the layer is expected to stay as drawn for 240.
    EXPECT_EQ(qAlpha(button.hoverLayer().pixel(0, 0)), fadedAlpha(240, 200));

    int clicks = 0;
    QObject::connect(&button, &HoverButton::clicked, [&] { ++clicks; });
    button.setButtonEnabled(false);
    sendMouse(&button, QEvent::MouseButtonPress, {2, 2});
    sendMouse(&button, QEvent::MouseButtonRelease, {2, 2}, Qt::NoButton);
    EXPECT_EQ(clicks, 0);
}

} // namespace
