/*
 * Saves the node values of a slice as a binary grid or a text table, and counts its nodes. The
 * public writers check that the slice and the value source agree, then pass a lambda to SliceGrid
 * or SliceTable; the lambda fetches the value for sweep k and sample i, from the whole volume or
 * from an image gathered beforehand. The two templates hold the layout and the file handling
 * without knowing which source they read. The output goes to an AtomicFile and counts as written
 * once commit succeeds.
 */
#include "core/formats/slicefile.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <vector>

#include "core/base/atomicfile.h"
#include "core/base/binio.h"
#include "core/base/blank.h"

namespace vox {

namespace {

// Must hold before NodeValue runs, which indexes g.values without a check of its own. The axis
// range matters too, since the axis selects array entries in SliceGrid.
bool Matches(const VolumeSlice& s, const VolumeGrid& g)
{
    return s.nx == g.nx && s.ny == g.ny && s.nz == g.nz && g.values.size() == g.NodeCount() &&
           int(s.samples.size()) == s.SampleCount() && s.axis >= 0 && s.axis <= 2;
}

// The value of node (sweep k, sample i), or false when there is none.
bool NodeValue(const VolumeSlice& s, const VolumeGrid& g, int k, int i, float& v, int& x, int& y, int& z)
{
    // On this path v stays unset, so a caller may read it only after a true result.
    if (!s.Node(k, i, x, y, z))
        return false;
    // X runs fastest: with nx = 10 and ny = 5, node (3, 2, 1) is at 3 + 10 * (2 + 5 * 1) = 73. The
    // casts come before the products so that large volumes do not overflow int.
    v = g.values[std::size_t(x) + std::size_t(g.nx) * (std::size_t(y) + std::size_t(g.ny) * std::size_t(z))];
    return !IsBlank(v);
}

Result Fail(const char* message)
{
    return Result::Fail(-1, message);
}

// The value of node (sweep k, sample i) of a gathered image, or false when there is none.
bool ImageValue(const VolumeSlice& s, const SliceNodeValues& nodes, int k, int i, float& v, int& x, int& y, int& z)
{
    if (!s.Node(k, i, x, y, z))
        return false;
    // Indexed by slice position, not by x, y, z: with 100 samples per sweep, k = 2 and i = 5 give
    // entry 205.
    v = nodes.values[std::size_t(k) * std::size_t(s.SampleCount()) + std::size_t(i)];
    return !IsBlank(v);
}

bool ImageMatches(const VolumeSlice& s, const SliceNodeValues& nodes)
{
    return int(s.samples.size()) == s.SampleCount() && s.axis >= 0 && s.axis <= 2 &&
           nodes.values.size() == std::size_t(s.SampleCount()) * std::size_t(s.SweepCount());
}


// Builds the complete file in memory and writes it in one call, so nothing touches the disk until
// the values are gathered.
template <class Value>
Result SliceGrid(const std::string& path, const VolumeSlice& s, double valueMin, double valueMax, Value&& value)
{
    constexpr const char* kFailed = "写入文件失败！";
    const int n = s.SampleCount(), m = s.SweepCount();
    // Tested before the int16 casts below: 32767 still fits, 32768 would come out negative.
    if (n < 1 || m < 1 || n > kSurferMaxCount || m > kSurferMaxCount)
        return Fail(kFailed);

    // Column axis: along the samples; row axis: the sweep.
    const double lo[3] = {s.xMin, s.yMin, s.zMin}, hi[3] = {s.xMax, s.yMax, s.zMax};
    const int colAxis = VolumeSlice::LineAxis(s.axis), rowAxis = VolumeSlice::SweepAxis(s.axis);
    BinWriter w;
    w.bytes("DSBB", 4);
    w.i16(std::int16_t(n));
    w.i16(std::int16_t(m));
    for (double d : {lo[colAxis], hi[colAxis], lo[rowAxis], hi[rowAxis], valueMin, valueMax})
        w.f64(d);
    // Reserving up front turns a lack of memory into a failed Result and spares the loop repeated
    // growth; 200 x 100 nodes add 80,000 bytes to the 56-byte header.
    try {
        w.data().reserve(w.data().size() + std::size_t(n) * std::size_t(m) * 4);
    } catch (const std::bad_alloc&) {
        return Fail(kFailed);
    }
    for (int k = 0; k < m; ++k) {
        for (int i = 0; i < n; ++i) {
            float v;
            int x, y, z;
            // A missing node still takes its four bytes, because a reader finds values by position
            // alone.
            w.f32(value(k, i, v, x, y, z) ? v : float(kSurferBlank));
        }
    }
    AtomicFile out(path);
    if (!out.ok() || !out.write(w.data().data(), w.data().size()) || !out.commit())
        return Fail(kFailed);
    return Result::Ok();
}

// Formats lines into a block and hands it to the file in large pieces. Nodes without a value are
// left out, so the table can have fewer than n * m lines.
template <class Value>
Result SliceTable(const std::string& path, const VolumeSlice& s, Value&& value)
{
    constexpr const char* kFailed = "写入文件出错！";
    const int n = s.SampleCount(), m = s.SweepCount();
    AtomicFile out(path);
    if (!out.ok())
        return Fail(kFailed);
    std::string block;
    char line[256];
    for (int k = 0; k < m; ++k) {
        for (int i = 0; i < n; ++i) {
            float v;
            int x, y, z;
            if (!value(k, i, v, x, y, z))
                continue;
            double a, b;
            // World position is the minimum plus index times step: xMin = 100, dx = 25 and x = 4
            // give 200.
            switch (s.axis) {
            case 0: a = s.yMin + y * s.dy, b = s.zMin + z * s.dz; break;
            case 1: a = s.xMin + x * s.dx, b = s.zMin + z * s.dz; break;
            default: a = s.xMin + x * s.dx, b = s.yMin + y * s.dy; break;
            }
            const int len = std::snprintf(line, sizeof line, "%f,%f,%f\n", a, b, double(v));
            // snprintf returns the length the full text needs, so a result of 256 or more means
            // the line was cut. "%f" can print over 300 digits for a huge double.
            if (len < 0 || len >= int(sizeof line)) {
                // Numbers too long for the line buffer: write the line directly.
                out.write(block);
                // The waiting lines went out before the long one, which keeps the table in sweep
                // order; without the clear they would be written twice.
                block.clear();
                out.printf("%f,%f,%f\n", a, b, double(v));
                continue;
            }
            block.append(line, std::size_t(len));
        }
        // Checked once per sweep layer, so the block can pass 1 MiB by up to one layer's lines.
        if (block.size() > (1u << 20)) {
            out.write(block);
            block.clear();
        }
    }
    out.write(block);
    if (!out.commit())
        return Fail(kFailed);
    return Result::Ok();
}

} // namespace

Result WriteSliceGridData(const std::string& path, const VolumeSlice& s, const VolumeGrid& g)
{
    if (!Matches(s, g))
        return Fail("写入文件失败！");
    return SliceGrid(path, s, g.valueMin, g.valueMax,
                     [&](int k, int i, float& v, int& x, int& y, int& z) { return NodeValue(s, g, k, i, v, x, y, z); });
}

Result WriteSliceTableData(const std::string& path, const VolumeSlice& s, const VolumeGrid& g)
{
    if (!Matches(s, g))
        return Fail("写入文件出错！");
    return SliceTable(path, s, [&](int k, int i, float& v, int& x, int& y, int& z) { return NodeValue(s, g, k, i, v, x, y, z); });
}

Result WriteSliceGridData(const std::string& path, const VolumeSlice& s, const SliceNodeValues& nodes)
{
    if (!ImageMatches(s, nodes))
        return Fail("写入文件失败！");
    return SliceGrid(path, s, nodes.valueMin, nodes.valueMax,
                     [&](int k, int i, float& v, int& x, int& y, int& z) { return ImageValue(s, nodes, k, i, v, x, y, z); });
}

Result WriteSliceTableData(const std::string& path, const VolumeSlice& s, const SliceNodeValues& nodes)
{
    if (!ImageMatches(s, nodes))
        return Fail("写入文件出错！");
    return SliceTable(path, s, [&](int k, int i, float& v, int& x, int& y, int& z) { return ImageValue(s, nodes, k, i, v, x, y, z); });
}

// The name ".grd" alone is long enough to match. The cast to unsigned char is needed because
// tolower is undefined for negative values, which bytes of non-ASCII names can be.
bool IsSliceGridName(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& ch : tail)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return tail == ".grd";
}

