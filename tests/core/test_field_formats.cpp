// The field's formats in the registry: each told by its content whatever
// its name, and written by its extension; the minimum-curvature path on
// wells whose geometry is known exactly; a refused object file leaves the
// object as it was.
#include <gtest/gtest.h>

#include <cmath>

#include "core/formats/registry.h"
#include "core/formats/wellpath.h"
#include "core/objects/fieldobjects.h"
#include "tests/support/tempdir.h"

using namespace vox;

TEST(FieldFormats, ToldByContentWhateverTheName)
{
    test::TempDir dir;
    const struct {
        const char* bytes;
        std::size_t size;
        const char* id;
    } cases[] = {
        {"II*\0\x08\0\0\0", 8, "geotiff"},
        {"MM\0*\0\0\0\x08", 8, "geotiff"},
        {"ncols 4\nnrows 3\nxllcorner 0\n", 0, "esri-ascii"},
        {"  NCOLS 4\n", 0, "esri-ascii"},
        {"DSAA\n4 3\n", 0, "surfer-ascii"},
        {"! comment\n! more\n@grid, GRID, 4\n", 0, "zmap"},
        {"~VERSION INFORMATION\n VERS. 2.0 :\n", 0, "las"},
        {"# made by a logger\n\n~Version\n", 0, "las"},
        {"GOCAD TSurf 1\nHEADER {\n", 0, "tsurf"},
        {"GOCAD Well 1\n", 0, "gocad-well"},
        {"pos,1,2,3\nMD,INC,AZI\n0,0,0\n", 0, "survey"},
        {"depth inclination azimuth\n", 0, "survey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string path = dir.write("file.bin", std::string_view(c.bytes, c.size ? c.size : std::strlen(c.bytes)));
        const FormatEntry* e = IdentifyFile(path);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->id, c.id);
    }
    // Plain text and a point table are none of them.
    for (const char* text : {"1 2 3 4\n5 6 7 8\n", "depth,value\n-1,2\n", "MM is not a tiff"}) {
        const FormatEntry* e = IdentifyFile(dir.write("t.dat", text));
        EXPECT_TRUE(e == nullptr || std::string(e->id) == "points") << text;
    }
    for (const char* name : {"a.ply", "a.obj", "a.stl"})
        EXPECT_NE(FormatForWriting(name, Holds::Mesh), nullptr) << name;
    const std::string filter = SurfaceFilter();
    for (const char* part : {"Surfer网格化文件(*.grd)|*.grd|", "GeoTIFF栅格文件(*.tif;*.tiff)|*.tif;*.tiff|",
                             "ESRI ASCII栅格文件(*.asc)|*.asc|", "GOCAD TSurf曲面文件(*.ts)|*.ts|"})
        EXPECT_NE(filter.find(part), std::string::npos) << part;
    EXPECT_EQ(SurfaceGridFilter().find("*.ts"), std::string::npos);
    EXPECT_NE(WellFilter().find("LAS测井数据文件(*.las)|*.las|"), std::string::npos);
}

TEST(FieldFormats, MinimumCurvatureOnKnownPaths)
{
    const double deg = 3.14159265358979323846 / 180;
    // A straight hole at 30 degrees towards the north-east.
    {
        const auto s = MinimumCurvature({0, 500, 1000}, {30, 30, 30}, {45, 45, 45}, 10, 20, 100);
        ASSERT_EQ(s.size(), 12u); // the first station is the head itself
        EXPECT_EQ((std::vector<double>(s.begin(), s.begin() + 4)), (std::vector<double>{0, 10, 20, 100}));
        const double straight = 1000 * std::sin(30 * deg) / std::sqrt(2.0);
        EXPECT_DOUBLE_EQ(s[8], 1000);
        EXPECT_NEAR(s[9] - 10, straight, 1e-9);
        EXPECT_NEAR(s[10] - 20, straight, 1e-9);
        EXPECT_NEAR(100 - s[11], 1000 * std::cos(30 * deg), 1e-9);
        EXPECT_NEAR(s[5] - 10, straight / 2, 1e-9);
    }
    // A survey starting below the head: a vertical stretch down to its first station.
    {
        const auto s = MinimumCurvature({50, 60}, {0, 0}, {0, 0}, 0, 0, 0);
        EXPECT_EQ(s, (std::vector<double>{0, 0, 0, 0, 50, 0, 0, -50, 60, 0, 0, -60}));
    }
    // A vertical survey: straight down under the head.
    {
        const auto s = MinimumCurvature({0, 100, 250}, {0, 0, 0}, {0, 90, 180}, 5, 6, 7);
        ASSERT_EQ(s.size(), 12u);
        EXPECT_EQ((std::vector<double>(s.end() - 4, s.end())), (std::vector<double>{250, 5, 6, 7 - 250}));
    }
    // A quarter circle of radius R turning from north to east while horizontal.
    {
        const double r = 700, arc = r * 3.14159265358979323846 / 2;
        std::vector<double> md{0, 100}, inc{0, 90}, azi{0, 0};
        for (int k = 1; k <= 9; ++k)
            md.push_back(100 + arc * k / 9), inc.push_back(90), azi.push_back(90.0 * k / 9);
        const auto s = MinimumCurvature(md, inc, azi, 0, 0, 0);
        const double* a = &s[s.size() - 8];
        const double* b = &s[s.size() - 4];
        // The last arc of 10 degrees: east r (cos 80 - cos 90), north r (sin 90 - sin 80).
        EXPECT_NEAR(b[1] - a[1], r * (std::cos(80 * deg) - std::cos(90 * deg)), 1e-6);
        EXPECT_NEAR(b[2] - a[2], r * (std::sin(90 * deg) - std::sin(80 * deg)), 1e-6);
        EXPECT_NEAR(b[3], a[3], 1e-9); // horizontal: no change in height
    }
}

TEST(FieldFormats, RefusedFilesLeaveTheObjectAsItWas)
{
    test::TempDir dir;
    const std::string las = dir.write("bad.las", "~V\n VERS. 2.0 :\n~W\n NULL. -999.25 :\n~C\n DEPT.M :\n GR.API :\n~A\n"
                                                 "1 2\n3\n");
    const std::string ts = dir.write("bad.ts", "GOCAD TSurf 1\nTFACE\nVRTX 1 0 0 0\nTRGL 1 2 3\nEND\n");
    const std::string tif = dir.write("bad.tif", std::string("II*\0\x08\0\0\0garbage", 15));
    SceneObject o;
    o.SetWellName("kept");
    o.nodeValues = {1, 2, 3};
    o.type = kObjectWellLog;
    const SceneObject before = o;
    const struct {
        const char* what;
        int (*read)(SceneObject&, const std::string&);
        std::string path;
    } cases[] = {
        {"LAS", [](SceneObject& x, const std::string& p) { return ReadWellFile(x, p); }, las},
        {"TSurf", [](SceneObject& x, const std::string& p) { return ReadTriSurface(x, p); }, ts},
        {"raster", [](SceneObject& x, const std::string& p) { return ReadSurfaceGrid(x, p); }, tif},
        {"overlay", [](SceneObject& x, const std::string& p) { return LoadOverlayRaster(x, p); }, tif},
        {"missing", [](SceneObject& x, const std::string& p) { return ReadAnySurface(x, p); }, dir.file("none.tif")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject x = before;
        EXPECT_LT(c.read(x, c.path), 0);
        EXPECT_FALSE(x.messageText.empty());
        EXPECT_EQ(x.WellName(), "kept");
        EXPECT_EQ(x.nodeValues, before.nodeValues);
        EXPECT_EQ(x.type, before.type);
    }
}
