// Scene objects in the picture: each type, added to the demo volume as its
// command adds it, changes the picture where it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <utility>
#include <filesystem>

#include "core/service/shownsteps.h"
#include "core/demo/demodata.h"
#include "core/demo/demofield.h"
#include "core/objects/fieldobjects.h"
#include "core/formats/picturefile.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/objects/objectkinds.h"
#include "core/objects/objectlist.h"
#include "core/volume/loading.h"
#include "render/headless_context.h"
#include "render/objectdrawers.h"
#include "core/formats/picturefile.h"
#include "render/scene.h"
#include "tests/support/tempdir.h"

using namespace vox;

namespace {

constexpr int kSize = 200;

std::vector<std::uint8_t> Draw(const CVoxDoc& doc, const ViewState& view)
{
    // Each picture gets a new context and renderer, so nothing can carry over from the one before.
    // The context is declared first and is therefore destroyed last, after the renderer that draws
    // in it.
    HeadlessContext ctx;
    std::string error;
    EXPECT_TRUE(ctx.create(kSize, kSize, &error)) << error;
    SceneRenderer scene;
    scene.Render(doc, view, Viewport{kSize, kSize});
    return ctx.readPixels();
}

// Counts pixels, not bytes: a difference in one channel or in three adds 1. Only the common length
// is compared, so an empty picture gives 0 and fails the callers' checks.
int Differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    int n = 0;
    for (std::size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
}

} // namespace

// A kind without a drawer would be left out of the picture without a word,
// a drawer without a kind never runs.
TEST(ObjectPictures, EveryKindHasOneDrawerAndEveryDrawerAKind)
{
    for (const ObjectKind& k : ObjectKinds()) {
        SCOPED_TRACE(k.name);
        const ObjectDrawer* d = FindObjectDrawer(k.type);
        ASSERT_NE(d, nullptr);
        EXPECT_NE(d->draw, nullptr);
    }
    for (const ObjectDrawer& d : ObjectDrawers())
        EXPECT_NE(FindObjectKind(d.type), nullptr) << d.type;
    EXPECT_EQ(ObjectDrawers().size(), ObjectKinds().size());
}

// Each demo object shows in the picture, the volume drawn or hidden (the
// objects lie inside it: hidden, only the frame box stands around them).
TEST(ObjectPictures, EachDemoObjectShowsInTheVolume)
{
    test::TempDir dir;
    ASSERT_EQ(WriteDemoData(dir.path().string()), 0);
    CVoxDoc doc;
    ViewState view;
    ASSERT_EQ(ReadGridFile(doc, dir.file("demo.grd"), true), GridOk);
    doc.display.displayMode = 1;
    ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0);
    view.pictureRect = {0, 0, kSize, kSize};
    ViewState hidden = view;
    hidden.layerStates.fill(LayerHidden);
    const auto alone = Draw(doc, view);
    const auto frameOnly = Draw(doc, hidden);
    if (const char* out = std::getenv("VOX_OBJECT_PICTURES"))
        WritePicture(std::string(out) + "/volume.png", alone.data(), kSize, kSize, nullptr);

    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"surface", "surface.grd"}, {"slice", "section.grd"}, {"solid", "solid.grd"},
                 {"well", "well.dat"},       {"terrain", "terrain.grd"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVoxDoc with = doc;
        ViewState v = view;
        const std::string name = c.name;
        if (name == "terrain") {
            ASSERT_EQ(LayTerrain(with, dir.file(c.file)), 0);
        } else {
            SceneObject o;
            const int read = name == "solid" ? ReadGrid3D(o, dir.file(c.file))
                             : name == "well" ? ReadWellLog(o, dir.file(c.file))
                                              : ReadSurferGrid(o, dir.file(c.file));
            ASSERT_GT(read, 0) << o.messageText;
            if (name == "slice")
                o.type = kObjectGridSlice, o.orientation = 2;
            AddObject(with, v, std::move(o), name != "well");
        }
        if (name == "terrain") {
            EXPECT_GT(Differing(alone, Draw(with, v)), kSize * kSize / 100);
            continue;
        }
        ViewState vh = v;
        vh.layerStates.fill(LayerHidden);
        const auto shown = Draw(with, vh);
        EXPECT_GT(Differing(frameOnly, shown), kSize * kSize / 200); // the solid, the smallest, about 1 %
        if (const char* out = std::getenv("VOX_OBJECT_PICTURES"))
            WritePicture(std::string(out) + "/" + name + ".png", shown.data(), kSize, kSize, nullptr);
    }
}

