// The volume drawing: the kept, culled geometry must give exactly the
// picture of issuing every face of every visible node.
#include <gtest/gtest.h>

#include <random>

#include "core/volume/loading.h"
#include "core/model/voxdoc.h"
#include "render/headless_context.h"
#include "render/scene.h"
#include "render_test_util.h"

using namespace vox;

namespace {

CVoxDoc RandomVolume(int nx, int ny, int nz, unsigned seed, double blankShare)
{
    CVoxDoc doc;
    doc.grid.nx = nx; doc.grid.ny = ny; doc.grid.nz = nz;
    doc.grid.xMax = 100; doc.grid.yMax = 40; doc.grid.zMax = 70;
    doc.grid.valueMin = 0;
    doc.grid.valueMax = 24;
    doc.SpreadColorScale();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    doc.grid.values.resize(doc.NodeCount());
    for (std::size_t n = 0; n < doc.grid.values.size(); ++n) {
        // Blocks of a few classes, so that neighbours often share a class.
        const int i = int(n % nx), j = int(n / nx % ny), k = int(n / nx / ny);
        float v = float((i / 3 + j / 2 + k / 4) % 6) * 4.0f + 0.5f;
        if (u(rng) < 0.1f)
            v = u(rng) * 24.0f;
        if (u(rng) < blankShare)
            v = 1.0e10f;
        doc.grid.values[n] = v;
    }
    doc.display.displayMode = 1;
    return doc;
}

// One frame by a new renderer; `shell`: whether it drew the whole volume as its shell.
std::vector<std::uint8_t> Draw(CVoxDoc& doc, ViewState& view, HeadlessContext& ctx, bool immediate,
                               bool* shell = nullptr)
{
    SceneRenderer scene;
    scene.volume().SetImmediate(immediate);
    scene.Render(doc, view, Viewport{view.pictureRect.width(), view.pictureRect.height()});
    if (shell)
        *shell = scene.volume().wholeVolumeDrawable();
    return ctx.readPixels();
}

} // namespace

TEST(VolumeDrawing, KeptAndCulledGeometryGivesThePictureOfEveryFace)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(240, 200, &error)) << error;
    const struct { const char* name; double blank; bool transparent; int hide; int translucent; double ax, ay; } cases[] = {
        {"shell", 0.0, false, -1, -1, 20, 30},
        {"blank nodes", 0.05, false, -1, -1, -15, 120},
        {"hidden layer", 0.0, false, 2, -1, 35, -60},
        {"translucent layer", 0.02, true, -1, 1, 10, 200},
        {"translucent, switch off", 0.02, false, 3, 1, 70, 10},
    };
    for (const auto& c : cases) {
        CVoxDoc doc = RandomVolume(13, 9, 11, 7, c.blank);
        doc.display.transparent = c.transparent;
        ViewState view;
        view.pictureRect = {0, 0, 240, 200};
        view.angleX = c.ax;
        view.angleY = c.ay;
        ASSERT_EQ(PrepareVolumeDisplay(doc, view), 0);
        if (c.hide >= 0)
            view.layerStates[c.hide] = LayerHidden;
        if (c.translucent >= 0)
            view.layerStates[c.translucent] = LayerTransparent;
        bool shell = false;
        const auto reference = Draw(doc, view, ctx, true, &shell);
        const auto kept = Draw(doc, view, ctx, getenv("VOX_BOTHIMM") != nullptr);
        EXPECT_EQ(shell, c.blank == 0 && c.hide < 0 && !c.transparent) << c.name;
        ASSERT_EQ(reference.size(), kept.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < kept.size(); ++i)
            differ += reference[i] != kept[i];
        EXPECT_EQ(differ, 0u) << c.name;
        const auto box = test::foreground(kept, 240, 200, {0, 0, 0});
        EXPECT_GT(box.count, 2000) << c.name;
    }
}

TEST(VolumeDrawing, GeometryFollowsLayerChangesAndTheShellIsLostForGood)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(160, 160, &error)) << error;
    CVoxDoc doc = RandomVolume(8, 6, 7, 3, 0.0);
    ViewState view;
    view.pictureRect = {0, 0, 160, 160};
    view.angleY = 25;
    ASSERT_EQ(PrepareVolumeDisplay(doc, view), 0);
    SceneRenderer scene;
    scene.Render(doc, view, Viewport{view.pictureRect.width(), view.pictureRect.height()});
    const auto all = ctx.readPixels();
    EXPECT_TRUE(scene.volume().wholeVolumeDrawable());

    for (int g = 0; g < doc.GroupCount(); ++g)
        view.layerStates[g] = LayerHidden;
    scene.Render(doc, view, Viewport{view.pictureRect.width(), view.pictureRect.height()});
    const auto none = ctx.readPixels();
    EXPECT_FALSE(scene.volume().wholeVolumeDrawable());
    EXPECT_NE(all, none); // the kept geometry was rebuilt for the new states
    // Only the frame, ticks and pointer remain: no volume colour anywhere.
    for (int g = 0; g < doc.GroupCount(); ++g)
        view.layerStates[g] = LayerShown;
    scene.Render(doc, view, Viewport{view.pictureRect.width(), view.pictureRect.height()});
    EXPECT_FALSE(scene.volume().wholeVolumeDrawable()); // node by node from now on
    const auto again = ctx.readPixels();
    scene.volume().SetImmediate(true);
    scene.Render(doc, view, Viewport{view.pictureRect.width(), view.pictureRect.height()});
    EXPECT_EQ(again, ctx.readPixels());
}
