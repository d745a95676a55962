// Scene objects: the Surfer GRID reader (6 and 7, blanks, damaged files), the
// overlay, 3D solids, well logs, the table of kinds, the document's copies
// of its objects, placement in the scene, the terrain and the object
// dialog's actions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "core/base/binio.h"
#include "core/base/recording.h"
#include "core/base/ui.h"
#include "core/dialogs/objectadjust.h"
#include "core/formats/gridfile.h"
#include "core/formats/surfergrid.h"
#include "core/objects/fieldobjects.h"
#include "core/objects/objectkinds.h"
#include "core/objects/objectlist.h"
#include "core/scene/meshexport.h"
#include "tests/support/tempdir.h"

using namespace vox;

namespace {

// Describes a Surfer 7 file for Surfer7() to write; the defaults make a valid grid of 3 by 2
// nodes. Nothing ties values to cols * rows, which lets a header claim more nodes than the file
// holds.
struct Grid7 {
    int cols = 3, rows = 2;
    double x0 = 0, y0 = 10, dx = 1, dy = 5, zlo = 1, zhi = 6, blank = 1.70141e38;
    std::vector<double> values{1, 2, 3, 4, 5, 6};
    bool extraSection = false;
};

// Writes the sections in order, each as tag, length and body. The file header takes 12 bytes, the
// GRID tag and length 8 and the GRID body 72, so without the extra section the DATA tag stands at
// byte 92 and the values start at byte 100. Tests that damage or cut the bytes rely on these
// offsets.
std::vector<std::uint8_t> Surfer7(const Grid7& g)
{
    BinWriter w;
    w.bytes("DSRB", 4);
    w.i32(4);
    w.i32(2);
    if (g.extraSection) { // a section this reader does not know, before the grid
        w.bytes("XTRA", 4);
        w.i32(6);
        w.bytes("abcdef", 6);
    }
    w.bytes("GRID", 4);
    // Two 4-byte counts and eight doubles: 2 * 4 + 8 * 8 = 72. Rows go before columns.
    w.i32(72);
    w.i32(g.rows);
    w.i32(g.cols);
    for (double d : {g.x0, g.y0, g.dx, g.dy, g.zlo, g.zhi, 0.0, g.blank})
        w.f64(d);
    w.bytes("DATA", 4);
    w.i32(int(g.values.size() * 8));
    for (double v : g.values)
        w.f64(v);
    return w.data();
}

// Surfer 6 has no sections: a tag, two 16-bit counts and six doubles make a header of 56 bytes,
// with 4-byte floats right behind it. The file holds no node spacing, so the reader has to derive
// it from limits and counts.
std::vector<std::uint8_t> Surfer6(int nx, int ny, double xlo, double xhi, double ylo, double yhi, double zlo,
                                  double zhi, const std::vector<float>& v)
{
    BinWriter w;
    w.bytes("DSBB", 4);
    w.i16(std::int16_t(nx));
    w.i16(std::int16_t(ny));
    for (double d : {xlo, xhi, ylo, yhi, zlo, zhi})
        w.f64(d);
    for (float f : v)
        w.f32(f);
    return w.data();
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> b, std::size_t n)
{
    b.resize(n);
    return b;
}

} // namespace

TEST(SurferGrid, Surfer6IsNodeRegistered)
{
    test::TempDir dir;
    const float blank = 1.70141e38f;
    const auto file = dir.write("s6.grd", Surfer6(3, 2, 0, 3, 10, 20, 1, 5, {1, 2, 3, blank, NAN, 5}));
    SceneObject o;
    ASSERT_EQ(ReadSurferGrid(o, file), 6);
    EXPECT_EQ(o.type, kObjectSurface);
    EXPECT_EQ(o.nCol, 3);
    EXPECT_EQ(o.nRow, 2);
    EXPECT_DOUBLE_EQ(o.dx, 1.5); // (xhi - xlo)/(nx - 1)
    EXPECT_DOUBLE_EQ(o.dy, 10.0);
    EXPECT_DOUBLE_EQ(o.xMax, 3.0);
    EXPECT_DOUBLE_EQ(o.nodeValues[2], 3.0);
    EXPECT_TRUE(SceneObject::IsBlankValue(o.nodeValues[3]));
    EXPECT_TRUE(SceneObject::IsBlankValue(o.nodeValues[4])); // NaN is blank too
    EXPECT_DOUBLE_EQ(o.colorScale.rangeMin, 1.0);
    EXPECT_DOUBLE_EQ(o.colorScale.rangeMax, 5.0);
}