// A blank node inside the grid adds to neither count, so the two sums can stay below n * m. The
// image must hold n * m values.
void CountSliceNodes(const VolumeSlice& slice, const SliceNodeValues& image, long long& nodes, long long& outside)
{
    nodes = outside = 0;
    const int n = slice.SampleCount(), m = slice.SweepCount();
    for (int k = 0; k < m; ++k)
        for (int i = 0; i < n; ++i) {
            int x, y, z;
            if (!slice.Node(k, i, x, y, z))
                ++outside;
            else if (!IsBlank(image.values[std::size_t(k) * std::size_t(n) + std::size_t(i)]))
                ++nodes;
        }
}

void CountSliceNodes(const VolumeSlice& slice, const VolumeGrid& grid, long long& nodes, long long& outside)
{
    nodes = outside = 0;
    const int n = slice.SampleCount(), m = slice.SweepCount();
    for (int k = 0; k < m; ++k)
        for (int i = 0; i < n; ++i) {
            int x, y, z;
            if (!slice.Node(k, i, x, y, z))
                ++outside;
            else if (!IsBlank(grid.values[std::size_t(x) + std::size_t(grid.nx) *
                                              (std::size_t(y) + std::size_t(grid.ny) * std::size_t(z))]))
                ++nodes;
        }
}

} // namespace vox
