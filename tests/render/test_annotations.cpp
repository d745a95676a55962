// Point annotations in the picture: where the points go, the cross's shape
// and size, which points are drawn and how their labels are turned.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "core/model/annotations.h"
#include "render/annotations.h"
#include "render/frame.h"
#include "render/headless_context.h"
#include "render/scene.h"
#include "render/text3d.h"
#include "tests/render/render_test_util.h"

using namespace vox;
using vox::test::Pixel;

namespace {

FrameGrid Box(int nx)
{
    CVoxDoc doc;
    doc.grid.nx = doc.grid.ny = doc.grid.nz = nx;
    doc.grid.xMin = 0, doc.grid.xMax = 100;
    doc.grid.yMin = -50, doc.grid.yMax = 0;
    doc.grid.zMin = 10, doc.grid.zMax = 30;
    ViewState view;
    view.shown = Shown::Grid;
    return FrameGrid::Of(doc, view);
}

// n points along X with labels "P0", "P1", …
AnnotationSet Points(int n, int colX, int colY, int colZ, int colText)
{
    AnnotationSet s;
    s.postColX = colX, s.postColY = colY, s.postColZ = colZ, s.postColText = colText;
    for (int i = 0; i < n; ++i) {
        if (colX > 0) s.postX.push_back(float(10 * i));
        if (colY > 0) s.postY.push_back(-25.0f);
        if (colZ > 0) s.postZ.push_back(20.0f);
        if (colText > 0) s.postLabels.push_back("P" + std::to_string(i));
    }
    s.postCount = n;
    return s;
}

} // namespace

TEST(Annotations, PositionsInTheBoxAndOutsideIt)
{
    const FrameGrid grid = Box(11);
    AnnotationSet s = Points(2, 1, 0, 3, 0); // the reset choices: no y column
    EXPECT_EQ(AnnotationPosition(s, 1, grid), (std::array<float, 3>{-0.8f, 1.1f, 0.0f}));
    s.postSide = 1;
    EXPECT_EQ(AnnotationPosition(s, 1, grid)[1], -1.1f);
    const AnnotationSet all = Points(2, 1, 2, 3, 0);
    EXPECT_EQ(AnnotationPosition(all, 0, grid), (std::array<float, 3>{-1.0f, 0.0f, 0.0f}));
}

TEST(Annotations, LabelTurnsFollowColumnsAndSide)
{
    ViewState view;
    view.angleX = 10;
    view.angleY = 20;
    struct Case {
        int x, y, z, side;
        std::array<float, 2> turn;
    };
    const Case cases[] = {
        {0, 2, 3, 0, {0, 90}},     {0, 2, 3, 1, {0, -90}},  {1, 0, 3, 0, {-90, -20}}, {1, 0, 3, 1, {90, 20}},
        {1, 2, 3, 0, {-90, -20}},  {1, 2, 3, 1, {-90, -20}}, {1, 2, 0, 0, {0, 0}},     {1, 2, 0, 1, {0, 180}},
    };
    for (const Case& c : cases) {
        AnnotationSet s = Points(1, c.x, c.y, c.z, 0);
        s.postSide = c.side;
        EXPECT_EQ(AnnotationLabelTurns(s, view), c.turn) << c.x << c.y << c.z << " side " << c.side;
    }
}

TEST(Annotations, EveryIntervalthPointWithItsLabel)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(32, 32, &error)) << error;
    CVoxDoc doc;
    doc.annotations = Points(10, 1, 2, 3, 4);
    doc.annotations.postInterval = 3;
    doc.annotations.postLabels.resize(7); // fewer labels than points: the rest are empty
    std::vector<Text3DCall> calls;
    SetText3DObserver([&](const Text3DCall& c) { calls.push_back(c); });
    DrawAnnotations(doc, ViewState{}, Box(11));
    SetText3DObserver({});
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].text, "P0");
    EXPECT_EQ(calls[1].text, "P3");
    EXPECT_EQ(calls[2].text, "P6");
    EXPECT_EQ(calls[3].text, "");
    EXPECT_FLOAT_EQ(calls[3].x, -1.0f + 2.0f * 90.0f / 100.0f);
    EXPECT_FLOAT_EQ(calls[0].size, AnnotationTextSize(doc.annotations));
    EXPECT_FLOAT_EQ(calls[0].r, 0.0f); // the cyan font colour
    EXPECT_FLOAT_EQ(calls[0].g, 1.0f);

    // Without a label column no text is written.
    doc.annotations.postColText = 0;
    SetText3DObserver([&](const Text3DCall& c) { calls.push_back(c); });
    calls.clear();
    DrawAnnotations(doc, ViewState{}, Box(11));
    SetText3DObserver({});
    EXPECT_TRUE(calls.empty());
}

TEST(Annotations, CrossOfThreeBarsInTheSymbolColour)
{
    // A 3-node grid: one cell is 1.0, so the symbol scale 2.4 gives m = 0.1
    // and bars reaching 0.3 from the centre, 0.1 thick, seen straight on.
    constexpr int W = 100;
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(W, W, &error)) << error;
    ResetGlState();
    glViewport(0, 0, W, W);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    CVoxDoc doc;
    doc.annotations = Points(1, 1, 2, 3, 0);
    doc.annotations.postX = {50};
    doc.annotations.postSymbolScale = 2.4f;
    doc.annotations.postSymbolColor = {0, 255, 0};
    const FrameGrid grid = Box(3);
    EXPECT_FLOAT_EQ(AnnotationCrossSize(doc.annotations, grid), 0.1f);
    DrawAnnotations(doc, ViewState{}, grid);
    const auto rgb = ctx.readPixels();
    // Faces are shaded by their side: green of any shade is the cross.
    const auto green = [&](int x, int y) {
        const Pixel p = test::at(rgb, W, x, y);
        return p.r == 0 && p.b == 0 && p.g > 150;
    };
    const Pixel black{0, 0, 0};
    EXPECT_TRUE(green(50, 50));
    EXPECT_TRUE(green(63, 50)); // the X bar
    EXPECT_TRUE(green(50, 37)); // the Y bar
    EXPECT_EQ(test::at(rgb, W, 67, 50), black); // beyond the bar's end
    EXPECT_EQ(test::at(rgb, W, 60, 60), black); // between the bars
    const test::Box drawn = test::foreground(rgb, W, W, black);
    EXPECT_EQ(drawn.x0, 35);
    EXPECT_EQ(drawn.x1, 64);

    // A fine grid does not shrink the cross out of sight.
    EXPECT_FLOAT_EQ(AnnotationCrossSize(doc.annotations, Box(200)), 2.4f * kMinCrossCell / 24.0f);
    EXPECT_FLOAT_EQ(AnnotationCrossSize(doc.annotations, FrameGrid{}), 2.4f * kMinCrossCell / 24.0f);
}