TEST(SurferGrid, Surfer7SectionsBlanksAndRange)
{
    test::TempDir dir;
    Grid7 g;
    g.blank = -99999;
    // Three nodes are blank in three ways: -99999 equals the file's own marker, 1e11 lies above
    // the limit of 1e10, and NaN is no number. The rest, 1, 3 and 4, give the range 1 to 4.
    g.values = {1, -99999, 3, 4, 1e11, std::numeric_limits<double>::quiet_NaN()};
    g.zlo = 1e38, g.zhi = 1e38; // unusable: the nodes' range
    g.extraSection = true;
    SurferGrid s;
    // The unknown section comes before GRID, so the reader has to skip it by its length, here 6
    // bytes, to reach the grid.
    ASSERT_EQ(ReadSurferGridFile(dir.write("s7.grd", Surfer7(g)), s), SurferError::None);
    EXPECT_EQ(s.version, 7);
    EXPECT_DOUBLE_EQ(s.xMax, 2.0); // xLL + (nCol - 1)*xSize
    EXPECT_DOUBLE_EQ(s.yMax, 15.0);
    EXPECT_EQ(s.blankCount, 3);
    EXPECT_DOUBLE_EQ(s.zMin, 1.0);
    EXPECT_DOUBLE_EQ(s.zMax, 4.0);
    EXPECT_EQ(s.values[1], kSurferBlank);

    // An exact 1e10 is a value.
    g = Grid7{};
    g.values[0] = 1e10;
    // s still holds the first result with its three blanks, so a count of 0 also shows that a read
    // starts afresh.
    ASSERT_EQ(ReadSurferGridFile(dir.write("edge.grd", Surfer7(g)), s), SurferError::None);
    EXPECT_EQ(s.blankCount, 0);
}

// The codes are -1 for a file that does not open, -2 for an unknown signature, -3 for bad or short
// data, -4 when the DATA section is not found and -5 for bad counts in a Surfer 6 file. After each
// refusal in the table nodeValues is empty, so no half-read grid remains.
TEST(SurferGrid, DamagedFilesAreRefusedWithTheirCodes)
{
    test::TempDir dir;
    Grid7 big;
    big.cols = 100001;
    Grid7 zero;
    zero.rows = 0;
    Grid7 huge;
    // The nodes would need 100000 * 100000 * 8 bytes, 80 GB, against 48 bytes of data, so the
    // length has to be compared before memory is taken for them.
    huge.cols = huge.rows = 100000; // passes the size test, fails on the file's length
    Grid7 flat;
    flat.dx = 0;
    auto noData = Surfer7(Grid7{});
    std::memcpy(noData.data() + 92, "DATX", 4);
    const std::vector<float> six(6, 1.0f);
    // The cuts fall in different places: 40 bytes end inside the GRID section, 130 leave 30 of the
    // 48 data bytes, and 70 leave 14 of the 24 value bytes of a Surfer 6 file. A null message
    // means that the text is not checked for that row.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int code;
        const char* message;
    } cases[] = {
        {"ascii", {'D', 'S', 'A', 'A', ' ', '3'}, -2, "文件格式不正确！请选择一个Surfer GRID网格化文件！\n系统支持Surfer7.0或者Surfer 6.0文件格式！"},
        {"empty", {}, -2, nullptr},
        {"cols", Surfer7(big), -3, "读取Surfer GRID文件数据出现错误！"},
        {"rows", Surfer7(zero), -3, nullptr},
        {"huge", Surfer7(huge), -3, nullptr},
        {"short7", Cut(Surfer7(Grid7{}), 130), -3, nullptr},
        {"header7", Cut(Surfer7(Grid7{}), 40), -3, nullptr},
        {"nodata", noData, -4, nullptr},
        {"flat", Surfer7(flat), -3, nullptr},
        {"count6", Surfer6(0, 2, 0, 1, 0, 1, 0, 1, {}), -5, "读取Surfer GRID文件数据出现错误！"},
        {"negative6", Surfer6(-3, 2, 0, 1, 0, 1, 0, 1, six), -5, nullptr},
        {"short6", Cut(Surfer6(3, 2, 0, 3, 0, 1, 0, 1, six), 70), -3, nullptr},
        {"zero6", Surfer6(3, 2, 0, 0, 0, 1, 0, 1, six), -3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject o;
        EXPECT_EQ(ReadSurferGrid(o, dir.write(c.name, c.bytes)), c.code);
        if (c.message) {
            EXPECT_EQ(o.messageText, c.message);
        }
        EXPECT_TRUE(o.nodeValues.empty());
    }
    SceneObject o;
    EXPECT_EQ(ReadSurferGrid(o, dir.file("missing.grd")), -1);
    EXPECT_EQ(o.messageText, "打开文件失败！请确认您是否有读取该文件得权限！");
}

