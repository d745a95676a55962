// The demo data set's objects, placed as their commands place them in the
// demo volume: each lies where it belongs in the volume's box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/demo/demodata.h"
#include "core/service/open.h"
#include "core/formats/gridfile.h"
#include "core/objects/objectlist.h"
#include "core/objects/solid.h"
#include "core/objects/surface.h"
#include "tests/support/tempdir.h"

using namespace vox;

namespace {

struct Span {
    double lo = 1e300, hi = -1e300;
    void Add(double v) { lo = std::min(lo, v), hi = std::max(hi, v); }
};

double Norm(double v, double lo, double hi) { return (v - lo) * 2.0 / (hi - lo) - 1.0; }

// The object added first to the demo volume, as its command adds it.
SceneObject Placed(const std::string& path, bool solid, int type = kObjectSurface)
{
    CVoxDoc doc;
    ViewState view;
    EXPECT_EQ(ReadGridFile(doc, path.substr(0, path.rfind('/')) + "/demo.grd", false), GridOk);
    view.shown = Shown::Grid;
    SceneObject o;
    EXPECT_GT(solid ? ReadGrid3D(o, path) : ReadSurferGrid(o, path), 0) << o.messageText;
    if (type == kObjectGridSlice)
        o.type = kObjectGridSlice, o.orientation = 2;
    AddObject(doc, view, std::move(o));
    return doc.objects->at(0);
}

} // namespace

// In the picture the volume fills the box -1..1 on every axis; an object is
// drawn in its own box -1..1, scaled and moved by its transform.
TEST(DemoData, ObjectsLieInTheVolume)
{
    test::TempDir dir;
    ASSERT_EQ(WriteDemoData(dir.path().string()), 0);
    const GridHeader box = DemoGridHeader();

    // The horizon: across the whole box, its relief inside the depth range
    // and at the depth the model puts it (the bottom of the second bed).
    const SceneObject surface = Placed(dir.file("surface.grd"), false);
    for (double s : {surface.scaleX, surface.scaleY, surface.scaleZ})
        EXPECT_DOUBLE_EQ(s, 1.0);
    EXPECT_EQ(surface.translateX, 0.0);
    EXPECT_DOUBLE_EQ(surface.xMin, box.xMin);
    EXPECT_DOUBLE_EQ(surface.xMax, box.xMax);
    EXPECT_DOUBLE_EQ(surface.yMin, box.zMin); // the map's rows run north
    EXPECT_DOUBLE_EQ(surface.yMax, box.zMax);
    Span relief;
    int deeperBelow = 0, nodes = 0;
    for (int r = 0; r < surface.nRow; ++r)
        for (int c = 0; c < surface.nCol; ++c) {
            const double h = surface.nodeValues[std::size_t(r) * surface.nCol + c];
            ASSERT_FALSE(SceneObject::IsBlankValue(h));
            relief.Add(Norm(h, surface.zMin, surface.zMax));
            // The world height the picture shows it at (the box's y maps to -1..1 as h does).
            const double y = box.yMin + (Norm(h, surface.zMin, surface.zMax) + 1.0) / 2.0 * (box.yMax - box.yMin);
            const double x = surface.xMin + c * surface.dx, z = surface.yMin + r * surface.dy;
            // Above the horizon the second bed, below it the third: their values differ.
            deeperBelow += DemoModelValue(x, y + 8, z) != DemoModelValue(x, y - 8, z);
            ++nodes;
        }
    EXPECT_GT(relief.lo, -0.9);
    EXPECT_LT(relief.hi, 0.9);
    EXPECT_GT(relief.hi - relief.lo, 0.3); // a relief, not a plane
    EXPECT_GT(deeperBelow, nodes * 9 / 10);

    // The section: through the middle of the box, across all of it.
    const SceneObject section = Placed(dir.file("section.grd"), false, kObjectGridSlice);
    for (double s : {section.scaleX, section.scaleY, section.scaleZ})
        EXPECT_DOUBLE_EQ(s, 1.0);
    EXPECT_DOUBLE_EQ(section.xMin, box.xMin);
    EXPECT_DOUBLE_EQ(section.xMax, box.xMax);
    EXPECT_DOUBLE_EQ(section.yMin, box.yMin);
    EXPECT_DOUBLE_EQ(section.yMax, box.yMax);
    EXPECT_FLOAT_EQ(float(section.nodeValues[section.nCol * 20 + 30]),
                    float(DemoModelValue(section.xMin + 30 * section.dx, section.yMin + 20 * section.dy, 245.0)));

    // The solid: its body wholly inside the box, not touching its faces.
    const SceneObject solid = Placed(dir.file("solid.grd"), true);
    for (double s : {solid.scaleX, solid.scaleY, solid.scaleZ})
        EXPECT_DOUBLE_EQ(s, 1.0);
    Span axes[3];
    for (int k = 0; k < solid.countZ; ++k)
        for (int j = 0; j < solid.countY; ++j)
            for (int i = 0; i < solid.countX; ++i)
                if (!SceneObject::IsBlankValue(
                        solid.nodeValues[std::size_t(i) + std::size_t(solid.countX) * (std::size_t(j) + std::size_t(solid.countY) * k)])) {
                    axes[0].Add(Norm(solid.xMin + i * solid.dx, solid.xMin, solid.xMax));
                    axes[1].Add(Norm(solid.yMin + j * solid.dy, solid.yMin, solid.yMax));
                    axes[2].Add(Norm(solid.zMin + k * solid.dz, solid.zMin, solid.zMax));
                }
    for (const Span& a : axes) {
        EXPECT_GT(a.lo, -0.95);
        EXPECT_LT(a.hi, 0.95);
        EXPECT_GT(a.hi - a.lo, 0.5); // large enough to be seen
    }
    EXPECT_DOUBLE_EQ(solid.xMax - solid.xMin, box.xMax - box.xMin);
    EXPECT_DOUBLE_EQ(solid.yMax - solid.yMin, box.yMax - box.yMin);
}
