/*
 * Exports small hand-made volumes with WriteVrml and compares the resulting world files with text
 * spelled out here byte for byte. OneClassCube supplies the volume, a ViewState says which layers
 * are visible, and Slurp reads the file back for comparison with kHeader plus the expected shapes.
 * Display mode 1 yields boxes and mode 0 yields isosurface meshes. Further cases cover degenerate
 * geometry, exports with nothing to write and failures reported through the recording user
 * interface.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/tempdir.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/service/shownsteps.h"
#include "core/service/shown.h"
#include "core/volume/classify.h"
#include "core/volume/isosurface.h"
#include "core/volume/loading.h"
#include "core/scene/vrml.h"
#include "core/base/recording.h"

using namespace vox;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends as they are on disk, which the exact comparisons need. A file that
// cannot be opened gives an empty string.
std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixed text before the shapes, tabs and trailing blanks included. It stops inside the open
// Transform, so each test appends its own scale line, children and closing brackets.
const char* kHeader =
    "#VRML V2.0 utf8\nDEF\tview1 Viewpoint\t\n{\nposition 0 1 25\ndescription\t\"outlook\"\n}\n"
    "DEF\tview2 Viewpoint\t\n{position 0 1 0\ndescription\t\"inlook\"}\n"
    "###以下此段数据可以根据需要修改或者删除\nBackground \n{ \nskyColor[ \n0.0 0.0 1.0 \n0.2 0.2 0.8 \n"
    "1.0 1.0 1.0  \n  ] \nskyAngle[1.047 1.571] \ngroundColor[ \n1.0 1.0 1.0 \n0.0 0.5 0.2 \n1.0 1.0 1.0 \n"
    "  ] \ngroundAngle[1.396 1.571]\n} \n####以上此段数据可以根据需要修改或者删除\nTransform {\t\n";

struct VrmlTest : ::testing::Test {
    test::TempDir dir;
};

CVoxDoc OneClassCube()
{
    CVoxDoc doc;
    doc.grid.nx = doc.grid.ny = doc.grid.nz = 2;
    doc.grid.xMax = doc.grid.yMax = doc.grid.zMax = 1;
    doc.grid.valueMin = 0;
    doc.grid.valueMax = 24;
    doc.SpreadColorScale();
    doc.grid.values.assign(8, 3.5f); // class 3: (51, 153, 255)
    return doc;
}

} // namespace

TEST_F(VrmlTest, VoxelModeWritesOneBoxPerOpaqueNode)
{
    CVoxDoc doc = OneClassCube();
    doc.display.displayMode = 1;
    ViewState view;
    ASSERT_EQ(PrepareVolumeDisplayShown(doc, view), 0);
    // The stretch shows up only in the scale line; the box positions and sizes below stay
    // unscaled.
    view.exportScaleY = 2;
    const fs::path p = dir / "v.wrl";
    ASSERT_EQ(WriteVrml(p.string(), doc, view), VrmlWritten);
    std::string want = std::string(kHeader) + "scale 1.000 2.000 1.000\nchildren [\n";
    // Boxes come with x running fastest, then y, then z. Their side is 2, so centres at -1 and 1
    // make neighbours touch. The y sign is flipped: j = 0 lies at 1 and j = 1 at -1.
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                char line[256];
                std::snprintf(line, sizeof line,
                              "Transform{ translation\t%d.000 %d.000 %d.000 children[Shape {appearance Appearance "
                              "{material Material { transparency 0.5\ndiffuseColor 0.20 0.60 1.00\n}}geometry Box "
                              "{ size 2.000 2.000 2.000}}]}\n",
                              i ? 1 : -1, j ? -1 : 1, k ? 1 : -1);
                want += line;
            }
    want += "]}";
    EXPECT_EQ(Slurp(p), want);

    // A transparent layer is not exported as boxes.
    view.layerStates[0] = LayerTransparent;
    // Written over the first file, so the comparison also shows that none of the eight boxes is
    // left behind.
    ASSERT_EQ(WriteVrml(p.string(), doc, view), VrmlWritten);
    EXPECT_EQ(Slurp(p), std::string(kHeader) + "scale 1.000 2.000 1.000\nchildren [\n]}");
}

TEST_F(VrmlTest, IsosurfaceModeWritesVisibleMeshes)
{
    CVoxDoc doc = OneClassCube();
    doc.grid.xMin = 0; doc.grid.xMax = 10;
    doc.grid.yMin = 0; doc.grid.yMax = 10;
    doc.grid.zMin = 0; doc.grid.zMax = 10;
    doc.classes.dx = doc.classes.dy = doc.classes.dz = 10;
    doc.display.displayMode = 0;
    IsoMesh tri;
    tri.classIndex = 3;
    const MeshGeometry at(doc);
    // EdgeFrom takes a node and an axis and yields the middle of the edge leaving that node. Node
    // (0, 0, 0) along axis 0 with a cell of 10 gives (5, 0, 0). The file maps each axis to -1..1
    // with y flipped, so that point is written as 0 1 -1.
    tri.edges = {at.EdgeFrom(0, 0, 0, 0), at.EdgeFrom(1, 0, 0, 1), at.EdgeFrom(0, 1, 0, 2)}; // (5,0,0) (10,5,0) (0,10,5)
    tri.indices = {0, 1, 2};
    tri.sides = {3};
    IsoMesh empty;
    empty.classIndex = 4;
    // Mesh n follows layerStates[n]. The third mesh repeats the first, so ignoring its hidden
    // state would write the same Shape twice.
    doc.meshes = {tri, empty, tri};
    ViewState view;
    view.layerStates[0] = LayerTransparent; // exported
    view.layerStates[1] = LayerShown;      // no vertex: nothing
    view.layerStates[2] = LayerHidden;
    const fs::path p = dir / "i.wrl";
    ASSERT_EQ(WriteVrml(p.string(), doc, view), VrmlWritten);
    EXPECT_EQ(Slurp(p), std::string(kHeader) +
                            "scale 1.000 1.000 1.000\nchildren [\n"
                            "Shape {\tappearance Appearance {\tmaterial Material {\ndiffuseColor 0.20 0.60 1.00\n"
                            "}}geometry IndexedFaceSet {creaseAngle\t1.07 coord Coordinate {point [\n"
                            "0.000 1.000 -1.000,\n1.000 0.000 -1.000,\n-1.000 -1.000 0.000,\n0 0 0,\n"
                            "]} coordIndex [\n0,1,2,-1\n]solid FALSE }}\n]}");
}

TEST_F(VrmlTest, AxisWithoutExtentMapsToZeroAndNonNumbersWriteNothing)
{
    CVoxDoc doc = OneClassCube();
    doc.grid.xMin = 0; doc.grid.xMax = 10;
    doc.grid.yMin = 4; doc.grid.yMax = 4; // a flat grid
    doc.grid.zMin = 0; doc.grid.zMax = 10;
    doc.classes.dx = doc.classes.dz = 10;
    // With no y extent, mapping y to -1..1 would divide zero by zero. The expected coordinate is
    // 0.000 for all three vertices.
    doc.classes.dy = 0;
    doc.display.displayMode = 0;
    IsoMesh tri;
    tri.classIndex = 3;
    const MeshGeometry at(doc);
    tri.edges = {at.EdgeFrom(0, 0, 0, 1), at.EdgeFrom(1, 0, 0, 1), at.EdgeFrom(0, 0, 1, 0)}; // (0,4,0) (10,4,0) (5,4,10)
    tri.indices = {0, 1, 2};
    tri.sides = {3};
    doc.meshes = {tri};
    ViewState view;
    view.layerStates[0] = LayerShown;
    const fs::path p = dir / "flat.wrl";
    ASSERT_EQ(WriteVrml(p.string(), doc, view), VrmlWritten);
    const std::string world = Slurp(p);
    EXPECT_NE(world.find("-1.000 0.000 -1.000,\n1.000 0.000 -1.000,\n0.000 0.000 1.000,\n"), std::string::npos);
    EXPECT_EQ(world.find("nan"), std::string::npos);

    // A vertex off the grid (a damaged mesh) cannot be placed: no file, a failure.
    RecordingUi ui;
    // The grid has node indices 0 and 1 on each axis, so j = 2 and k = 2 lie outside it.
    doc.meshes[0].edges[1] = at.EdgeFrom(1, 2, 2, 1);
    const fs::path bad = dir / "bad.wrl";
    EXPECT_EQ(WriteVrml(bad.string(), doc, view), VrmlFailed);
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"flat.wrl"}); // no temporary file left either
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"创建文件失败!"});
}

TEST_F(VrmlTest, NothingIsWrittenForPointsOrWithoutMeshes)
{
    RecordingUi ui;
    CVoxDoc doc = OneClassCube();
    ViewState view;
    const fs::path p = dir / "n.wrl";
    doc.display.displayMode = 0; // no meshes
    EXPECT_EQ(WriteVrml(p.string(), doc, view), VrmlNothing);
    doc.display.displayMode = 1;
    // Points take precedence over the voxel mode set just above.
    view.shown = Shown::Points;
    EXPECT_EQ(WriteVrml(p.string(), doc, view), VrmlNothing);
    EXPECT_FALSE(fs::exists(p));
    view.shown = Shown::Grid;
    EXPECT_EQ(WriteVrml((dir / "no/such/dir.wrl").string(), doc, view), VrmlFailed);
    // One message for three calls: VrmlNothing is silent, and only the missing folder is reported.
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"创建文件失败!"});
    EXPECT_TRUE(ui.progressRec.captions().empty());
}