namespace {

// A surface of 3 x 3 nodes over 0..1 x 0..1 with heights 0..1, added to an
// empty scene with its frame box and pointer switched off: only it is drawn.
void AddPlainSurface(CVoxDoc& doc, ViewState& view)
{
    view.pictureRect = {0, 0, kSize, kSize};
    doc.display.showFrame = false;
    doc.display.showPointer = false;
    SceneObject s;
    s.type = kObjectSurface;
    s.nCol = s.nRow = 3;
    s.xMax = s.yMax = 1, s.dx = s.dy = 0.5, s.zMin = 0, s.zMax = 1, s.colorMax = 1;
    s.colorScale.SpreadEvenly(0, 1);
    s.nodeValues.assign(9, 0.5);
    AddObject(doc, view, s);
}

// The rows of the picture (from the top) that hold anything but black: their mean.
double MeanRowDrawn(const std::vector<std::uint8_t>& rgb)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const std::uint8_t* p = &rgb[std::size_t(y * kSize + x) * 3];
            if (p[0] || p[1] || p[2])
                sum += y, ++n;
        }
    return n ? sum / n : -1;
}

} // namespace

TEST(ObjectPictures, BlankSurfaceDrawsNothingAndTransparencyBlends)
{
    CVoxDoc bare;
    ViewState bareView;
    AddPlainSurface(bare, bareView);
    CVoxDoc doc = bare;
    ViewState view = bareView;
    bare.objects->clear();
    const auto without = Draw(bare, bareView);

    // A surface whose every node is blank draws nothing at all.
    (*doc.objects)[0].nodeValues.assign(9, 1.70141e38);
    EXPECT_EQ(Differing(without, Draw(doc, view)), 0);
    // One blank node takes its four cells (here all of them) out too.
    (*doc.objects)[0].nodeValues = {0, 0.5, 1, 0.5, 1.70141e38, 0.5, 1, 0.5, 0};
    EXPECT_EQ(Differing(without, Draw(doc, view)), 0);

    (*doc.objects)[0].nodeValues = {0, 0.25, 0.5, 0.25, 0.5, 0.75, 0.5, 0.75, 1};
    const auto opaque = Draw(doc, view);
    ASSERT_GT(Differing(without, opaque), 1000);
    // Transparent at alpha 0.3: each pixel of the surface is 0.3 of its
    // opaque colour over 0.7 of what lies behind it (the black background).
    (*doc.objects)[0].transparent = true;
    (*doc.objects)[0].alpha = 0.3;
    const auto blended = Draw(doc, view);
    int checked = 0;
    for (std::size_t i = 0; i < opaque.size(); i += 3) {
        if (!(opaque[i] || opaque[i + 1] || opaque[i + 2]))
            continue;
        for (int c = 0; c < 3; ++c) {
            const double want = 0.3 * opaque[i + c] + 0.7 * without[i + c];
            ASSERT_NEAR(blended[i + c], want, 1.5) << "pixel " << i / 3 << " component " << c;
        }
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST(ObjectPictures, SurfaceCellsTakeTheColoursOfTheirOwnCorners)
{
    CVoxDoc doc;
    ViewState view;
    AddPlainSurface(doc, view);
    SceneObject& s = (*doc.objects)[0];
    s.nodeValues.assign(9, 0.5); // flat: one shade everywhere
    float low[3], high[3];
    s.ValueColor(0, low);
    s.ValueColor(1, high);
    // Pixels whose colour lies nearer the high end's than the low end's.
    const auto nearHigh = [&](const std::vector<std::uint8_t>& rgb) {
        const auto distance = [](const std::uint8_t* p, const float* c) {
            double d = 0, scale = std::max({p[0], p[1], p[2]}) / 255.0;
            for (int k = 0; k < 3; ++k)
                d += (p[k] / 255.0 - scale * c[k]) * (p[k] / 255.0 - scale * c[k]);
            return d;
        };
        int n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            if ((rgb[i] || rgb[i + 1] || rgb[i + 2]) && distance(&rgb[i], high) < distance(&rgb[i], low))
                ++n;
        return n;
    };
    // An overlay high over the last node column, then over the first: each
    // time the high colour fades over one column of cells from the high
    // nodes, so as much of the surface takes it either way. A cell that took
    // a corner's colour from its neighbour would show the high column's
    // colour twice as wide one way and not at all the other.
    s.overlayValues = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const int right = nearHigh(Draw(doc, view));
    s.overlayValues = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    const int left = nearHigh(Draw(doc, view));
    EXPECT_GT(right, 100);
    EXPECT_GT(left, 100);
    EXPECT_LT(std::abs(right - left), std::max(right, left) / 3) << right << " against " << left;
}

TEST(ObjectPictures, SurfaceHeightsStandUpInTheScene)
{
    // The picture looks down on the scene from above its front: higher ground
    // is drawn higher in the picture, whatever the surface's row (its y, which
    // runs into the scene) holds. A surface flat at its top height and one
    // flat at its lowest, and a ramp rising towards the last row.
    CVoxDoc doc;
    ViewState view;
    AddPlainSurface(doc, view);
    (*doc.objects)[0].nodeValues.assign(9, 1.0);
    const auto top = Draw(doc, view);
    (*doc.objects)[0].nodeValues.assign(9, 0.0);
    const auto bottom = Draw(doc, view);
    const double topRow = MeanRowDrawn(top), bottomRow = MeanRowDrawn(bottom);
    ASSERT_GE(topRow, 0);
    ASSERT_GE(bottomRow, 0);
    // Flat at either height, the plane is seen from above: the same shape, one over the other.
    EXPECT_LT(topRow + 20, bottomRow);

    // Heights along the rows. The last row lies nearest the eye: rising
    // towards it by as much as the surface is deep, the plane lies along the
    // line of sight and shows as an edge; falling towards it, it faces the eye.
    (*doc.objects)[0].nodeValues = {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1};
    const auto risingToTheEye = Draw(doc, view);
    (*doc.objects)[0].nodeValues = {1, 1, 1, 0.5, 0.5, 0.5, 0, 0, 0};
    const auto fallingToTheEye = Draw(doc, view);
    int edge = 0, facing = 0;
    for (std::size_t i = 0; i < risingToTheEye.size(); i += 3) {
        edge += risingToTheEye[i] || risingToTheEye[i + 1] || risingToTheEye[i + 2];
        facing += fallingToTheEye[i] || fallingToTheEye[i + 1] || fallingToTheEye[i + 2];
    }
    EXPECT_LT(edge, kSize * 2) << edge;
    EXPECT_GT(facing, 2000) << facing;
    if (const char* dir = std::getenv("VOX_SAVE_PICTURES")) {
        std::string e;
        for (const auto& [name, rgb] : {std::pair{"top", &top}, {"bottom", &bottom}, {"rising", &risingToTheEye},
                                        {"falling", &fallingToTheEye}})
            WritePicture(std::string(dir) + "/surface-" + name + ".png", rgb->data(), kSize, kSize, &e);
    }
}

namespace {

// The picture of one object alone (it defines the scene box), turned so
// that its depth shows; written beside the difference pictures for a look.
std::vector<std::uint8_t> DrawAlone(SceneObject o, const char* name, bool translate = true)
{
    CVoxDoc doc;
    ViewState view;
    view.angleX = 30, view.angleY = -60;
    AddObject(doc, view, std::move(o), translate);
    view.pictureRect = {0, 0, kSize, kSize};
    const auto pixels = Draw(doc, view);
    std::filesystem::create_directories(VOX_TEST_OUTPUT_DIR);
    WritePicture(std::string(VOX_TEST_OUTPUT_DIR) + "/" + name + ".png", pixels.data(), kSize, kSize, nullptr);
    return pixels;
}

// Pixels whose red is well above their green and blue.
int Reddish(const std::vector<std::uint8_t>& p)
{
    int n = 0;
    for (std::size_t i = 0; i + 2 < p.size(); i += 3)
        n += p[i] > 120 && p[i] > 2 * p[i + 1] && p[i] > 2 * p[i + 2];
    return n;
}

} // namespace

TEST(ObjectPictures, TriangulatedSurfaceInItsColourOrByItsProperty)
{
    test::TempDir dir;
    ASSERT_EQ(WriteDemoData(dir.path().string()), 0);
    ASSERT_EQ(WriteFieldDemoData(dir.path().string()), 0);
    SceneObject own, byProperty;
    ASSERT_GT(ReadTriSurface(own, dir.file("fault.ts")), 0) << own.messageText;
    ASSERT_GT(ReadTriSurface(byProperty, dir.file("fault.ts"), "throw"), 0) << byProperty.messageText;
    const auto red = DrawAlone(own, "tsurf_own_colour");
    const auto scaled = DrawAlone(byProperty, "tsurf_by_property");
    // The fault's own colour is red; by its property it takes the scale's colours.
    EXPECT_GT(Reddish(red), kSize * kSize / 50);
    EXPECT_LT(Reddish(scaled), Reddish(red) / 4);
    EXPECT_GT(Differing(red, scaled), kSize * kSize / 50);
}

TEST(ObjectPictures, DeviatedWellFollowsItsPath)
{
    test::TempDir dir;
    ASSERT_EQ(WriteDemoData(dir.path().string()), 0);
    ASSERT_EQ(WriteFieldDemoData(dir.path().string()), 0);
    SceneObject las, onPath;
    ASSERT_GT(ReadWellFile(las, dir.file("well.las")), 0) << las.messageText;
    ASSERT_GT(ReadWellFile(onPath, dir.file("well.las"), "", dir.file("wellpath.dev")), 0) << onPath.messageText;
    ASSERT_EQ(onPath.wellPath.size(), 2 * onPath.nodeValues.size());
    // The same samples, the path taken away: a straight column under the head.
    SceneObject straight = onPath;
    straight.wellPath.clear();
    const auto deviated = DrawAlone(onPath, "well_on_path", false);
    const auto vertical = DrawAlone(straight, "well_straight", false);
    DrawAlone(las, "well_las", false);
    EXPECT_GT(Differing(deviated, vertical), kSize * kSize / 100);
}

// Solids drawn from kept arrays (inner faces left out where the solid is
// opaque) give the picture drawing box by box gives, to the byte: the demo
// solid, one with holes, blended, turned and scaled, and a block so large
// that the eye stands inside it (drawn box by box then).
TEST(ObjectPictures, KeptSolidsLookLikeBoxByBox)
{
    test::TempDir dir;
    ASSERT_EQ(WriteDemoData(dir.path().string()), 0);
    SceneObject demo;
    ASSERT_GT(ReadGrid3D(demo, dir.file("solid.grd")), 0) << demo.messageText;

    // A 12 x 9 x 7 block of values over the colour range, with holes.
    SceneObject holes = demo;
    holes.countX = 12, holes.countY = 9, holes.countZ = 7;
    holes.xMin = 0, holes.xMax = 11, holes.dx = 1;
    holes.yMin = 0, holes.yMax = 8, holes.dy = 1;
    holes.zMin = 0, holes.zMax = 6, holes.dz = 1;
    holes.nodeValues.clear();
    for (int k = 0; k < holes.countZ; ++k)
        for (int j = 0; j < holes.countY; ++j)
            for (int i = 0; i < holes.countX; ++i) {
                const bool blank = (i == 5 && j > 2) || (i + 2 * j + 3 * k) % 17 == 0;
                holes.nodeValues.push_back(blank ? 1.70141e38 : holes.colorMin + (holes.colorMax - holes.colorMin) * ((i + j + k) % 5) / 4.0);
            }

    SceneObject turned = demo;
    turned.rotateX = 25, turned.rotateY = -40, turned.scaleX = 1.3, turned.translateY = 0.2;
    SceneObject blended = holes;
    blended.transparent = true, blended.alpha = 0.5;
    // A full block around the eye.
    SceneObject around = holes;
    for (std::size_t n = 0; n < around.nodeValues.size(); ++n)
        around.nodeValues[n] = around.colorMin + (around.colorMax - around.colorMin) * double(n % 7) / 6.0;
    around.scaleX = around.scaleY = around.scaleZ = 12;

    const struct {
        const char* name;
        const SceneObject* solid;
        bool fewerFaces; // inner faces left out
    } cases[] = {{"demo", &demo, true},       {"holes", &holes, true},      {"turned", &turned, true},
                 {"blended", &blended, false}, {"eye inside", &around, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVoxDoc doc;
        ViewState view;
        view.pictureRect = {0, 0, kSize, kSize};
        AddObject(doc, view, *c.solid);
        HeadlessContext ctx;
        std::string error;
        ASSERT_TRUE(ctx.create(kSize, kSize, &error)) << error;
        std::vector<std::uint8_t> pictures[2];
        std::size_t sent = 0;
        for (int immediate = 0; immediate < 2; ++immediate) {
            SceneRenderer scene;
            scene.objects().SetImmediate(immediate == 1);
            for (int frame = 0; frame < 2; ++frame) { // built, then replayed
                ClearToBackground(doc, Viewport{kSize, kSize});
                scene.Render(doc, view, Viewport{kSize, kSize});
            }
            if (immediate == 0)
                sent = scene.objects().solidQuadsSent();
            pictures[immediate] = ctx.readPixels();
        }
        EXPECT_EQ(Differing(pictures[0], pictures[1]), 0);
        if (const char* out = std::getenv("VOX_OBJECT_PICTURES"))
            for (int immediate = 0; immediate < 2; ++immediate)
                WritePicture(std::string(out) + "/solid-" + c.name + (immediate ? "-immediate" : "-kept") + ".png",
                             pictures[immediate].data(), kSize, kSize, nullptr);
        EXPECT_GT(Differing(pictures[1], Draw(CVoxDoc{}, view)), 100); // the solid shows
        std::size_t boxes = 0;
        for (double v : c.solid->nodeValues)
            boxes += !SceneObject::IsBlankValue(v);
        if (c.fewerFaces) {
            EXPECT_GT(sent, 0u);
            EXPECT_LT(sent, 6 * boxes);
        } else if (std::string(c.name) == "blended") {
            EXPECT_EQ(sent, 6 * boxes);
        }
    }
}
