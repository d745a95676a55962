// The volume drawing: the kept, culled geometry must give the picture of
// issuing every face of every visible node (to the byte but for pixels on a
// hairline gap between two cubes' faces), and exactly that of every polygon
// of every shown isosurface.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>
#include <random>

#include "core/service/shownsteps.h"
#include "core/base/recording.h"
#include "core/demo/demodata.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/volume/classify.h"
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
        ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0);
        if (c.hide >= 0)
            view.layerStates[c.hide] = LayerHidden;
        if (c.translucent >= 0)
            view.layerStates[c.translucent] = LayerTransparent;
        bool shell = false;
        const auto reference = Draw(doc, view, ctx, true, &shell);
        const auto kept = Draw(doc, view, ctx, false);
        EXPECT_EQ(shell, c.blank == 0 && c.hide < 0 && !c.transparent) << c.name;
        ASSERT_EQ(reference.size(), kept.size());
        int differ = 0;
        for (std::size_t i = 0; i + 2 < kept.size(); i += 3)
            differ += reference[i] != kept[i] || reference[i + 1] != kept[i + 1] || reference[i + 2] != kept[i + 2];
        const auto box = test::foreground(kept, 240, 200, {0, 0, 0});
        EXPECT_GT(box.count, 2000) << c.name;
        // Inner faces left out: only where a hairline gap between two faces
        // of the surface falls on a pixel's centre may a pixel differ (one in
        // 10,000 on the benchmark's volume); the shell and blended frames
        // leave nothing out.
        if (shell || c.transparent)
            EXPECT_EQ(differ, 0) << c.name;
        else
            EXPECT_LE(differ, std::max(1, box.count / 1000)) << c.name;
    }
}

TEST(VolumeDrawing, GeometryFollowsLayerChangesAndTheShellComesBackWithNewClasses)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(160, 160, &error)) << error;
    CVoxDoc doc = RandomVolume(8, 6, 7, 3, 0.0);
    ViewState view;
    view.pictureRect = {0, 0, 160, 160};
    view.angleY = 25;
    ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0);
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
    EXPECT_FALSE(scene.volume().wholeVolumeDrawable()); // node by node until the classes are computed again
    const auto again = ctx.readPixels();
    EXPECT_NE(again, all);
    scene.volume().SetImmediate(true);
    scene.Render(doc, view, Viewport{view.pictureRect.width(), view.pictureRect.height()});
    EXPECT_EQ(again, ctx.readPixels());
    scene.volume().SetImmediate(false);

    // Classified again (as after undo), the same classes and layers draw the first picture.
    ASSERT_TRUE(ClassifyNodes(doc).ok());
    scene.Render(doc, view, Viewport{view.pictureRect.width(), view.pictureRect.height()});
    EXPECT_TRUE(scene.volume().wholeVolumeDrawable());
    EXPECT_EQ(ctx.readPixels(), all);
}

namespace {

// A volume of 24 classes from a field over an n-node cube, cut by the box:
// tilted flat beds (each about three cells thick, with no face whose
// diagonal corners alternate) or thin nested shells around a point near one
// corner (many cells of three classes).
CVoxDoc FieldVolume(int n, bool shells)
{
    CVoxDoc doc;
    doc.grid.nx = n; doc.grid.ny = n + 3; doc.grid.nz = n - 2;
    doc.grid.xMax = 50; doc.grid.yMax = 60; doc.grid.zMax = 30;
    doc.grid.valueMin = 0;
    doc.grid.valueMax = 24;
    doc.SpreadColorScale();
    doc.grid.values.resize(doc.NodeCount());
    for (std::size_t at = 0; at < doc.grid.values.size(); ++at) {
        const double i = double(at % std::size_t(doc.grid.nx));
        const double j = double(at / std::size_t(doc.grid.nx) % std::size_t(doc.grid.ny));
        const double k = double(at / std::size_t(doc.grid.nx) / std::size_t(doc.grid.ny));
        double v = (0.12 * i + 0.25 * j + 0.07 * k) * 24.0 / (0.44 * n);
        if (shells) {
            const double x = i - 0.3 * n, y = j - 0.6 * n, z = k - 0.2 * n;
            v = 30.0 * std::sqrt(x * x + y * y + z * z) / n;
        }
        doc.grid.values[at] = float(std::min(23.9, v));
    }
    doc.display.displayMode = 0;
    return doc;
}

} // namespace

