// Scene objects in the picture: each type, added to the demo volume as its
// command adds it, changes the picture where it stands.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/formats/demodata.h"
#include "core/formats/demofield.h"
#include "core/objects/fieldobjects.h"
#include "render/image_io.h"
#include "core/formats/gridfile.h"
#include "core/objects/objectlist.h"
#include "core/volume/loading.h"
#include "render/headless_context.h"
#include "render/scene.h"
#include "tests/support/tempdir.h"

using namespace vox;

namespace {

constexpr int kSize = 200;

std::vector<std::uint8_t> Draw(const CVoxDoc& doc, const ViewState& view)
{
    HeadlessContext ctx;
    std::string error;
    EXPECT_TRUE(ctx.create(kSize, kSize, &error)) << error;
    SceneRenderer scene;
    scene.Render(doc, view, Viewport{kSize, kSize});
    return ctx.readPixels();
}

int Differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    int n = 0;
    for (std::size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
}

} // namespace

TEST(ObjectPictures, EachDemoObjectShowsBesideTheVolume)
{
    test::TempDir dir;
    ASSERT_EQ(WriteDemoData(dir.path().string()), 0);
    CVoxDoc doc;
    ViewState view;
    ASSERT_EQ(ReadGridFile(doc, dir.file("demo.grd"), true), GridOk);
    doc.display.displayMode = 1;
    ASSERT_EQ(PrepareVolumeDisplay(doc, view), 0);
    view.pictureRect = {0, 0, kSize, kSize};
    const auto alone = Draw(doc, view);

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
            const int read = name == "solid" ? o.ReadGrid3D(dir.file(c.file))
                             : name == "well" ? o.ReadWellLog(dir.file(c.file))
                                              : o.ReadSurferGrid(dir.file(c.file));
            ASSERT_GT(read, 0) << o.messageText;
            if (name == "slice")
                o.type = kObjectGridSlice, o.orientation = 2;
            AddObject(with, v, std::move(o), name != "well");
        }
        EXPECT_GT(Differing(alone, Draw(with, v)), kSize * kSize / 100);
    }
}

TEST(ObjectPictures, BlankSurfaceDrawsNothingAndTransparencyBlends)
{
    CVoxDoc doc;
    ViewState view;
    view.pictureRect = {0, 0, kSize, kSize};
    SceneObject s;
    s.type = kObjectSurface;
    s.nCol = s.nRow = 2;
    s.xMax = s.yMax = 1, s.dx = s.dy = 1, s.zMin = 0, s.zMax = 1, s.colorMax = 1;
    s.colorScale.SpreadEvenly(0, 1);
    s.nodeValues.assign(4, 1.70141e38);
    AddObject(doc, view, s);
    const auto empty = Draw(doc, view);
    // Only the frame box: the blank surface adds nothing.
    doc.objects[0].nodeValues = {0, 0.5, 0.5, 1};
    const auto drawn = Draw(doc, view);
    EXPECT_GT(Differing(empty, drawn), 100);
    doc.objects[0].transparent = true;
    doc.objects[0].alpha = 0.3;
    EXPECT_GT(Differing(drawn, Draw(doc, view)), 100);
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
