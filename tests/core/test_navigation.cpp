/*
 * Drives the mouse, key and button handling of the picture without a window. The handlers change a
 * ViewState in place, and those that return a NavAction tell the caller whether to redraw or to
 * start or stop a timer. A drag is a press followed by a release, and the state carries the press
 * point between the two calls. A short left drag turns the view, while a longer one starts
 * auto-rotation, which AutoRotateTick then advances until the next click.
 */
#include <gtest/gtest.h>

#include "core/model/navigation.h"
#include "core/model/voxdoc.h"
#include "core/base/ids.h"

using namespace vox;

namespace {
// Input is ignored when nothing is shown or the release lies outside the picture, so the tests
// start from a grid in a 1000 by 800 picture.
ViewState ShownView()
{
    ViewState v;
    v.shown = vox::Shown::Grid;
    v.pictureRect = {0, 0, 1000, 800};
    return v;
}
NavAction Drag(ViewState& v, int dx, int dy)
{
    LeftPress(v, {400, 400});
    return LeftRelease(v, {400 + dx, 400 + dy});
}
} // namespace

TEST(Navigation, LeftDragRotatesOrStartsAutoRotation)
{
    // A rotation is 0.2 degrees a pixel, dy turning X and dx turning Y: (100, 40) gives 8 and 20.
    // Past 150 pixels the longer side picks the code, 2 for horizontal and 1 for vertical with the
    // sign of the drag. The intervals fit 15000 / pixels cut to a whole number: 15000 / 400 = 37.5
    // becomes 37.
    const struct { int dx, dy; double angleX, angleY; int code, interval; } cases[] = {
        {100, 40, 8, 20, 0, 0},
        {150, 0, 0, 30, 0, 0},      // exactly the threshold: still a rotation
        {0, -150, -30, 0, 0, 0},
        {151, 0, 0, 0, 2, 99},      // one more pixel starts auto-rotation
        {-300, 10, 0, 0, -2, 50},
        {20, 200, 0, 0, 1, 75},
        {5, -400, 0, 0, -1, 37},
        {-160, 160, 0, 0, -2, 93},  // a tie goes to the horizontal drag
    };
    for (const auto& c : cases) {
        ViewState v = ShownView();
        NavAction a = Drag(v, c.dx, c.dy);
        EXPECT_DOUBLE_EQ(v.angleX, c.angleX) << c.dx << "," << c.dy;
        EXPECT_DOUBLE_EQ(v.angleY, c.angleY) << c.dx << "," << c.dy;
        EXPECT_EQ(v.autoRotation, c.code) << c.dx << "," << c.dy;
        EXPECT_EQ(a.startTimer, c.code != 0);
        EXPECT_EQ(a.timerInterval, c.interval);
        EXPECT_EQ(a.redraw, c.code == 0);
    }
}

TEST(Navigation, AutoRotationTicksAndStopsOnTheNextClick)
{
    ViewState v = ShownView();
    Drag(v, -300, 0);
    ASSERT_EQ(v.autoRotation, -2);
    // Code -2 turns Y backwards: two ticks bring angleY from 0 to -40.
    EXPECT_TRUE(AutoRotateTick(v).redraw);
    AutoRotateTick(v);
    EXPECT_DOUBLE_EQ(v.angleY, -40);
    v.drawing = true; // ticks during a frame are ignored
    EXPECT_FALSE(AutoRotateTick(v).redraw);
    EXPECT_DOUBLE_EQ(v.angleY, -40);
    v.drawing = false;
    NavAction a = Drag(v, 30, 30); // stops without rotating
    EXPECT_TRUE(a.stopTimer);
    EXPECT_TRUE(a.redraw);
    EXPECT_EQ(v.autoRotation, 0);
    EXPECT_DOUBLE_EQ(v.angleY, -40);
    EXPECT_DOUBLE_EQ(v.angleX, 0);
}

