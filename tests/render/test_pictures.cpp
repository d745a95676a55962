// Whole pictures of the demo volume in each display mode, compared with
// stored baselines: a change anywhere in drawing shows up here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/service/shownsteps.h"
#include "core/base/blank.h"
#include "core/base/recording.h"
#include "core/demo/demodata.h"
#include "core/model/axes.h"
#include "core/model/voxdoc.h"
#include "core/volume/classify.h"
#include "core/volume/loading.h"
#include "render/headless_context.h"
#include "render/scene.h"
#include "tests/render/baseline.h"

using namespace vox;

namespace {

// Fills documents from the demo model, draws them offscreen and compares the pixels with a named
// baseline. DemoVolume samples the model on a grid for the volume modes, while the borehole test
// fills a point set and runs the grouping steps itself. Both go through Camera and Render, which
// needs a context that has already been created. This one size serves context, viewport and
// baseline alike.
constexpr int kSize = 320;

CVoxDoc DemoVolume(int mode)
{
    CVoxDoc doc;
    doc.grid.SetHeader(DemoGridHeader());
    const GridHeader& h = doc.grid;
    doc.grid.values.resize(h.NodeCount());
    // Inverted bounds, so the first real value replaces both. Blank nodes take no part in the
    // range.
    double lo = 1e300, hi = -1e300;
    for (int k = 0; k < h.nz; ++k)
        for (int j = 0; j < h.ny; ++j)
            for (int i = 0; i < h.nx; ++i) {
                // Index 0 falls on the axis minimum and nx - 1 on its maximum, so the grid needs
                // at least two nodes each way or this divides by zero.
                const double v = DemoModelValue(h.xMin + i * (h.xMax - h.xMin) / (h.nx - 1),
                                                h.yMin + j * (h.yMax - h.yMin) / (h.ny - 1),
                                                h.zMin + k * (h.zMax - h.zMin) / (h.nz - 1));
                doc.grid.values[std::size_t(i) + std::size_t(h.nx) * (std::size_t(j) + std::size_t(h.ny) * k)] =
                    IsNoValue(v) ? kBlankValue : float(v);
                if (!IsNoValue(v))
                    lo = std::min(lo, v), hi = std::max(hi, v);
            }
    doc.grid.valueMin = lo;
    doc.grid.valueMax = hi;
    doc.SpreadColorScale();
    doc.display.displayMode = mode;
    return doc;
}

std::vector<std::uint8_t> Render(const CVoxDoc& doc, const ViewState& view, HeadlessContext& ctx)
{
    SceneRenderer scene;
    scene.Render(doc, view, Viewport{kSize, kSize});
    return ctx.readPixels();
}

ViewState Camera()
{
    ViewState view;
    view.angleX = 20;
    view.angleY = -35;
    return view;
}

} // namespace

TEST(Pictures, DemoVolumeInEachMode)
{
    RecordingUi ui;
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(kSize, kSize, &error)) << error;
    for (const auto& [mode, name] :
         {std::pair{1, "demo-voxels"}, std::pair{0, "demo-isosurfaces"}, std::pair{2, "demo-volume"}}) {
        CVoxDoc doc = DemoVolume(mode);
        ViewState view = Camera();
        // ASSERT leaves the whole test if preparation fails; the EXPECT below lets the remaining
        // modes be compared after a mismatch.
        ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0) << name;
        EXPECT_TRUE(test::MatchesBaseline(name, Render(doc, view, ctx), kSize, kSize)) << name;
    }
}

TEST(Pictures, DemoBoreholesAsRawPoints)
{
    RecordingUi ui;
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(kSize, kSize, &error)) << error;
    // Samples every 10 m down boreholes on a 40 m station grid.
    CVoxDoc doc;
    PointSet& p = doc.points;
    for (double x = 5; x <= 600; x += 40)
        for (double z = 5; z <= 500; z += 40)
            for (double y = -5; y >= -385; y -= 10) {
                const double v = DemoModelValue(x, y, z);
                if (IsNoValue(v))
                    continue;
                // Entry n of all four arrays describes the same sample, so they must grow
                // together.
                p.x.push_back(float(x)), p.y.push_back(float(y)), p.z.push_back(float(z)), p.value.push_back(float(v));
            }
    // The range helper dereferences min_element, which is invalid for an empty vector.
    ASSERT_FALSE(p.empty());
    auto range = [](const std::vector<float>& v, double& lo, double& hi) {
        lo = *std::min_element(v.begin(), v.end());
        hi = *std::max_element(v.begin(), v.end());
    };
    range(p.x, p.xMin, p.xMax);
    range(p.y, p.yMin, p.yMax);
    range(p.z, p.zMin, p.zMax);
    range(p.value, p.valueMin, p.valueMax);
    // Counted by hand from the loops: x runs 5 to 565 by 40 (15 values), y -5 to -385 by 10 (39),
    // z 5 to 485 by 40 (13). Changing a loop means changing its count.
    p.distinctX = 15, p.distinctY = 39, p.distinctZ = 13;
    doc.SpreadColorScale(p.valueMin, p.valueMax);
    ViewState view = Camera();
    view.shown = Shown::Points;
    SettleAxes(doc.display, p.Box());
    ASSERT_TRUE(GroupPoints(doc).ok());
    ASSERT_GT(doc.GroupCount(), 0);
    // Layer states belong to groups, so this has to follow GroupPoints.
    ResetLayerStates(doc, view);
    EXPECT_TRUE(test::MatchesBaseline("demo-raw-points", Render(doc, view, ctx), kSize, kSize));
}
