#include "mainwindow/windowgeometry.h"

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

TEST(WindowShape, RunsOfPixelsUnlikeTheTopLeftOneWithoutTheLastColumn)
{
    const QRgb key = qRgb(255, 0, 255);
    QImage picture(6, 3, QImage::Format_RGB32);
    picture.fill(key);
    // Row 0: one run 1..2; row 1: everything from column 1 to the right edge; row 2: two runs.
    picture.setPixel(1, 0, qRgb(1, 1, 1));
    picture.setPixel(2, 0, qRgb(1, 1, 1));
    for (int x = 1; x < 6; ++x)
        picture.setPixel(x, 1, qRgb(9, 9, 9));
    picture.setPixel(0, 2, qRgb(2, 2, 2));
    picture.setPixel(3, 2, qRgb(3, 3, 3));
    picture.setPixel(4, 2, qRgb(3, 3, 3));

    const QRegion region = shapeRegion(picture);
    QRegion expected;
    expected += QRect(1, 0, 2, 1);
    expected += QRect(1, 1, 4, 1); // the last column never belongs to the shape
    expected += QRect(0, 2, 1, 1);
    expected += QRect(3, 2, 2, 1);
    EXPECT_EQ(region, expected);
    for (int y = 0; y < 3; ++y)
        EXPECT_FALSE(region.contains(QPoint(5, y)));
}

TEST(WindowShape, ColoursCompareExactly)
{
    QImage picture(4, 1, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    picture.setPixel(1, 0, qRgb(10, 20, 31));
    EXPECT_EQ(shapeRegion(picture), QRegion(QRect(1, 0, 1, 1)));
}

TEST(WindowSnap, WithinTenPixelsOfAnEdge)
{
    const QRect work(0, 0, 1920, 1040);
    const QSize size(416, 241);
    struct Case {
        QPoint proposed, expected;
    };
    const Case cases[] = {
        {{7, 300}, {0, 300}}, // 7 pixels from the left edge snaps
        {{11, 300}, {11, 300}}, // 11 does not
        {{-7, 300}, {0, 300}}, // nor does it matter from which side
        {{500, 10}, {500, 0}}, // top
        {{1920 - 416 - 10, 500}, {1504, 500}}, // right
        {{1920 - 416 + 11, 500}, {1515, 500}}, {{500, 1040 - 241 + 3}, {500, 799}}, // bottom
        {{3, 4}, {0, 0}}, // a corner
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapToWorkArea(work, c.proposed, size), c.expected) << c.proposed.x() << "," << c.proposed.y();

    // A work area narrower than the window plus 20: both edges are close, the right one wins.
    EXPECT_EQ(snapToWorkArea(QRect(0, 0, 420, 800), QPoint(2, 300), size), QPoint(4, 300));
    // A work area that does not start at 0 (a panel on the left).
    EXPECT_EQ(snapToWorkArea(QRect(48, 24, 1872, 1016), QPoint(55, 30), size), QPoint(48, 24));
}

TEST(WindowStart, StoredPositionRule)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect work(0, 0, 1920, 1040);
    const QSize designed(492, 259);
    struct Case {
        int x, y;
        QPoint expected;
    };
    const Case cases[] = {
        {5000, 100, {714, 100}}, // beyond the width: centred along x only
        {100, 5000, {100, 390}}, // (1040 − 259) / 2
        {-1, -1, {714, 410}}, // centred on the screen
        {-1, 100, {-1, 100}}, // only both −1 mean "never placed"
        {300, 200, {300, 200}}, {-2000, 200, {714, 200}}, // wholly before the left edge: back to the middle
    };
    for (const Case& c : cases)
        EXPECT_EQ(startPosition(c.x, c.y, screen, work, designed), c.expected) << c.x << "," << c.y;
}

// The stored place after the screen changed: the whole window comes back onto the work area.
TEST(WindowStart, StoredPositionIsFittedOntoTheWorkArea)
{
    const QSize window(416, 241);
    struct Case {
        const char* what;
        QPoint stored;
        QRect workArea;
        QPoint expected;
    };
    const Case cases[] = {
        {"inside stays", {300, 200}, {0, 0, 1920, 1040}, {300, 200}},
        {"off to the right", {1800, 200}, {0, 0, 1920, 1040}, {1504, 200}},
        {"below", {300, 1000}, {0, 0, 1920, 1040}, {300, 799}},
        {"off both ways", {1900, 1030}, {0, 0, 1920, 1040}, {1504, 799}},
        // Stored on a 3840 × 2160 screen, now at 2× scale: 1920 × 1050 logical pixels.
        {"at 2x", {3300, 1800}, {0, 0, 1920, 1050}, {1504, 809}},
        {"above and left of a panel", {10, 5}, {48, 24, 1872, 1016}, {48, 24}},
        {"a screen smaller than the window", {50, 50}, {0, 0, 400, 200}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitOntoWorkArea(c.stored, window, c.workArea), c.expected) << c.what;
}

} // namespace