TEST(Navigation, RightDragZoomsByTheLargestStretch)
{
    CVoxDoc doc;
    doc.display.scaleZ = 2;
    const float m = std::max({doc.display.scaleX, doc.display.scaleY, doc.display.scaleZ});
    ViewState v = ShownView();
    // Fifty pixels down with m = 2 take the distance from 5 to 7; the 700 pixels up would pass
    // zero and stop at 0.
    RightPress(v, {10, 100});
    RightRelease(v, {10, 150}, m);
    EXPECT_FLOAT_EQ(v.viewDistance, 7.0f);
    RightPress(v, {10, 700});
    RightRelease(v, {10, 0}, m);
    EXPECT_EQ(v.viewDistance, 0.0f);
}

TEST(Navigation, InputOutsideThePictureOrWithNothingShownChangesNothing)
{
    ViewState v = ShownView();
    LeftPress(v, {400, 400});
    EXPECT_FALSE(LeftRelease(v, {1200, 400}).handled);
    v.shown = vox::Shown::Nothing;
    EXPECT_FALSE(Drag(v, 100, 0).handled);
    EXPECT_FALSE(KeyDown(v, NavKey::Up).handled);
    EXPECT_FALSE(RotateButton(v, ids::form::AngleXUp).handled);
    EXPECT_FALSE(MoveButton(v, ids::form::MoveRight, CVoxDoc{}).handled);
    EXPECT_DOUBLE_EQ(v.angleY, 0);
    EXPECT_FLOAT_EQ(v.viewDistance, 5.0f);
    EXPECT_FLOAT_EQ(v.panX, 0.0f);
}

TEST(Navigation, KeysButtonsAndReset)
{
    ViewState v = ShownView();
    EXPECT_TRUE(KeyDown(v, NavKey::Up).handled);
    EXPECT_TRUE(KeyDown(v, NavKey::Left).handled);
    EXPECT_FALSE(KeyDown(v, NavKey::Other).handled);
    for (int i = 0; i < 60; ++i)
        KeyDown(v, NavKey::Up); // no lower limit for the keys
    EXPECT_LT(v.viewDistance, 0.0f);

    CVoxDoc doc;
    doc.grid.xMin = 100;
    doc.grid.xMax = 600;
    MoveButton(v, ids::form::MoveRight, doc);
    MoveButton(v, ids::form::MoveNear, doc);
    MoveButton(v, ids::form::MoveDown, doc);
    EXPECT_FLOAT_EQ(v.panX, 0.2f);
    EXPECT_FLOAT_EQ(v.panZ, 0.2f);
    EXPECT_FLOAT_EQ(v.panY, -0.2f);
    // With the cutting preview the buttons move both bounds by a tenth of the extent.
    v.cuttingPreview = true;
    v.cutX1 = 150;
    v.cutX2 = 400;
    // A tenth of the extent 600 - 100 is 50, so the bounds 150 and 400 become 200 and 450 while
    // the pan stays.
    NavAction a = MoveButton(v, ids::form::MoveRight, doc);
    EXPECT_TRUE(a.showBounds);
    EXPECT_FLOAT_EQ(v.cutX1, 200);
    EXPECT_FLOAT_EQ(v.cutX2, 450);
    EXPECT_FLOAT_EQ(v.panX, 0.2f);

    RotateButton(v, ids::form::AngleZDown);
    EXPECT_DOUBLE_EQ(v.angleZ, -10);
    v.shown = vox::Shown::Nothing; // "还原" works even when nothing is shown
    v.exportScaleY = 3;
    EXPECT_TRUE(ResetCamera(v).redraw);
    EXPECT_DOUBLE_EQ(v.angleZ, 0);
    EXPECT_FLOAT_EQ(v.panX, 0);
    EXPECT_FLOAT_EQ(v.viewDistance, 5.0f);
    EXPECT_FLOAT_EQ(v.exportScaleY, 1.0f);
}

TEST(Navigation, SliceRotationModeTiltsTheSlice)
{
    ViewState v = ShownView();
    v.sliceMode = v.sliceRotationMode = true;
    // Without the two modes a drag of 200 pixels would start auto-rotation with code 2.
    NavAction a = Drag(v, 200, 0);
    EXPECT_TRUE(a.rotateSlice);
    EXPECT_DOUBLE_EQ(a.sliceTilt, 1.0);
    EXPECT_EQ(v.autoRotation, 0);
}
