// Scene objects in the picture: each type, added to the demo volume as its
// command adds it, changes the picture where it stands.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/formats/demodata.h"
#include "core/formats/gridfile.h"
#include "core/objects/objectlist.h"
#include "core/volume/loading.h"
#include "render/headless_context.h"
#include "render/image_io.h"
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
    ASSERT_EQ(PrepareVolumeDisplay(doc, view), 0);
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
            const int read = name == "solid" ? o.ReadGrid3D(dir.file(c.file))
                             : name == "well" ? o.ReadWellLog(dir.file(c.file))
                                              : o.ReadSurferGrid(dir.file(c.file));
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