// A raster read through GDAL becomes a surface and an overlay as a Surfer
// GRID does: node geometry at the pixel centres, rows from the south, the
// colour scale over the values, and the same refusal of another size.
TEST(SurferGrid, RasterSurfaceAndOverlayAsAGrid)
{
    test::TempDir dir;
    // The corner is a pixel edge and the centres lie half a cell further in, so x runs from 100 +
    // 5 = 105 to 125 and y from 205 to 215.
    const std::string head = "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\nNODATA_value -9999\n";
    SceneObject s;
    ASSERT_EQ(ReadSurfaceGrid(s, dir.write("s.asc", head + "4 5 6\n1 -9999 3\n")), 6) << s.messageText;
    EXPECT_EQ(s.type, kObjectSurface);
    EXPECT_EQ(s.nCol, 3);
    EXPECT_EQ(s.nRow, 2);
    EXPECT_DOUBLE_EQ(s.xMin, 105.0);
    EXPECT_DOUBLE_EQ(s.xMax, 125.0);
    EXPECT_DOUBLE_EQ(s.yMin, 205.0);
    EXPECT_DOUBLE_EQ(s.yMax, 215.0);
    EXPECT_DOUBLE_EQ(s.dx, 10.0);
    EXPECT_DOUBLE_EQ(s.dy, 10.0);
    ASSERT_EQ(s.nodeValues.size(), 6u);
    // The text lists the northern row first, so its last line, 1 -9999 3, becomes nodes 0 to 2,
    // and the 6 of the first line ends up at node 5.
    EXPECT_DOUBLE_EQ(s.nodeValues[0], 1.0);
    EXPECT_TRUE(SceneObject::IsBlankValue(s.nodeValues[1]));
    EXPECT_DOUBLE_EQ(s.nodeValues[5], 6.0);
    EXPECT_DOUBLE_EQ(s.colorMin, 1.0);
    EXPECT_DOUBLE_EQ(s.colorMax, 6.0);
    EXPECT_DOUBLE_EQ(s.colorScale.rangeMin, 1.0);

    const std::string bigger = "ncols 3\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\n";
    EXPECT_EQ(LoadOverlayRaster(s, dir.write("o.asc", bigger + "1 1 1\n1 1 1\n1 1 1\n")), -3);
    EXPECT_EQ(s.messageText, "网格不匹配！\n\n当前曲面网格大小：XGRID=3,YGRID=2\n文件曲面网格大小：XGRID=3,YGRID=3\n");
    EXPECT_TRUE(s.overlayValues.empty());
    EXPECT_DOUBLE_EQ(s.colorScale.rangeMin, 1.0);

    EXPECT_EQ(LoadOverlayRaster(s, dir.write("ok.asc", head + "40 50 60\n10 20 30\n")), 6) << s.messageText;
    ASSERT_EQ(s.overlayValues.size(), 6u);
    EXPECT_DOUBLE_EQ(s.overlayValues[0], 10.0);
    EXPECT_DOUBLE_EQ(s.colorMin, 10.0);
    EXPECT_DOUBLE_EQ(s.colorMax, 60.0);
    EXPECT_DOUBLE_EQ(s.colorScale.rangeMin, 10.0);
    EXPECT_DOUBLE_EQ(s.nodeValues[5], 6.0); // the surface itself stays
}