TEST(VolumeDrawing, IsosurfacesBetweenDrawnClassesAreLeftOutWithoutChangingThePicture)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(240, 200, &error)) << error;
    enum Volume { Beds, Shells, Noisy };
    // leftOut 1: the frame must send fewer triangles than the meshes hold;
    // 0: all of them (the near plane cuts the volume, or no two neighbouring
    // classes are drawn); -1: either (surfaces with slits, or cells of many
    // classes, where little or nothing may be left out).
    const struct { const char* name; Volume volume; double blank; std::vector<int> hide; int onlyShown; double ax, ay, az; float distance; int leftOut; } cases[] = {
        {"beds", Beds, 0, {}, -1, 20, 35, 0, 5, 1},
        {"beds from below", Beds, 0, {}, -1, -70, 200, 15, 5, 1},
        {"beds edge on", Beds, 0, {}, -1, 90, 0, 25, 5, 1},
        {"beds, lowest classes hidden", Beds, 0, {0, 1}, -1, 30, -40, 0, 5, 1},
        {"beds, middle class hidden", Beds, 0, {5}, -1, 10, 120, 40, 5, 1},
        {"beds, eye inside the box", Beds, 0, {}, -1, 20, 35, 0, 0.6f, 0},
        {"beds, one class shown", Beds, 0, {}, 7, 60, 10, 0, 5, 0},
        {"thin shells", Shells, 0, {}, -1, -35, 150, 80, 5, -1},
        {"noisy blocks", Noisy, 0, {}, -1, 25, 60, 0, 5, -1},
        {"noisy blocks, blank nodes, two hidden", Noisy, 0.05, {1, 3}, -1, -35, 150, 80, 5, -1},
    };
    for (const auto& c : cases) {
        CVoxDoc doc = c.volume == Noisy ? RandomVolume(13, 9, 11, 5, c.blank) : FieldVolume(24, c.volume == Shells);
        doc.display.displayMode = 0;
        ViewState view;
        view.pictureRect = {0, 0, 240, 200};
        view.angleX = c.ax;
        view.angleY = c.ay;
        view.angleZ = c.az;
        view.viewDistance = c.distance;
        ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0) << c.name;
        ASSERT_GT(doc.MeshCount(), 5) << c.name;
        for (int m : c.hide)
            view.layerStates[std::size_t(m)] = LayerHidden;
        if (c.onlyShown >= 0)
            for (int m = 0; m < doc.MeshCount(); ++m)
                if (m != c.onlyShown)
                    view.layerStates[std::size_t(m)] = LayerHidden;
        const auto every = Draw(doc, view, ctx, true);
        SceneRenderer scene;
        scene.Render(doc, view, Viewport{240, 200});
        const auto kept = ctx.readPixels();
        ASSERT_EQ(every.size(), kept.size());
        // A quadrilateral cut by the near plane is clipped otherwise than its
        // two triangles, so there the pictures may differ (nothing is left
        // out then, see below).
        std::size_t differ = 0;
        for (std::size_t i = 0; i < kept.size() && c.distance > 1; ++i)
            differ += every[i] != kept[i];
        EXPECT_EQ(differ, 0u) << c.name;
        EXPECT_GT(test::foreground(kept, 240, 200, {0, 0, 0}).count, 1000) << c.name;
        const std::size_t sent = scene.volume().meshTrianglesSent(), held = scene.volume().meshTrianglesHeld();
        EXPECT_GT(sent, 0u) << c.name;
        if (c.leftOut == 1) {
            EXPECT_LT(sent, held) << c.name;
        } else if (c.leftOut == 0) {
            EXPECT_EQ(sent, held) << c.name;
        }
    }
}

// Views in which a polygon left out once showed: the demo volume, whose
// surfaces have slits where a face's diagonal corners alternate (seen
// through them when the surfaces of those classes were not known to be
// open), and beds where a polygon touched a cell of three classes only at
// one corner (its edge pixels showed beside a groove at the box).
TEST(VolumeDrawing, PolygonsLeftOutStayHiddenAtSlitsAndCorners)
{
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(480, 400, &error)) << error;
    const auto dir = std::filesystem::temp_directory_path() / "voxmira_test_volume_demo";
    ASSERT_EQ(WriteDemoData(dir.string()), 0);
    CVoxDoc demo;
    ASSERT_EQ(ReadGridFile(demo, (dir / "demo.grd").string(), false), 0);
    std::filesystem::remove_all(dir);
    const struct { int beds; double ax, ay, az; } cases[] = {
        {0, -21, -93, -123}, {0, 95, 137, -140}, {32, -137, -73, 136}, {40, 46, 9, 29},
    };
    for (const auto& c : cases) {
        CVoxDoc doc = c.beds ? FieldVolume(c.beds, false) : demo;
        doc.display.displayMode = 0;
        ViewState view;
        view.pictureRect = {0, 0, 480, 400};
        ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0);
        view.angleX = c.ax, view.angleY = c.ay, view.angleZ = c.az;
        const auto every = Draw(doc, view, ctx, true);
        SceneRenderer scene;
        scene.Render(doc, view, Viewport{480, 400});
        const auto kept = ctx.readPixels();
        std::size_t differ = 0;
        for (std::size_t i = 0; i < kept.size(); ++i)
            differ += every[i] != kept[i];
        EXPECT_EQ(differ, 0u) << c.beds << " " << c.ax;
        EXPECT_LT(scene.volume().meshTrianglesSent(), scene.volume().meshTrianglesHeld()) << c.beds << " " << c.ax;
    }
}

TEST(VolumeDrawing, PreparedGeometryIsWhatTheFrameKeeps)
{
    // The window builds the kept geometry before the frame, with its
    // progress; the frame then draws exactly what it would have built itself,
    // and nothing is built twice.
    HeadlessContext ctx;
    std::string error;
    ASSERT_TRUE(ctx.create(160, 160, &error)) << error;
    for (int mode : {1, 0}) {
        CVoxDoc doc = RandomVolume(12, 9, 10, 5, 0.04);
        doc.display.displayMode = mode;
        ViewState view;
        view.pictureRect = {0, 0, 160, 160};
        view.angleY = 35;
        ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0);
        const auto plain = Draw(doc, view, ctx, false);

        SceneRenderer scene;
        RecordingProgress progress;
        scene.volume().Prepare(doc, view, progress);
        EXPECT_EQ(progress.captions(), std::vector<std::string>{"正在绘图..."}) << mode;
        EXPECT_EQ(progress.steps(), mode == 1 ? 10 : doc.MeshCount() + 1) << mode;
        scene.volume().Prepare(doc, view, progress); // kept already: nothing to build
        EXPECT_EQ(progress.captions().size(), 1u) << mode;
        scene.Render(doc, view, Viewport{160, 160});
        EXPECT_EQ(ctx.readPixels(), plain) << mode;
    }
}
