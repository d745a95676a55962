/*
 * Counts the polygons, corners and vertices of each colour class's surface while holding one slab
 * of the volume at a time. Each round reads a slab of node planes, turns the values into classes
 * in parallel and hands them to CountSurfaceCells, which adds to one running total. The entries
 * are made from that total after the last slab, so an error met in the walk leaves `out` empty.
 */
#include "core/store/streamiso.h"

#include <algorithm>
#include <memory>
#include <new>

#include "core/base/parallel.h"
#include "core/model/colorscale.h"
#include "core/store/budget.h"
#include "core/store/openstore.h"
#include "core/store/volumestore.h"
#include "core/volume/classify.h"
#include "core/volume/isosurface.h"

namespace vox {

Result IsosurfaceFiguresStreaming(const VolumeStore& store, const ColorScale& scale, double valueMin,
                                  double valueMax, std::uint64_t memoryBudget, std::vector<IsoMeshFigures>& out)
{
    out.clear();
    const GridHeader& h = store.header();
    const int nx = h.nx, ny = h.ny, nz = h.nz;
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return Result::Ok();
    const std::uint64_t budget = memoryBudget ? memoryBudget : MemoryBudget();
    const std::size_t plane = std::size_t(nx) * std::size_t(ny);
    const int classCount = scale.UsedCount();
    const ClassMapper classOf(scale, valueMin, valueMax);

    // Cell planes per slab: the values and classes of their node planes (one
    // more below) within half the budget. A store that holds its array gives
    // the values without a copy.
    const std::uint64_t perPlane =
        std::uint64_t(plane) * ((store.data() ? 0 : sizeof(float)) + (classCount > NodeClasses::kNarrowClasses ? 2 : 1));
    // n cell planes need n + 1 node planes, so the node planes that fit are held to at least 2 and
    // one is taken off. On a tall volume with 5 MB a plane and a 1 GB budget, 100 fit and depth is
    // 99; a tiny budget still gives 1.
    const int depth = int(std::clamp<std::uint64_t>(budget / 2 / std::max<std::uint64_t>(perPlane, 1), 2,
                                                    std::uint64_t(nz) + 1) - 1);
    SurfaceFigures figures;
    try {
        NodeClasses classes;
        for (int c0 = 0; c0 <= nz; c0 += depth) {
            // Cell planes c0 .. c1 - 1 have their corners on node planes p0 .. p1 - 1.
            const int c1 = std::min(nz + 1, c0 + depth);
            // Cell plane c lies between node planes c - 1 and c, and the clamps drop the side
            // outside the volume at planes 0 and nz. With nz 10, c0 4 and c1 8, node planes 3 to 7
            // are read.
            const int p0 = std::max(0, c0 - 1), p1 = std::min(nz, c1);
            ZSlab slab;
            if (Result r = store.ReadSlab(p0, p1, 0, slab); !r)
                return r;
            classes.Allocate(std::size_t(p1 - p0) * plane, classCount);
            classes.Visit([&](auto* c) {
                using Class = std::remove_pointer_t<decltype(c)>;
                ParallelFor(std::size_t(p1 - p0), [&](std::size_t k, std::size_t) {
                    const float* v = slab.data + k * plane;
                    Class* to = c + k * plane;
                    // Starts afresh on each plane, so threads share nothing; within a plane, a
                    // value that stays in the previous node's class skips the lookup.
                    int last = -1;
                    for (std::size_t i = 0; i < plane; ++i) {
                        last = classOf.Keeps(v[i], last) ? last : classOf(v[i]);
                        to[i] = Class(last);
                    }
                });
            });
            CountSurfaceCells(classes, p0, nx, ny, nz, classCount, c0, c1, 0, figures);
        }
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "内存不足！");
    }
    if (Result status = store.Status(); !status)
        return status;
    for (int c = 0; c < classCount; ++c) {
        IsoMeshFigures f;
        f.classIndex = c;
        f.vertices = (long long)figures.vertices[std::size_t(c)];
        f.corners = (long long)figures.corners[std::size_t(c)];
        f.polygons = (long long)figures.polygons[std::size_t(c)];
        if (f.polygons > 0 || f.vertices > 0)
            out.push_back(f);
    }
    return Result::Ok();
}

Result IsosurfaceFiguresStreaming(const std::string& storePath, const ColorScale& scale, double valueMin,
                                  double valueMax, std::uint64_t memoryBudget, std::vector<IsoMeshFigures>& out)
{
    std::unique_ptr<VolumeStore> store;
    if (Result r = OpenVolumeStore(storePath, store); !r)
        return r;
    return IsosurfaceFiguresStreaming(*store, scale, valueMin, valueMax, memoryBudget, out);
}

} // namespace vox