TEST(SurferGrid, OverlayMustMatchAndChangesNothingOnFailure)
{
    test::TempDir dir;
    SceneObject s;
    ASSERT_GT(ReadSurferGrid(s, dir.write("s.grd", Surfer7(Grid7{}))), 0);
    const double lo = s.colorScale.rangeMin;
    Grid7 other;
    other.rows = 3;
    other.values.assign(9, 2.0);
    EXPECT_EQ(LoadOverlayGrid(s, dir.write("o.grd", Surfer7(other))), -3);
    EXPECT_EQ(s.messageText, "网格不匹配！\n\n当前曲面网格大小：XGRID=3,YGRID=2\n文件曲面网格大小：XGRID=3,YGRID=3\n");
    EXPECT_TRUE(s.overlayValues.empty());
    EXPECT_EQ(s.colorScale.rangeMin, lo);

    Grid7 same;
    same.zlo = 10, same.zhi = 20;
    same.values = {10, 12, 14, 16, 18, 20};
    // The result is the node count, 3 * 2 = 6, and not the file version, which is 7 here.
    EXPECT_EQ(LoadOverlayGrid(s, dir.write("ok.grd", Surfer7(same))), 6);
    EXPECT_EQ(s.overlayValues.size(), 6u);
    EXPECT_DOUBLE_EQ(s.colorScale.rangeMin, 10.0);
    EXPECT_DOUBLE_EQ(s.colorScale.rangeMax, 20.0);

    SceneObject well;
    well.type = kObjectWellLog;
    // ok.grd has just loaded as an overlay, so the refusal comes from the object: an overlay needs
    // a surface to lie on.
    EXPECT_EQ(LoadOverlayGrid(well, dir.file("ok.grd")), -1);
    EXPECT_EQ(well.messageText, "当前没有曲面产生！");
}

