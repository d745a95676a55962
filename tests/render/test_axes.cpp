// The frame box's texts: which labels and titles are written, where and how turned.
#include <gtest/gtest.h>

#include "core/model/voxdoc.h"
#include "core/model/axes.h"
#include "render/axes.h"
#include "render/headless_context.h"
#include "render/text3d.h"

using namespace vox;

namespace {

struct Recorder {
    std::vector<Text3DCall> calls;
    Recorder() { SetText3DObserver([this](const Text3DCall& c) { calls.push_back(c); }); }
    ~Recorder() { SetText3DObserver({}); }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> t;
        for (const auto& c : calls)
            t.push_back(c.text);
        return t;
    }
};

CVoxDoc Grid()
{
    CVoxDoc doc;
    doc.grid.nx = doc.grid.ny = doc.grid.nz = 2;
    doc.grid.xMin = 0; doc.grid.xMax = 100;
    doc.grid.yMin = 0; doc.grid.yMax = 2;
    doc.grid.zMin = -5; doc.grid.zMax = 5;
    return doc;
}

} // namespace

TEST(Axes, DefaultEdgesCarryTheLabelsWithoutFirstAndLast)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(64, 64, &error)) << error;
    CVoxDoc doc = Grid();
    ViewState view;
    view.angleX = 10;
    view.angleY = 30;
    SettleAxes(doc.display, doc.grid.Header());
    Recorder rec;
    DrawFrame(doc);
    EXPECT_EQ(rec.texts(), (std::vector<std::string>{"X", "Y", "Z"}));
    rec.calls.clear();
    DrawTicks(doc, view);
    // X on FRONT-BOTTOM, Y on FRONT-RIGHT, Z on RIGHT-TOP: one edge each by default.
    EXPECT_EQ(rec.texts(), (std::vector<std::string>{"20", "40", "60", "80", "0.40", "0.80", "1.20", "1.60", "-3",
                                                     "-1", "1", "3"}));
    const Text3DCall& x20 = rec.calls[0];
    EXPECT_FLOAT_EQ(x20.y, -1.15f);
    EXPECT_FLOAT_EQ(x20.z, 1.15f + 0.03f);           // moved outward towards +Z
    EXPECT_FLOAT_EQ(x20.rotX, float(-90.0 - 30.0));  // follows angleY
    EXPECT_FLOAT_EQ(x20.rotY, -90.0f);               // a front edge
    EXPECT_FLOAT_EQ(x20.size, 0.3f * 0.3f);
    const Text3DCall& y = rec.calls[4];
    EXPECT_FLOAT_EQ(y.x, 1.15f + 0.03f);
    EXPECT_FLOAT_EQ(y.rotX, float(-30.0 - 10.0));
    EXPECT_FLOAT_EQ(y.rotY, -30.0f);
    EXPECT_EQ(doc.display.axes[0].tickCount, 25);
}

TEST(Axes, SwitchesEdgesAndTheHiddenFrame)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(64, 64, &error)) << error;
    CVoxDoc doc = Grid();
    ViewState view;
    doc.display.axes[0].showFirstLabel = doc.display.axes[0].showLastLabel = true;
    doc.display.axes[0].edges = {false, false, true, false}; // BACK-TOP only
    doc.display.axes[1].edges = {false, false, false, false};
    doc.display.axes[2].edges = {false, false, false, false};
    Recorder rec;
    DrawTicks(doc, view); // before the axes are settled they have no range
    EXPECT_TRUE(rec.calls.empty());
    SettleAxes(doc.display, doc.grid.Header());
    DrawTicks(doc, view);
    ASSERT_EQ(rec.texts(), (std::vector<std::string>{"0", "20", "40", "60", "80", "100"}));
    EXPECT_FLOAT_EQ(rec.calls[0].y, 1.15f);
    EXPECT_FLOAT_EQ(rec.calls[0].z, -1.15f - 0.03f); // outward towards -Z
    EXPECT_FLOAT_EQ(rec.calls[0].rotY, 90.0f);       // a back edge

    // The pointer names empty titles in capitals; a frame drawn afterwards keeps them.
    CVoxDoc fresh = Grid();
    rec.calls.clear();
    DrawPointer(fresh, view);
    DrawFrame(fresh);
    EXPECT_EQ(rec.texts(), (std::vector<std::string>{"Y", "X", "Z", "X", "Y", "Z"}));

    // Without the frame nothing is drawn; drawing never writes the document.
    CVoxDoc hidden = Grid();
    hidden.display.showFrame = false;
    rec.calls.clear();
    DrawFrame(hidden);
    DrawTicks(hidden, view);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(hidden.display.axes[0].axisStep, 0);
    EXPECT_TRUE(hidden.display.axes[0].title.empty());
}
