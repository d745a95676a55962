#include "core/demo/demodata.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "core/base/atomicfile.h"
#include "core/base/binio.h"
#include "core/base/parallel.h"
#include "core/base/ui.h"
#include "core/store/zarrstore.h"

namespace vox {

namespace {

constexpr int kNx = 60, kNy = 40, kNz = 50;
constexpr double kXMin = 0, kXMax = 590, kYMin = -390, kYMax = 0, kZMin = 0, kZMax = 490;

// Fault plane: strikes roughly north, dips east. Points east of it (the
// hanging wall) have dropped by kThrow metres.
constexpr double kThrow = 60.0;
bool HangingWall(double x, double y, double z)
{
    const double trace = 330.0 - 0.25 * z; // x of the fault at the surface
    return x - trace > -0.45 * y;           // the plane leans east with depth
}

// Bed boundaries: depth below the datum of the top of each bed, dipping
// towards the south-west with a gentle fold.
double BedShift(double x, double z) { return 0.22 * x + 0.12 * z + 18.0 * std::sin(x / 95.0) * std::cos(z / 130.0); }

constexpr double kBedTops[] = {0, 55, 120, 175, 245, 330};       // depth of each bed top at the origin
constexpr double kBedValues[] = {1.15, 1.55, 2.05, 1.35, 1.8, 2.3}; // a physical property per bed

} // namespace

double DemoGroundHeight(double x, double z)
{
    // A shallow valley cut into the north-east corner.
    const double d = std::hypot(x - 590.0, z - 490.0);
    return d < 120.0 ? -22.0 * (1.0 - d / 120.0) : 0.0;
}

double DemoModelValue(double x, double y, double z)
{
    if (y > DemoGroundHeight(x, z) + 1e-9)
        return 1.0e11;
    // Ore body: an ellipsoid in the footwall's third bed.
    const double ex = (x - 190.0) / 70.0, ey = (y + 215.0) / 38.0, ez = (z - 270.0) / 95.0;
    const double r2 = ex * ex + ey * ey + ez * ez;
    if (r2 < 1.0)
        return 2.9 + 0.6 * (1.0 - r2);

    double yy = y;
    if (HangingWall(x, y, z))
        yy += kThrow; // the beds here lie deeper: look them up higher in the unfaulted column
    const double depth = -yy - BedShift(x, z) + 40.0;
    int bed = 0;
    for (int b = 0; b < 6; ++b)
        if (depth >= kBedTops[b])
            bed = b;
    // A slight gradient within each bed and a smooth halo around the ore.
    double v = kBedValues[bed] + 0.0008 * (depth - kBedTops[bed]);
    v += 0.35 * std::exp(-(r2 - 1.0) * 1.5);
    return v;
}

GridHeader DemoGridHeader()
{
    GridHeader h;
    h.nx = kNx;
    h.ny = kNy;
    h.nz = kNz;
    h.xMin = kXMin;
    h.xMax = kXMax;
    h.yMin = kYMin;
    h.yMax = kYMax;
    h.zMin = kZMin;
    h.zMax = kZMax;
    return h;
}

namespace {

bool WriteDemoGrid(const std::string& path)
{
    GridHeader h = DemoGridHeader();
    std::vector<float> v(std::size_t(h.nx) * h.ny * h.nz);
    double lo = 1e300, hi = -1e300;
    for (int k = 0; k < h.nz; ++k)
        for (int j = 0; j < h.ny; ++j)
            for (int i = 0; i < h.nx; ++i) {
                const double x = h.xMin + i * (h.xMax - h.xMin) / (h.nx - 1);
                const double y = h.yMin + j * (h.yMax - h.yMin) / (h.ny - 1);
                const double z = h.zMin + k * (h.zMax - h.zMin) / (h.nz - 1);
                const double val = DemoModelValue(x, y, z);
                v[i + std::size_t(h.nx) * (j + std::size_t(h.ny) * k)] = float(val);
                if (!IsNoValue(val)) {
                    lo = std::min(lo, val);
                    hi = std::max(hi, val);
                }
            }
    // Round the colouring range outwards to one decimal.
    h.valueMin = std::floor(lo * 10.0) / 10.0;
    h.valueMax = std::ceil(hi * 10.0) / 10.0;
    return WriteGridFile(path, h, v.data()) == GridOk;
}

// The smooth field at (x, y, z) in 0..1 on each axis, rounded to a whole
// multiple of step when step > 0.
float SmoothValue(double x, double y, double z, double step)
{
    double val = 3.0 * (1.0 - y) + 0.6 * std::sin(6.3 * x + 1.0) * std::cos(4.1 * z) +
                 0.4 * std::sin(5.2 * z - 2.3 * y) + 0.25 * std::cos(9.0 * (x + z));
    if (step > 0)
        val = std::round(val / step) * step;
    return float(val);
}

// A smooth field over the demo box for n nodes a side: values rising with
// depth, bent by long waves, so that every class of a spread scale forms a few
// curved layers. Written plane by plane: the whole volume is never in memory.
// The value range goes into the header once the last plane is written.
// Beyond 2^31 nodes the file is one that only the streaming conversion into a
// store takes (the readers that hold a volume in memory refuse it). step > 0
// rounds every value to a whole multiple of step, as a survey recorded in
// 16-bit samples holds it (a power of two leaves the low mantissa bits zero,
// so that the store's chunks compress).
bool WriteSmoothGrid(const std::string& path, int n, double step)
{
    GridHeader h = DemoGridHeader();
    h.nx = h.ny = h.nz = n;
    if (n < 2 || n > kMaxSmoothDemoSize || !(step >= 0) || !std::isfinite(step))
        return false;
    AtomicFile f(path);
    const auto header = [&](double lo, double hi) {
        GridHeader withRange = h;
        withRange.valueMin = lo;
        withRange.valueMax = hi;
        const std::vector<std::uint8_t> head = EncodeGridHeader(withRange);
        return f.write(head.data(), head.size());
    };
    if (!f.ok() || !header(0, 0))
        return false;
    const std::size_t plane = std::size_t(n) * std::size_t(n);
    std::vector<float> v(plane);
    double lo = 1e300, hi = -1e300;
    const double spacing = 1.0 / (n - 1);
    for (int k = 0; k < n; ++k) {
        const double z = k * spacing;
        std::vector<std::pair<float, float>> range(static_cast<std::size_t>(n));
        ParallelFor(std::size_t(n), [&](std::size_t j, std::size_t) {
            const double y = double(j) * spacing;
            float rlo = 1e30f, rhi = -1e30f;
            for (int i = 0; i < n; ++i) {
                const double x = i * spacing;
                const float fv = SmoothValue(x, y, z, step);
                v[std::size_t(i) + std::size_t(n) * j] = fv;
                rlo = std::min(rlo, fv);
                rhi = std::max(rhi, fv);
            }
            range[j] = {rlo, rhi};
        });
        for (const auto& r : range) {
            lo = std::min(lo, double(r.first));
            hi = std::max(hi, double(r.second));
        }
        if (!f.write(v.data(), plane * sizeof(float)))
            return false;
    }
    if (std::fseek(f.handle(), 0, SEEK_SET) != 0 || !header(lo, hi))
        return false;
    return f.commit();
}

// The same field written straight into a chunked store, band by band within
// the memory budget (its value range is the recorded min and max).
bool WriteSmoothStore(const std::string& path, int n, double step)
{
    GridHeader h = DemoGridHeader();
    h.nx = h.ny = h.nz = n;
    if (n < 2 || n > kMaxSmoothDemoSize || !(step >= 0) || !std::isfinite(step))
        return false;
    const double spacing = 1.0 / (n - 1);
    // The classes' range: the bounds of the field's terms.
    h.valueMin = -1.25;
    h.valueMax = 4.25;
    const auto rows = [&](int z0, int z1, int y0, int y1, float* out) {
        const std::size_t width = std::size_t(n);
        ParallelFor(std::size_t(z1 - z0) * std::size_t(y1 - y0), [&](std::size_t item, std::size_t) {
            const int k = z0 + int(item / std::size_t(y1 - y0)), j = y0 + int(item % std::size_t(y1 - y0));
            float* row = out + item * width;
            for (int i = 0; i < n; ++i)
                row[i] = SmoothValue(i * spacing, j * spacing, k * spacing, step);
        });
        return Result::Ok();
    };
    return WriteZarrStore(path, h, rows, ZarrWriteOptions{}).ok();
}

bool WritePoints(const std::string& path)
{
    // Samples from boreholes: 48 vertical holes on a 20 m station grid, one
    // sample every 10 m down each hole; a header line and x, y, z, value columns.
    std::mt19937 rng(20261215u);
    std::uniform_int_distribution<int> ux(0, 29), uz(0, 24);
    AtomicFile f(path);
    f.printf("x y z value\n");
    std::vector<std::pair<int, int>> holes;
    while (holes.size() < 48) {
        const std::pair<int, int> h{ux(rng), uz(rng)};
        if (std::find(holes.begin(), holes.end(), h) == holes.end())
            holes.push_back(h);
    }
    for (const auto& [hx, hz] : holes) {
        const double x = 5.0 + 20.0 * hx, z = 5.0 + 20.0 * hz;
        for (double y = -5.0; y >= -385.0; y -= 10.0) {
            const double val = DemoModelValue(x, y, z);
            if (!IsNoValue(val))
                f.printf("%.2f %.2f %.2f %.4f\n", x, y, z, val);
        }
    }
    return f.commit();
}

bool WriteTerrain(const std::string& path)
{
    // A surface grid of the ground height over the block, 6.0-style binary.
    constexpr int cols = 60, rows = 50;
    BinWriter w;
    w.bytes("DSBB", 4);
    w.i16(cols);
    w.i16(rows);
    std::vector<float> z(cols * rows);
    double lo = 1e300, hi = -1e300;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double x = kXMin + c * (kXMax - kXMin) / (cols - 1);
            const double zz = kZMin + r * (kZMax - kZMin) / (rows - 1);
            const double h = 30.0 + 25.0 * std::sin(x / 140.0) * std::cos(zz / 110.0) + DemoGroundHeight(x, zz);
            z[r * cols + c] = float(h);
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    for (double d : {kXMin, kXMax, kZMin, kZMax, lo, hi})
        w.f64(d);
    for (float f : z)
        w.f32(f);
    AtomicFile f(path);
    f.write(w.data().data(), w.data().size());
    return f.commit();
}

bool WriteWell(const std::string& path)
{
    // Drilled at the block's south-west corner, where it stands at the edge
    // of the volume in the picture.
    AtomicFile f(path);
    const double wx = 10.0, wz = 480.0;
    f.printf("'demo well ZK-1\n");
    f.printf("pos,%.1f,%.1f,%.1f\n", wx, wz, 0.0);
    f.printf("depth,value\n");
    for (double y = 0.0; y >= -380.0; y -= 10.0) {
        double v = DemoModelValue(wx, y, wz);
        if (IsNoValue(v))
            continue;
        f.printf("%.1f,%.4f\n", y, v);
    }
    return f.commit();
}

// A Surfer 7 binary grid: header, GRID and DATA sections. zLow/zHigh: the
// height range the header declares (the values' own range when not given);
// a surface is placed in the scene by that range.
bool WriteSurfer7(const std::string& path, int cols, int rows, double x0, double y0, double dx, double dy,
                  const std::vector<double>& z, double zLow = 1.0, double zHigh = 0.0)
{
    double lo = 1e300, hi = -1e300;
    for (double v : z)
        if (!IsNoValue(v))
            lo = std::min(lo, v), hi = std::max(hi, v);
    if (zLow <= zHigh)
        lo = std::min(lo, zLow), hi = std::max(hi, zHigh);
    BinWriter w;
    w.bytes("DSRB", 4);
    w.i32(4);
    w.i32(2);
    w.bytes("GRID", 4);
    w.i32(72);
    w.i32(rows);
    w.i32(cols);
    for (double d : {x0, y0, dx, dy, lo, hi, 0.0, 1.70141e38})
        w.f64(d);
    w.bytes("DATA", 4);
    w.i32(cols * rows * 8);
    for (double v : z)
        w.f64(v);
    AtomicFile f(path);
    f.write(w.data().data(), w.data().size());
    return f.commit();
}

// Height of the bottom of the model's second bed at (x, z): the horizon the
// demo surface maps, offset by the fault like the beds themselves.
double HorizonHeight(double x, double z)
{
    constexpr double kTop = kBedTops[2];
    const double footwall = -(kTop - 40.0 + BedShift(x, z));
    return HangingWall(x, footwall - kThrow, z) ? footwall - kThrow : footwall;
}

bool WriteSurface(const std::string& path)
{
    // The horizon at the bottom of the second bed, mapped over the block
    // (one node per volume column) with its height range declared as the
    // block's, so that it lies across the volume at its own depth.
    const GridHeader h = DemoGridHeader();
    const int cols = h.nx, rows = h.nz;
    const double dx = (h.xMax - h.xMin) / (cols - 1), dz = (h.zMax - h.zMin) / (rows - 1);
    std::vector<double> z(std::size_t(cols) * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            z[std::size_t(r) * cols + c] = HorizonHeight(h.xMin + c * dx, h.zMin + r * dz);
    return WriteSurfer7(path, cols, rows, h.xMin, h.zMin, dx, dz, z, h.yMin, h.yMax);
}

bool WriteSection(const std::string& path)
{
    // A vertical section through the middle of the block (z = 245 m), one
    // node per volume node: x across, height up, the model's values.
    const GridHeader h = DemoGridHeader();
    const int cols = h.nx, rows = h.ny;
    const double dx = (h.xMax - h.xMin) / (cols - 1), dy = (h.yMax - h.yMin) / (rows - 1);
    std::vector<double> z(std::size_t(cols) * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            z[std::size_t(r) * cols + c] = DemoModelValue(h.xMin + c * dx, h.yMin + r * dy, 0.5 * (h.zMin + h.zMax));
    for (double& v : z)
        if (IsNoValue(v))
            v = 1.70141e38;
    return WriteSurfer7(path, cols, rows, h.xMin, h.yMin, dx, dy, z);
}

bool WriteSolid(const std::string& path)
{
    // A second body: an intrusion deep in the hanging wall, in a coarser grid
    // over the block's own box; nodes outside the body hold no value.
    GridHeader h = DemoGridHeader();
    h.nx = 30, h.ny = 20, h.nz = 25;
    std::vector<float> v(h.NodeCount());
    double lo = 1e300, hi = -1e300;
    const double sx = (h.xMax - h.xMin) / (h.nx - 1), sy = (h.yMax - h.yMin) / (h.ny - 1),
                 sz = (h.zMax - h.zMin) / (h.nz - 1);
    for (int k = 0; k < h.nz; ++k)
        for (int j = 0; j < h.ny; ++j)
            for (int i = 0; i < h.nx; ++i) {
                const double x = h.xMin + i * sx, y = h.yMin + j * sy, z = h.zMin + k * sz;
                const double ex = (x - 420.0) / 120.0, ey = (y + 260.0) / 95.0, ez = (z - 200.0) / 130.0;
                const double r2 = ex * ex + ey * ey + ez * ez;
                double val = 1.0e11;
                if (r2 < 1.0) {
                    val = 3.0 + 1.5 * (1.0 - r2);
                    lo = std::min(lo, val), hi = std::max(hi, val);
                }
                v[std::size_t(i) + std::size_t(h.nx) * (std::size_t(j) + std::size_t(h.ny) * k)] = float(val);
            }
    h.valueMin = lo, h.valueMax = hi;
    return WriteGridFile(path, h, v.data()) == GridOk;
}

bool WritePost(const std::string& path)
{
    AtomicFile f(path);
    f.printf("x,y,z,name\n");
    const struct { double x, y, z; const char* name; } marks[] = {
        {60, 0, 60, "ZK1"}, {250, 0, 240, "ZK3"}, {450, 0, 120, "ZK5"},
        {520, -10, 430, "ZK7"}, {190, -215, 270, "矿体"}, {330, 0, 10, "F1"},
    };
    for (const auto& m : marks)
        f.printf("%.1f,%.1f,%.1f,%s\n", m.x, m.y, m.z, m.name);
    return f.commit();
}

} // namespace

int WriteDemoData(const std::string& dir, int size, double step, bool asStore)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        Ui::message("无法建立目录: " + dir);
        return -1;
    }
    const std::string d = dir + "/";
    const struct { const char* name; bool (*write)(const std::string&); } files[] = {
        {"demo.grd", WriteDemoGrid}, {"points.dat", WritePoints}, {"terrain.grd", WriteTerrain},
        {"well.dat", WriteWell},     {"post.dat", WritePost},       {"surface.grd", WriteSurface},
        {"section.grd", WriteSection}, {"solid.grd", WriteSolid},
    };
    for (const auto& f : files) {
        const bool smooth = size > 0 && f.write == WriteDemoGrid;
        const std::string name = smooth && asStore ? d + "demo.zarr" : d + f.name;
        const bool written = !smooth ? f.write(name) : asStore ? WriteSmoothStore(name, size, step)
                                                                : WriteSmoothGrid(name, size, step);
        if (!written) {
            Ui::message("写入文件出错！" + name);
            return -1;
        }
    }
    return 0;
}

} // namespace vox
