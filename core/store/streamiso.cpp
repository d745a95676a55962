#include "core/store/streamiso.h"

#include <algorithm>
#include <array>
#include <new>

#include "core/base/parallel.h"
#include "core/model/voxdoc.h"
#include "core/store/budget.h"
#include "core/store/openstore.h"
#include "core/volume/classify.h"
#include "core/volume/isosurface.h"

namespace vox {

namespace {

constexpr int kOutside = -32768; // a node beyond the grid: of no class

struct CaseFigures {
    std::array<int, 256> polygons{}, corners{};
    CaseFigures()
    {
        const CubeCaseTable& table = CubeCaseTable::Get();
        for (int c = 0; c < 256; ++c) {
            const CubeCase& e = table[c];
            for (int p = 0; p < e.count; ++p) {
                if (e.pairs[std::size_t(p)][0] < 0)
                    ++polygons[std::size_t(c)];
                else
                    ++corners[std::size_t(c)];
            }
        }
    }
};

struct Tally {
    std::vector<long long> corners, polygons, vertices;
    explicit Tally(std::size_t classes) : corners(classes, 0), polygons(classes, 0), vertices(classes, 0) {}
};

} // namespace

Result IsosurfaceFiguresStreaming(const std::string& storePath, const ColorScale& scale, double valueMin,
                                  double valueMax, std::uint64_t memoryBudget, std::vector<IsoMeshFigures>& out)
{
    std::unique_ptr<VolumeStore> store;
    if (Result r = OpenVolumeStore(storePath, store); !r)
        return r;
    return IsosurfaceFiguresStreaming(*store, scale, valueMin, valueMax, memoryBudget, out);
}

Result IsosurfaceFiguresStreaming(const VolumeStore& store, const ColorScale& scale, double valueMin,
                                  double valueMax, std::uint64_t memoryBudget, std::vector<IsoMeshFigures>& out)
{
    const std::uint64_t budget = memoryBudget ? memoryBudget : MemoryBudget();
    Result r;
    const GridHeader& l = store.header();
    const std::int64_t nx = l.nx, ny = l.ny, nz = l.nz;
    const std::size_t plane = std::size_t(nx) * std::size_t(ny);
    const ClassMapper classOf(scale, valueMin, valueMax);
    static const CaseFigures figures;
    const std::size_t classes = 65536;

    // Planes per slab: their values and classes (and one plane below) within the budget.
    const std::uint64_t perPlane = std::uint64_t(plane) * (sizeof(float) + sizeof(std::int16_t));
    const std::int64_t depth = std::clamp<std::int64_t>(std::int64_t(budget / 2 / std::max<std::uint64_t>(perPlane, 1)) - 1,
                                                        1, nz);
    const std::size_t workers = ParallelWorkers(std::size_t(-1) / 2);
    std::vector<Tally> tally;
    try {
        tally.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w)
            tally.emplace_back(1024);
        ZSlab slab;
        std::vector<std::int16_t> cls; // planes z0 - 1 .. z1 (kOutside beyond the grid)
        for (std::int64_t z0 = 0; z0 <= nz; z0 += depth) {
            const std::int64_t z1 = std::min(nz + 1, z0 + depth); // cells z0 .. z1 - 1
            // Planes z0 - 1 .. z1: the cells' corners and the far ends of the slab's z edges.
            const std::int64_t p0 = std::max<std::int64_t>(0, z0 - 1), p1 = std::min(nz, z1 + 1);
            const std::int64_t first = z0 - 1; // plane held at cls[0]
            cls.assign(std::size_t(z1 - z0 + 2) * plane, std::int16_t(kOutside));
            if (p1 > p0) {
                r = store.ReadSlab(std::int32_t(p0), std::int32_t(p1), 0, slab);
                if (!r)
                    return r;
                ParallelFor(std::size_t(p1 - p0), [&](std::size_t k, std::size_t) {
                    const float* v = slab.data + k * plane;
                    std::int16_t* c = cls.data() + std::size_t(p0 + std::int64_t(k) - first) * plane;
                    for (std::size_t i = 0; i < plane; ++i)
                        c[i] = std::int16_t(classOf(v[i]));
                });
            }
            auto at = [&](std::int64_t x, std::int64_t y, std::int64_t z) -> int {
                if (x < 0 || y < 0 || z < 0 || x >= nx || y >= ny || z >= nz)
                    return kOutside;
                return cls[std::size_t(z - first) * plane + std::size_t(y) * std::size_t(nx) + std::size_t(x)];
            };
            ParallelFor(std::size_t(z1 - z0), [&](std::size_t item, std::size_t worker) {
                Tally& t = tally[worker];
                const std::int64_t z = z0 + std::int64_t(item);
                // Cells named by node (x, y, z): corners x .. x + 1, y .. y + 1, z - 1 .. z.
                for (std::int64_t y = -1; y < ny; ++y)
                    for (std::int64_t x = -1; x < nx; ++x) {
                        int corner[8];
                        for (int k = 0; k < 8; ++k)
                            corner[k] = at(x + kCubeCorners[std::size_t(k)][0], y + kCubeCorners[std::size_t(k)][1],
                                           z + kCubeCorners[std::size_t(k)][2]);
                        for (int k = 0; k < 8; ++k) {
                            const int c = corner[k];
                            if (c < 0)
                                continue;
                            bool seen = false;
                            for (int m = 0; m < k && !seen; ++m)
                                seen = corner[m] == c;
                            if (seen)
                                continue;
                            int cs = 0;
                            for (int m = 0; m < 8; ++m)
                                cs |= (corner[m] != c) << m;
                            t.polygons[std::size_t(c)] += figures.polygons[std::size_t(cs)];
                            t.corners[std::size_t(c)] += figures.corners[std::size_t(cs)];
                        }
                    }
                // The edges from node plane z: along x, y and z to the next node (in the grid
                // or beyond it), and from beyond the grid into the first node of each row.
                if (z >= nz)
                    return;
                for (std::int64_t y = -1; y < ny; ++y)
                    for (std::int64_t x = -1; x < nx; ++x) {
                        const int a = at(x, y, z);
                        const int b[3] = {at(x + 1, y, z), at(x, y + 1, z), at(x, y, z + 1)};
                        for (int axis = 0; axis < 3; ++axis) {
                            if ((axis != 0 && x < 0) || (axis != 1 && y < 0))
                                continue; // an edge wholly beyond the grid
                            if (a == b[axis])
                                continue;
                            if (a >= 0)
                                ++t.vertices[std::size_t(a)];
                            if (b[axis] >= 0)
                                ++t.vertices[std::size_t(b[axis])];
                        }
                    }
                if (z == 0) // the edges from the plane below the grid
                    for (std::int64_t y = 0; y < ny; ++y)
                        for (std::int64_t x = 0; x < nx; ++x)
                            if (const int b = at(x, y, 0); b >= 0)
                                ++t.vertices[std::size_t(b)];
            });
        }
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "内存不足！");
    }
    (void)classes;
    if (Result status = store.Status(); !status)
        return status;
    out.clear();
    for (std::size_t c = 0; c < 1024; ++c) {
        IsoMeshFigures f;
        f.classIndex = int(c);
        for (const Tally& t : tally) {
            f.corners += t.corners[c];
            f.polygons += t.polygons[c];
            f.vertices += t.vertices[c];
        }
        if (f.polygons > 0 || f.vertices > 0)
            out.push_back(f);
    }
    return Result::Ok();
}

} // namespace vox
