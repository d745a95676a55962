/*
 * Writes four sample files for a made-up block of ground: a GeoTIFF horizon, a LAS log, a GOCAD
 * fault surface and a deviation survey. Only the log samples the shared demo model; the others
 * come from formulas and constants kept here. WriteFieldDemoData runs the writers in table order
 * and stops at the first one that reports failure. Three writers print into an AtomicFile and pass
 * on the result of its commit, while the horizon goes through the GeoTIFF writer.
 */
#include "core/demo/demofield.h"

#include <cmath>

#include "core/base/atomicfile.h"
#include "core/base/ui.h"
#include "core/demo/demodata.h"
#include "core/formats/gdalraster.h"

namespace vox {

namespace {

// The height of the horizon: a bed top dipping to the south-west with a gentle fold.
double HorizonHeight(double x, double z)
{
    // At the origin the sine is 0, so the height is exactly -135. The product of sine and cosine
    // stays within -1..1, so the fold moves the plane by at most 15 m up or down.
    return -135.0 - 0.1 * x - 0.06 * z + 15.0 * std::sin(x / 95.0) * std::cos(z / 130.0);
}

bool WriteHorizon(const std::string& path)
{
    SurferGrid g;
    g.nCol = 60, g.nRow = 50;
    // The limits are the positions of the outermost nodes: 60 columns 10 m apart span 59 * 10 =
    // 590, and 50 rows span 490. They must change together with the node counts and the step in
    // the loop.
    g.xMin = 0, g.xMax = 590, g.yMin = 0, g.yMax = 490; // the map's y is the volume's z (north)
    g.values.resize(std::size_t(g.nCol) * std::size_t(g.nRow));
    for (int j = 0; j < g.nRow; ++j)
        for (int i = 0; i < g.nCol; ++i) {
            const double x = i * 10.0, z = j * 10.0;
            // No pick in the north-east corner (the valley's edge): nodata there.
            const bool picked = !(x > 540 && z > 440);
            // Columns run fastest, so node i = 3, j = 2 lands at 3 + 60 * 2 = 123. The blank
            // corner is i 55..59 by j 45..49, which makes 25 nodes.
            g.values[std::size_t(i) + std::size_t(g.nCol) * std::size_t(j)] = picked ? HorizonHeight(x, z) : kSurferBlank;
        }
    return WriteGeoTiff(path, g).ok();
}

bool WriteLas(const std::string& path)
{
    // The well is vertical, so this one position serves both the header's coordinates and the
    // samples taken below.
    const double wx = 300.0, wz = 250.0; // in the middle of the block
    AtomicFile f(path);
    f.printf("~Version Information\n");
    f.printf(" VERS.                 2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0\n");
    f.printf(" WRAP.                  NO : ONE LINE PER DEPTH STEP\n");
    f.printf("~Well Information\n");
    f.printf(" STRT.M              0.000 : START DEPTH\n");
    f.printf(" STOP.M            380.000 : STOP DEPTH\n");
    f.printf(" STEP.M              5.000 : STEP\n");
    f.printf(" NULL.            -999.25 : NULL VALUE\n");
    f.printf(" WELL.              ZK-2 : WELL\n");
    f.printf(" X   .M           %.1f : X COORDINATE (EAST)\n", wx);
    f.printf(" Y   .M           %.1f : Y COORDINATE (NORTH)\n", wz);
    f.printf(" EKB .M              0.000 : ELEVATION OF THE DEPTH DATUM\n");
    f.printf("~Curve Information\n");
    f.printf(" DEPT.M                    : MEASURED DEPTH\n");
    f.printf(" RHOB.G/C3                 : BULK DENSITY\n");
    f.printf(" GR  .GAPI                 : GAMMA RAY\n");
    f.printf("~Parameter Information\n");
    f.printf(" BHT .DEGC            35.5 : BOTTOM HOLE TEMPERATURE\n");
    f.printf("~A  DEPT     RHOB      GR\n");
    // 77 rows, 76 * 5 = 380: the loop has to agree with the STRT, STOP and STEP values printed in
    // the header.
    for (int k = 0; k <= 76; ++k) {
        const double md = k * 5.0;
        // Depth counts downwards and the model's y upwards, hence the minus sign. The test below
        // is negated so that both the model's 1e11 above ground and a NaN count as no value; the
        // failed stretch covers the four rows at 200, 205, 210 and 215 m.
        const double v = DemoModelValue(wx, -md, wz);
        // The first metres lie in the valley's air, and the tool failed between 200 and 215 m.
        const bool none = !(v < 1e10) || (md >= 200 && md <= 215);
        // Both curves go blank together, with the number the header declares as NULL. Otherwise
        // the gamma ray falls as density rises: a density of 2.5 gives 150 - 100 = 50, plus a
        // ripple of at most 5.
        if (none)
            f.printf("%8.3f %9.2f %9.2f\n", md, -999.25, -999.25);
        else
            f.printf("%8.3f %9.4f %9.2f\n", md, v, 150.0 - 40.0 * v + 5.0 * std::sin(md / 7.0));
    }
    return f.commit();
}

bool WriteFault(const std::string& path)
{
    // The fault plane x = 330 - 0.25 z - 0.45 y over the block, in two parts:
    // above and below 200 m.
    AtomicFile f(path);
    f.printf("GOCAD TSurf 1\nHEADER {\nname:demo_fault\n*solid*color:0.9 0.15 0.1 1\n}\n");
    f.printf("GOCAD_ORIGINAL_COORDINATE_SYSTEM\nNAME Default\nAXIS_NAME \"X\" \"Y\" \"Z\"\n");
    f.printf("AXIS_UNIT \"m\" \"m\" \"m\"\nZPOSITIVE Elevation\nEND_ORIGINAL_COORDINATE_SYSTEM\n");
    f.printf("PROPERTIES throw\nNO_DATA_VALUES -99999\n");
    // Each part is a mesh of 8 by 5 vertices, 70 m apart along z and 47.5 m apart in height.
    const int nz = 8, ny = 5;
    // Vertex numbers run on through both parts, so the second part starts at 41 and its triangles
    // count from there.
    int id = 1;
    for (int part = 0; part < 2; ++part) {
        f.printf("TFACE\n");
        const int first = id;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nz; ++i) {
                const double z = i * 490.0 / (nz - 1);
                // The first part spans 0 to -190 and the second -200 to -390, so the two do not
                // touch and share no vertices.
                const double y = -(part * 200.0 + j * 190.0 / (ny - 1));
                const double x = 330.0 - 0.25 * z - 0.45 * y;
                // The file's third coordinate is elevation, so the model's y is written last. The
                // throw falls from 60 at z = 0 to 35.5 at z = 490.
                f.printf("PVRTX %d %.3f %.3f %.3f %.1f\n", id++, x, z, y, 60.0 - 0.05 * z);
            }
        for (int j = 0; j + 1 < ny; ++j)
            for (int i = 0; i + 1 < nz; ++i) {
                // The corners of a mesh cell in order around it; the first cell gives 1, 2, 10, 9.
                // It is split along the diagonal a-c, and both triangles go round the same way, so
                // their normals agree.
                const int a = first + i + nz * j, b = a + 1, c = a + nz + 1, d = a + nz;
                f.printf("TRGL %d %d %d\nTRGL %d %d %d\n", a, b, c, c, d, a);
            }
    }
    f.printf("END\n");
    return f.commit();
}

bool WriteWellPath(const std::string& path)
{
    AtomicFile f(path);
    f.printf("# deviation survey of the demo well ZK-3\n");
    f.printf("pos,%.1f,%.1f,%.1f\n", 450.0, 60.0, 0.0);
    f.printf("MD,INC,AZI\n");
    for (int k = 0; k <= 20; ++k) {
        const double md = k * 20.0;
        // Vertical down to 60 m, then 0.15 degrees more per metre until the limit: 39 degrees at
        // 320 m, and 40 from the station at 340 m onwards.
        const double inc = std::min(40.0, std::max(0.0, (md - 60.0) * 0.15));
        f.printf("%.1f,%.2f,%.1f\n", md, inc, 300.0);
    }
    return f.commit();
}

} // namespace

int WriteFieldDemoData(const std::string& dir)
{
    const std::string d = dir + "/";
    // A new file needs only a writer of this signature and an entry here. Files written before a
    // failing one stay in the directory.
    const struct { const char* name; bool (*write)(const std::string&); } files[] = {
        {"horizon.tif", WriteHorizon}, {"well.las", WriteLas}, {"fault.ts", WriteFault}, {"wellpath.dev", WriteWellPath}};
    for (const auto& f : files)
        if (!f.write(d + f.name)) {
            Ui::message("写入文件出错！" + d + f.name);
            return -1;
        }
    return 0;
}

} // namespace vox