TEST(Grid3D, ReadsSolidsAndRefusesDamagedFiles)
{
    test::TempDir dir;
    GridHeader h;
    h.nx = h.ny = h.nz = 2;
    h.xMax = h.yMax = h.zMax = 1;
    h.valueMin = 0, h.valueMax = 7;
    // The last value lies above the blank limit of 1e10 and has to come back as a blank, although
    // the header gives 7 as the maximum.
    const float v[8] = {0, 1, 2, 3, 4, 5, 6, 2e10f};
    ASSERT_EQ(WriteGridFile(dir.file("g.grd"), h, v), GridOk);
    SceneObject o;
    ASSERT_EQ(ReadGrid3D(o, dir.file("g.grd")), 8);
    EXPECT_EQ(o.type, kObjectSolid);
    EXPECT_EQ(o.nCol, 2);
    EXPECT_EQ(o.nRow, 2);
    EXPECT_DOUBLE_EQ(o.dx, 1.0);
    EXPECT_TRUE(SceneObject::IsBlankValue(o.nodeValues[7]));

    std::string bytes;
    {
        std::ifstream in(dir.file("g.grd"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string dsbb = bytes;
    std::memcpy(dsbb.data(), "DSBB", 4);
    std::string counts = bytes;
    // The counts stand at bytes 4, 8 and 12. Two million cubed is 8e18, which still fits a signed
    // 64-bit number, but at 4 bytes a value the size is 3.2e19 and does not fit even an unsigned
    // one.
    const std::int32_t big = 2000000;
    for (int k = 0; k < 3; ++k)
        std::memcpy(counts.data() + 4 + 4 * k, &big, 4);
    std::string huge = bytes; // three counts whose product overflows 64 bits
    const std::int32_t most = 0x7fffffff;
    for (int k = 0; k < 3; ++k)
        std::memcpy(huge.data() + 4 + 4 * k, &most, 4);
    std::string zero = bytes;
    std::memset(zero.data() + 4, 0, 4);
    const struct {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {{"dsbb", dsbb, -2}, {"short", bytes.substr(0, 100), -5}, {"header", bytes.substr(0, 30), -5},
                 {"counts", counts, -5}, {"huge counts", huge, -5}, {"zero", zero, -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject bad;
        EXPECT_EQ(ReadGrid3D(bad, dir.write(c.name, c.bytes)), c.code);
    }
    SceneObject bad;
    ReadGrid3D(bad, dir.write("m", dsbb));
    EXPECT_EQ(bad.messageText, "文件格式不正确！该操作只支持3D GRID文件格式！");
}

TEST(WellLog, HeadDataAndBadLines)
{
    test::TempDir dir;
    SceneObject o;
    // Three samples remain: the comments, the blank line and the line of commas are passed over,
    // POS gives the head, and the words before the first sample count as a heading. Comma, tab and
    // bar all separate depth from value.
    ASSERT_EQ(ReadWellLog(o, dir.write("w.dat", "'comment\n\t\n// note\nPOS, 100 200 -50\ndepth value\n"
                                               ",,,\n-10,1.5\n-20\t2.5\n-30|0.5\n")),
              3);
    EXPECT_TRUE(o.hasHead);
    EXPECT_EQ(o.headX, 100);
    EXPECT_EQ(o.headY, 200);
    EXPECT_EQ(o.headZ, -50);
    // Depths go to the Y range and readings to the colour range. The rows run downwards, so the
    // last depth, -30, is the minimum.
    EXPECT_EQ(o.yMin, -30);
    EXPECT_EQ(o.yMax, -10);
    EXPECT_EQ(o.colorMin, 0.5);
    EXPECT_EQ(o.colorMax, 2.5);
    EXPECT_EQ(o.type, kObjectWellLog);

    SceneObject none;
    EXPECT_EQ(ReadWellLog(none, dir.write("n.dat", "0,0\n5,1\n")), 2);
    EXPECT_FALSE(none.hasHead); // a well at 0,0,0 is not "no head": the flag says

    SceneObject bad;
    // Words that pass as a heading before the first sample are an error once a sample has been
    // read, and the whole read fails.
    EXPECT_EQ(ReadWellLog(bad, dir.write("b.dat", "1,2\ndepth value\n3,4\n")), -1);
    EXPECT_EQ(bad.messageText, "第1行遇到异常数据!\ndepth value");
    EXPECT_EQ(ReadWellLog(bad, dir.file("absent.dat")), -1);
    EXPECT_EQ(bad.messageText, "打开测井数据文件出错！");

    SceneObject empty;
    // A file without samples gives 0 and not a negative code, so a caller that needs data has to
    // test for more than zero.
    EXPECT_EQ(ReadWellLog(empty, dir.write("e.dat", "pos 1 2\nheader only\n")), 0);
}

TEST(WellLog, NameIsCutOnACharacterBoundary)
{
    // The limit counts GBK bytes, two for each of these characters, and a cut after an odd byte
    // would leave half a character.
    SceneObject o;
    o.SetWellName("钻孔钻孔钻孔钻孔钻孔钻孔"); // 24 bytes of GBK
    EXPECT_EQ(o.WellName(), "钻孔钻孔钻孔钻孔钻"); // 18 bytes: the 10th character does not fit
    o.SetWellName("ZK-1");
    EXPECT_EQ(o.WellName(), "ZK-1");
}

namespace {

// The extents differ, with y half and z a quarter of the span, so a swapped axis shows in the
// numbers. A span of 0 gives an object without extent.
SceneObject Box(double span, int type = kObjectSolid)
{
    SceneObject o;
    o.type = type;
    o.xMax = span, o.yMax = span / 2, o.zMax = span / 4;
    o.colorMax = 1;
    return o;
}

// Values are indexed i + nx * (j + ny * k), x fastest. They are 1 except in the top layer j = ny -
// 1, which holds i + k, so tests can tell which layer was read. With 3 by 4 by 2 nodes, i = 1 and
// k = 1 give index 1 + 3 * (3 + 4) = 22 and the value 2.
CVoxDoc Volume(int nx, int ny, int nz)
{
    CVoxDoc doc;
    doc.grid.nx = nx, doc.grid.ny = ny, doc.grid.nz = nz;
    doc.grid.xMax = 100, doc.grid.yMin = -50, doc.grid.yMax = 0, doc.grid.zMax = 80;
    doc.grid.valueMin = 0, doc.grid.valueMax = 10;
    doc.grid.values.assign(std::size_t(nx) * ny * nz, 1.0f);
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i)
            doc.grid.values[std::size_t(i) + std::size_t(nx) * (std::size_t(ny - 1) + std::size_t(ny) * k)] = float(i + k);
    return doc;
}

} // namespace

TEST(ObjectKinds, EachKindReadsItsOwnFileAndIsListedAndStoredAsTheProgramDoes)
{
    test::TempDir dir;
    GridHeader h;
    h.nx = h.ny = h.nz = 2;
    h.xMax = h.yMax = h.zMax = 1;
    h.valueMax = 7;
    const float v[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(WriteGridFile(dir.file("solid.grd"), h, v), GridOk);
    const std::string grid = dir.write("s.grd", Surfer7(Grid7{}));
    struct Case {
        std::int32_t type;
        std::string file;
        const char* row;  // what the object dialog lists for it
        bool stored;      // the scene file holds it
        RecordArrays arrays;
    };
    const Case cases[] = {
        {kObjectGridSlice, grid, "直切片", true, RecordArrays::Grid},
        {kObjectSurface, grid, "二维曲面", true, RecordArrays::Grid},
        {kObjectSolid, dir.file("solid.grd"), "3D实体", true, RecordArrays::Solid},
        {kObjectTerrain, grid, "未知数据", true, RecordArrays::Grid}, // beside the list, never in it
        {kObjectWellLog, dir.write("w.dat", "pos 1 2 3\n0,1\n10,2\n"), "测井数据", true, RecordArrays::Well},
        {kObjectTriSurface,
         dir.write("t.ts", "GOCAD TSurf 1\nTFACE\nVRTX 1 0 0 0\nVRTX 2 1 0 0\nVRTX 3 0 1 1\nTRGL 1 2 3\nEND\n"),
         "三角网曲面", false, RecordArrays::Grid},
    };
    // The table and the cases must have the same length, so a new kind fails here until it gets a
    // row.
    ASSERT_EQ(ObjectKinds().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const ObjectKind* kind = FindObjectKind(c.type);
        ASSERT_NE(kind, nullptr);
        ASSERT_NE(kind->read, nullptr);
        SceneObject o;
        EXPECT_GT(kind->read(o, c.file), 0) << o.messageText;
        EXPECT_EQ(o.type, c.type);
        EXPECT_STREQ(ObjectTypeName(c.type), c.row);
        EXPECT_EQ(StoredInScene(c.type), c.stored);
        EXPECT_EQ(RecordArraysOf(c.type), c.arrays);
    }
    // A slice stands upright; a type of no kind is listed as unknown and kept as read.
    SceneObject slice;
    ASSERT_GT(FindObjectKind(kObjectGridSlice)->read(slice, grid), 0);
    EXPECT_EQ(slice.orientation, 2);
    EXPECT_EQ(FindObjectKind(57), nullptr);
    EXPECT_STREQ(ObjectTypeName(57), "未知数据");
    EXPECT_TRUE(StoredInScene(57));
    // A failed read leaves the object as it was.
    SceneObject kept = Box(3, kObjectSurface);
    EXPECT_LT(FindObjectKind(kObjectSolid)->read(kept, grid), 0);
    EXPECT_EQ(kept.type, kObjectSurface);
    EXPECT_FALSE(kept.messageText.empty());
}

TEST(ObjectList, CopiesOfTheDocumentHoldTheirOwnObjects)
{
    CVoxDoc doc;
    const CVoxDoc empty = doc;
    EXPECT_TRUE(empty.objects->empty()); // read before anything was added
    EXPECT_FALSE(empty.terrain);
    doc.objects->push_back(Box(1, kObjectSurface));
    doc.terrain = Box(2, kObjectTerrain);

    // The copy has to be deep: editing or adding objects and changing the terrain in it must not
    // reach doc, although objects is used like a pointer.
    CVoxDoc copy = doc;
    ASSERT_EQ(copy.objects->size(), 1u);
    ASSERT_TRUE(copy.terrain);
    (*copy.objects)[0].alpha = 0.25;
    copy.objects->push_back(Box(3));
    copy.terrain->alpha = 0.5;
    EXPECT_EQ(doc.objects->size(), 1u);
    EXPECT_EQ((*doc.objects)[0].alpha, 1.0);
    EXPECT_EQ(doc.terrain->alpha, 1.0);

    doc = copy; // assigned over: the same objects, its own again
    ASSERT_EQ(doc.objects->size(), 2u);
    EXPECT_EQ(doc.terrain->alpha, 0.5);
    copy.terrain.reset();
    EXPECT_TRUE(doc.terrain.has_value());

    CVoxDoc moved = std::move(doc);
    EXPECT_EQ(moved.objects->size(), 2u);
    EXPECT_EQ((*moved.objects)[0].alpha, 0.25);
    EXPECT_EQ(moved.terrain->alpha, 0.5);
}

TEST(ObjectList, FirstObjectDefinesTheSceneLaterOnesArePlaced)
{
    CVoxDoc doc;
    ViewState view;
    SceneObject surface = Box(200, kObjectSurface);
    surface.zMin = -10, surface.zMax = 30; // heights
    AddObject(doc, view, surface);
    EXPECT_EQ(view.shown, Shown::Objects);
    const SceneObject& first = (*doc.objects)[0];
    EXPECT_FALSE(first.placedInScene);
    EXPECT_EQ(first.scaleX, 1.0);
    EXPECT_EQ(first.translateX, 0.0);
    // Orientation 1: heights along Y, the grid's y along Z.
    EXPECT_EQ(doc.grid.yMin, -10);
    EXPECT_EQ(doc.grid.yMax, 30);
    EXPECT_EQ(doc.grid.zMax, 100);
    EXPECT_EQ(view.placeX, 1.0f);

    AddObject(doc, view, Box(100));
    const SceneObject& second = (*doc.objects)[1];
    EXPECT_TRUE(second.placedInScene);
    EXPECT_EQ(second.translateY, 1.0);
    // One factor comes from the x spans; the z spans alone, 25 and 100, would give 0.25.
    EXPECT_DOUBLE_EQ(second.scaleZ, 0.5); // 100 / 200

    SceneObject well = Box(400, kObjectWellLog);
    // With false the object keeps its own coordinates; its span of 400 against 200 would otherwise
    // give a scale of 2.
    AddObject(doc, view, well, false);
    EXPECT_EQ((*doc.objects)[2].scaleX, 1.0);
    EXPECT_EQ((*doc.objects)[2].translateX, 0.0);

    SceneObject flat = Box(0);
    AddObject(doc, view, flat);
    EXPECT_EQ((*doc.objects)[3].scaleX, 1.0); // a span of zero keeps scale 1
}

TEST(ObjectList, DrawOrderPutsTransparentAndLastAfterOpaque)
{
    CVoxDoc doc;
    for (int i = 0; i < 4; ++i)
        doc.objects->push_back(Box(1));
    (*doc.objects)[0].transparent = true;
    (*doc.objects)[1].transparent = true;
    (*doc.objects)[1].drawnLast = true;
    doc.terrain = Box(1, kObjectTerrain);
    // The opaque objects 2 and 3 keep their list order, then come the transparent 0, the
    // transparent 1 marked as last, and the terrain. Opaque objects have to be drawn first to show
    // through transparent ones.
    const auto order = ObjectDrawOrder(doc);
    const std::vector<const SceneObject*> want = {&(*doc.objects)[2], &(*doc.objects)[3], &(*doc.objects)[0], &(*doc.objects)[1],
                                                  &*doc.terrain};
    EXPECT_EQ(order, want);
}

TEST(Terrain, AcceptedReplacedAndRemovedWithItsRaise)
{
    test::TempDir dir;
    RecordingUi ui;
    CVoxDoc doc = Volume(3, 4, 2);
    // The terrain lies over the x-z plane of the volume, so its columns must match nx = 3 and its
    // rows nz = 2, not ny.
    Grid7 t;
    t.zlo = 5, t.zhi = 20;
    t.values = {5, 10, 20, 1e11, 6, 7};
    const auto good = dir.write("t.grd", Surfer7(t));
    ASSERT_EQ(LayTerrain(doc, good), 0);
    ASSERT_TRUE(doc.terrain);
    // The lower bound rises by the lowest height, -50 + 5 = -45, and the upper by the highest, 0 +
    // 20 = 20.
    EXPECT_EQ(doc.grid.yMin, -45);
    EXPECT_EQ(doc.grid.yMax, 20);
    EXPECT_EQ(doc.terrain->overlayValues[1 + 3 * 1], 2.0); // the top layer under node (1, 1)
    EXPECT_EQ(doc.terrain->type, kObjectTerrain);

    // A second terrain replaces the first: the raise is not doubled.
    ASSERT_EQ(LayTerrain(doc, good), 0);
    EXPECT_EQ(doc.grid.yMax, 20);

    // A refused terrain leaves the current one and its raise.
    Grid7 wrong;
    // Two by three is again six nodes, so the file is valid in itself and fails on the match with
    // the volume.
    wrong.cols = 2, wrong.rows = 3;
    ASSERT_EQ(LayTerrain(doc, dir.write("w.grd", Surfer7(wrong))), -3);
    EXPECT_EQ(ui.messages.back().text, "地形网格文件不匹配当前网格数据!\n\n地形网格大小:NX=2,nZ=3\n绘图网格大小:NX=3,nZ=2");
    EXPECT_TRUE(doc.terrain);
    EXPECT_EQ(doc.grid.yMax, 20);

    doc.objects->push_back(Box(1));
    // Row 1 is one past the single object, the place of the terrain. Removing it also takes back
    // the raise of both bounds.
    EXPECT_TRUE(DeleteObject(doc, 1)); // the terrain row
    EXPECT_FALSE(doc.terrain);
    EXPECT_EQ(doc.grid.yMin, -50);
    EXPECT_EQ(doc.grid.yMax, 0);
    EXPECT_EQ(doc.objects->size(), 1u);
}

TEST(ObjectDialog, StepsMovesTurnsAndOpacity)
{
    CVoxDoc doc = Volume(2, 2, 2);
    doc.objects->push_back(Box(1));
    doc.objects->push_back(Box(1, kObjectWellLog));
    doc.terrain = Box(1, kObjectTerrain);
    // The model works on doc itself, so the effect of its actions is read from the document. Rows
    // follow the object list, and the terrain comes after the last object.
    ObjectAdjustModel m(doc);
    EXPECT_EQ(m.Rows(), (std::vector<std::string>{"3D实体", "测井数据", "3D表面地形"}));
    EXPECT_FALSE(m.Move(0, 1)); // nothing selected

    m.Select(0);
    // Each move adds a tenth, and the sum of ten carries rounding, hence the tolerance.
    for (int i = 0; i < 10; ++i)
        m.Move(0, 1);
    EXPECT_NEAR((*doc.objects)[0].translateX, 1.0, 1e-6);
    m.Select(0);
    // The volume runs from 0 to 100 in x: the centre 50 plus 1.0 times the half width 50 gives
    // 100.
    EXPECT_NEAR(m.fields.position[0], 100.0, 1e-4); // half the box's width to the right: its edge

    m.StepUp();
    m.StepUp();
    EXPECT_EQ(m.moveStep[2], 4.0f);
    EXPECT_EQ(m.rotateStep[1], 4.0);
    m.RotateStep(0, true);
    m.RotateStep(1, true);
    EXPECT_EQ((*doc.objects)[0].rotateX, 4.0);
    EXPECT_EQ((*doc.objects)[0].rotateY, -4.0); // Y turns the other way

    m.fields.slider = 100;
    m.fields.transparent = true;
    // Update carries the fields into the selected object; the slider at 100 becomes an opacity of
    // 0.8.
    m.Update();
    EXPECT_DOUBLE_EQ((*doc.objects)[0].alpha, 0.8);
    EXPECT_TRUE((*doc.objects)[0].transparent);
    m.TransparentClicked();
    EXPECT_TRUE((*doc.objects)[0].drawnLast);

    // Positions are scene coordinates, while translations count half extents from the centre: x
    // gives (0 - 50) / 50 = -1 and y gives (-50 + 25) / 25 = -1.
    m.fields.position = {0, -50, 0};
    m.MoveTo();
    EXPECT_DOUBLE_EQ((*doc.objects)[0].translateX, -1.0);
    EXPECT_DOUBLE_EQ((*doc.objects)[0].translateY, -1.0);

    // "应用" only for a well log.
    m.fields.wellName = "ZK-9";
    m.fields.symbolOn = true;
    EXPECT_FALSE(m.ApplyWell());
    m.Select(1);
    m.fields.wellName = "ZK-9";
    EXPECT_TRUE(m.ApplyWell());
    EXPECT_EQ((*doc.objects)[1].WellName(), "ZK-9");

    m.Select(2); // the terrain
    EXPECT_TRUE(m.SelectedIsTerrain());
    EXPECT_FALSE(m.ApplyWell());
    // Deleting the terrain row leaves the two objects in place and clears the selection, so the
    // next action needs a new Select.
    EXPECT_TRUE(m.Delete());
    EXPECT_EQ(m.selected, -1);
    EXPECT_FALSE(doc.terrain);
    EXPECT_EQ(doc.objects->size(), 2u);
}

TEST(MeshExport, ATriangulatedSurfaceVertexWithoutThePropertyTakesTheObjectsColour)
{
    // Three vertices coloured by a property, the middle one without a value:
    // the triangle stays, that vertex gets the object's own colour, not an
    // end of the scale.
    SceneObject o;
    o.type = kObjectTriSurface;
    // For a triangulated surface nodeValues holds x, y, z triples, triangles holds vertex numbers,
    // and overlayValues one property value for each vertex.
    o.nodeValues = {0, 0, 0, 1, 0, 0, 0, 1, 1};
    o.triangles = {0, 1, 2};
    o.overlayValues = {1.0, std::numeric_limits<double>::infinity(), 3.0};
    o.baseColor = {12, 34, 56};
    o.xMin = 0, o.xMax = 1, o.yMin = 0, o.yMax = 1, o.zMin = 0, o.zMax = 1;
    ASSERT_TRUE(SceneObject::IsBlankValue(o.overlayValues[1]));
    const ExportMesh m = ObjectMesh(o, "t");
    ASSERT_EQ(m.sides.size(), 1u);
    // Each vertex takes three colour bytes, so entries 3 to 5 belong to vertex 1, the one without
    // a value.
    ASSERT_EQ(m.vertexRgb.size(), 9u);
    EXPECT_EQ(m.vertexRgb[3], 12);
    EXPECT_EQ(m.vertexRgb[4], 34);
    EXPECT_EQ(m.vertexRgb[5], 56);
}
