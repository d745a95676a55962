/*
 * Turns a volume grid into a text table, one line per node with x running fastest, then y, then z.
 * The overload for a grid held in memory wraps its values in a store and hands over to the store
 * overload, which reads slab after slab, formats rows into a buffer and commits the file last.
 * Errors return before that commit.
 */
#include "core/formats/pointtable.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/base/atomicfile.h"
#include "core/base/blank.h"
#include "core/formats/slabwriting.h"

namespace vox {

namespace {

Result Failure(const std::string& path)
{
    return Result::Fail(-1, "无法建立文件,请确认您是否对该文件有写权限！\n" + path);
}

// An axis with one node gets step 0, which avoids a division by zero; 0 to 10 with 11 nodes gives
// 1.
double spacing(double lo, double hi, int n) { return n > 1 ? (hi - lo) / (n - 1) : 0.0; }

} // namespace

Result WritePointTableData(const std::string& path, const VolumeGrid& grid, long long& written)
{
    const GridHeader h = grid.Header();
    if (grid.values.size() >= h.NodeCount())
        return WritePointTableData(path, MemoryStore(h, grid.values.data()), written);
    // Nodes beyond the values held have none.
    std::vector<float> values(grid.values);
    values.resize(h.NodeCount(), kBlankValue);
    return WritePointTableData(path, MemoryStore(h, std::move(values)), written);
}

Result WritePointTableData(const std::string& path, const VolumeStore& store, long long& written)
{
    // Cleared first, so a failed write reports 0 nodes.
    written = 0;
    AtomicFile file(path);
    if (!file.ok())
        return Failure(path);
    const GridHeader& grid = store.header();
    const double dx = spacing(grid.xMin, grid.xMax, grid.nx);
    const double dy = spacing(grid.yMin, grid.yMax, grid.ny);
    const double dz = spacing(grid.zMin, grid.zMax, grid.nz);
    file.write("x,y,z,value\n");
    std::string buffer;
    buffer.reserve(1 << 17);
    // The largest double prints 309 digits before the point; with sign, point and six decimals
    // that is 317, so four need 1268, plus separators and terminator.
    char line[1400]; // four "%f" of any double
    std::size_t node = 0;
    const std::int32_t layers = WriterSlabLayers(store);
    for (std::int32_t z0 = 0; z0 < grid.nz && file.ok(); z0 += layers) {
        ZSlab slab;
        if (const Result r = store.ReadSlab(z0, std::min(grid.nz, z0 + layers), 0, slab); !r)
            return r;
        // v advances once per node and is never repositioned inside a slab, so the loops must
        // follow the storage order.
        const float* v = slab.data;
        for (int k = z0; k < slab.zEnd && file.ok(); ++k) {
            // Multiplying the index avoids the rounding error that repeated adding would build up.
            const double z = k * dz + grid.zMin;
            for (int j = 0; j < grid.ny; ++j) {
                const double y = j * dy + grid.yMin;
                for (int i = 0; i < grid.nx; ++i, ++node, ++v) {
                    const double value = IsBlank(*v) ? kNoValue : double(*v);
                    const int n = std::snprintf(line, sizeof line, "%f,%f,%f,%f\n", i * dx + grid.xMin, y, z, value);
                    buffer.append(line, std::size_t(n));
                }
                // Checked after each row of nx nodes, so the buffer passes 64 KiB by at most one
                // row.
                if (buffer.size() > (1 << 16)) {
                    file.write(buffer);
                    buffer.clear();
                }
            }
        }
    }
    file.write(buffer);
    if (Result r = store.Status(); !r) // a file read in place that shrank meanwhile
        return r;
    if (!file.ok() || !file.commit())
        return Failure(path);
    written = static_cast<long long>(node);
    return Result::Ok();
}

} // namespace vox
