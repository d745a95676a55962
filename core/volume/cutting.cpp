/*
 * Cuts a box out of the volume by giving the nodes inside it the removed class and every other
 * node the class of its value. Coordinates become node indices through one shared conversion, used
 * both for the box and for the scroller that moves the selected bound. A full command clamps the
 * box, stores it back in the view, reclassifies, regroups the classes and, in display mode 0,
 * rebuilds the isosurfaces. Each step reads what the one before left in the document, so their
 * order matters. Classes are computed afresh from the values, so an earlier cut does not carry
 * over into the next.
 */
#include "core/volume/cutting.h"

#include <algorithm>
#include <type_traits>
#include <cmath>
#include <new>
#include <vector>

#include "core/base/parallel.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/store/volumestore.h"
#include "core/volume/classify.h"
#include "core/volume/isosurface.h"
#include "core/volume/loading.h"

namespace vox {

namespace {

struct AxisGeometry {
    double min, max, spacing;
    int count;
};

// The spacing stays 0 for an axis of a single node, which also avoids dividing by zero, and is
// negative when the maximum lies below the minimum.
AxisGeometry Axis(const GridHeader& g, int a)
{
    const double lo[3] = {g.xMin, g.yMin, g.zMin}, hi[3] = {g.xMax, g.yMax, g.zMax};
    const int n[3] = {g.nx, g.ny, g.nz};
    AxisGeometry axis{lo[a], hi[a], 0.0, n[a]};
    if (n[a] > 1)
        axis.spacing = (hi[a] - lo[a]) / (n[a] - 1);
    return axis;
}

// The nodes [first, last] of one axis inside [b1, b2]; first > last: none.
void AxisRange(const AxisGeometry& a, double b1, double b2, long long& first, long long& last)
{
    // A NaN bound has to be caught here: it fails the comparisons below and so yields the empty
    // range 1..0, which a loop or range test never enters.
    if (!std::isfinite(a.spacing) || a.spacing == 0 || std::isnan(b1) || std::isnan(b2)) {
        // Every node sits at the minimum.
        const bool inside = b1 <= a.min && a.min <= b2;
        first = inside ? 0 : 1;
        last = inside ? a.count - 1 : 0;
        return;
    }
    // Clamped to the grid as the box is before a cut.
    const double lo = std::min(a.min, a.max), hi = std::max(a.min, a.max);
    b1 = std::max(b1, lo);
    b2 = std::min(b2, hi);
    // A box wholly beside the grid ends up here: on an axis from 0 to 10, bounds 20 and 30 become
    // 20 and 10, so no node is taken.
    if (b1 > b2) {
        first = 1, last = 0;
        return;
    }
    long long i1 = CutNodeIndex(b1, a.min, a.spacing), i2 = CutNodeIndex(b2, a.min, a.spacing);
    // With minimum 10, maximum 0 and 11 nodes the spacing is -1, so bounds 2 and 4 give indices 8
    // and 6, swapped to 6..8.
    if (i1 > i2)
        std::swap(i1, i2); // a descending axis
    first = std::max(i1, 0LL);
    last = std::min(i2, (long long)a.count - 1);
}

AxisGeometry Axis(const CVoxDoc& doc, int a) { return Axis(doc.grid.Header(), a); }

} // namespace

void CutNodeRange(const GridHeader& grid, int a, double b1, double b2, long long& first, long long& last)
{
    AxisRange(Axis(grid, a), b1, b2, first, last);
}

// Returns an index that may lie outside the axis; callers clamp it to their node count.
long long CutNodeIndex(double coordinate, double min, double spacing)
{
    if (spacing == 0 || !std::isfinite(spacing))
        return 0;
    double q = (coordinate - min) / spacing;
    // An overflowing quotient goes to a limit beyond the range of an int node count, keeping its
    // side of the axis; NaN takes the negative limit.
    if (!std::isfinite(q))
        return q > 0 ? (1LL << 40) : -(1LL << 40);
    // Snaps to a whole index when rounding error is all that separates them: 0.3 / 0.1 gives
    // 2.9999999999999996, which would otherwise truncate to node 2 instead of 3.
    const double whole = std::round(q);
    if (std::fabs(q - whole) <= 1e-9 * std::max(1.0, std::fabs(whole)))
        q = whole;
    // Converting a double outside the range of long long is undefined, so the quotient is bounded
    // before the cast.
    q = std::clamp(q, -double(1LL << 40), double(1LL << 40));
    return (long long)std::trunc(q);
}

CutBoxCheck ClampCutBox(const GridHeader& grid, double bounds[6], long long first[3], long long last[3])
{
    // Empty ranges are set first so that both early returns leave the caller with no nodes
    // selected.
    for (int a = 0; a < 3; ++a)
        first[a] = 1, last[a] = 0;
    bool allZero = true;
    for (int b = 0; b < 6; ++b)
        allZero = allZero && bounds[b] == 0;
    if (allZero)
        return CutBoxCheck::Nothing;
    // The negated comparison also rejects NaN bounds, which a plain greater-than test would let
    // through.
    for (int a = 0; a < 3; ++a)
        if (!(bounds[2 * a] <= bounds[2 * a + 1]))
            return CutBoxCheck::Reversed;
    const double gridLo[3] = {grid.xMin, grid.yMin, grid.zMin}, gridHi[3] = {grid.xMax, grid.yMax, grid.zMax};
    for (int a = 0; a < 3; ++a) {
        double& lo = bounds[2 * a];
        double& hi = bounds[2 * a + 1];
        if (lo < gridLo[a])
            lo = gridLo[a];
        if (hi > gridHi[a])
            hi = gridHi[a];
        CutNodeRange(grid, a, lo, hi, first[a], last[a]);
    }
    return CutBoxCheck::Cut;
}

Result ApplyCut(CVoxDoc& doc, double x1, double x2, double y1, double y2, double z1, double z2)
{
    const CVoxDoc& values = doc;
    return ApplyCut(doc, DocStore(values), x1, x2, y1, y2, z1, z2);
}

Result ApplyCut(CVoxDoc& doc, const VolumeStore& store, double x1, double x2, double y1, double y2, double z1,
                double z2)
{
    const std::size_t n = doc.NodeCount();
    // Classes are indexed by the document's nodes, so a store of another size is refused before
    // anything changes.
    if (store.NodeCount() != n)
        return Result::Fail(-2, "数据范围不对！");
    // Filled on the side and swapped in only after the last slab, so a failed read leaves the
    // document's previous classes in place.
    NodeClasses classes;
    try {
        classes.Allocate(n, doc.colorScale.UsedCount());
    } catch (const std::bad_alloc&) {
        doc.ClearVolume();
        return Result::Fail(-1, "分配内存失败！");
    }
    const GridHeader& g = store.header();
    long long first[3], last[3];
    const double b1[3] = {x1, y1, z1}, b2[3] = {x2, y2, z2};
    for (int a = 0; a < 3; ++a)
        CutNodeRange(g, a, b1[a], b2[a], first[a], last[a]);

    const int nx = g.nx, ny = g.ny, nz = g.nz;
    const std::size_t layer = std::size_t(nx) * std::size_t(ny);
    const ClassMapper classOf(doc.colorScale, doc.grid.valueMin, doc.grid.valueMax);
    // The whole array in one slab when the store holds it; else slabs of about a million nodes.
    const std::int32_t perSlab =
        store.data() ? nz : LayersForNodes(store.header(), std::size_t(1) << 20);
    ZSlab slab;
    for (std::int32_t z0 = 0; z0 < nz; z0 += perSlab) {
        if (const Result r = store.ReadSlab(z0, std::min(nz, z0 + perSlab), 0, slab); !r)
            return Result::Fail(-2, r.message);
        // Each job writes only its own z layer, so the jobs need no locking.
        ParallelFor(std::size_t(slab.layers), [&](std::size_t item, std::size_t) {
            classes.Visit([&](auto* c) {
                using Class = std::remove_pointer_t<decltype(c)>;
                const long long z = slab.first + (long long)item;
                const bool zIn = first[2] <= z && z <= last[2];
                const float* v = slab.data + item * layer;
                // Output is addressed by the absolute layer, input by the layer within the slab;
                // the two differ from the second slab on.
                Class* out = c + std::size_t(z) * layer;
                std::size_t node = 0;
                for (long long y = 0; y < ny; ++y) {
                    const bool yzIn = zIn && first[1] <= y && y <= last[1];
                    for (long long x = 0; x < nx; ++x, ++node)
                        out[node] = (yzIn && first[0] <= x && x <= last[0]) ? Class(kRemovedClass) : Class(classOf(v[node]));
                }
            });
        });
    }
    doc.classes.classOfNode.swap(classes);
    doc.classes.allDrawn = false;
    doc.Touch();
    return Result::Ok();
}

double& SelectedBound(ViewState& view)
{
    // The bounds must stay in axis pairs, because the scroller functions take index / 2 as the
    // axis: index 3 is cutY2, and 3 / 2 gives axis 1. SelectedBoundValue has to keep the same
    // order.
    double* bounds[6] = {&view.cutX1, &view.cutX2, &view.cutY1, &view.cutY2, &view.cutZ1, &view.cutZ2};
    return *bounds[std::clamp(view.selectedBound, 0, 5)];
}

namespace {

double SelectedBoundValue(const ViewState& view)
{
    const double bounds[6] = {view.cutX1, view.cutX2, view.cutY1, view.cutY2, view.cutZ1, view.cutZ2};
    return bounds[std::clamp(view.selectedBound, 0, 5)];
}

} // namespace

BoundScroller BoundOnScroller(const CVoxDoc& doc, const ViewState& view)
{
    const AxisGeometry a = Axis(doc, std::clamp(view.selectedBound, 0, 5) / 2);
    BoundScroller s;
    s.min = a.min;
    s.max = a.max;
    s.count = std::max(a.count, 0);
    const double bound = SelectedBoundValue(view);
    // The inner maximum keeps the upper limit at 0 for an axis without nodes, since clamp requires
    // limits in order.
    s.position = int(std::clamp<long long>(CutNodeIndex(bound, a.min, a.spacing), 0, std::max(s.count - 1, 0)));
    return s;
}

void SetBoundFromScroller(const CVoxDoc& doc, ViewState& view, int position)
{
    const AxisGeometry a = Axis(doc, std::clamp(view.selectedBound, 0, 5) / 2);
    position = std::clamp(position, 0, std::max(a.count - 1, 0));
    // The last node is the axis maximum itself, not a sum that may miss it.
    SelectedBound(view) = position == a.count - 1 ? a.max : a.min + position * a.spacing;
}

Result CutCommand(CVoxDoc& doc, ViewState& view, ProgressReporter* progress, bool& rebuilt)
{
    rebuilt = false;
    double bounds[6] = {view.cutX1, view.cutX2, view.cutY1, view.cutY2, view.cutZ1, view.cutZ2};
    long long first[3], last[3];
    const CutBoxCheck check = ClampCutBox(doc.grid.Header(), bounds, first, last);
    if (check == CutBoxCheck::Nothing)
        return Result::Ok();
    if (check == CutBoxCheck::Reversed)
        return Result::Fail(-2, "切割体大小设置不正确！");
    // The clamped box is kept in the view even when the checks below find no volume to cut.
    view.cutX1 = bounds[0], view.cutX2 = bounds[1], view.cutY1 = bounds[2];
    view.cutY2 = bounds[3], view.cutZ1 = bounds[4], view.cutZ2 = bounds[5];
    if (view.rawPointsShown() || !doc.HasVolume())
        return Result::Ok();
    const int mode = doc.display.displayMode;
    if (mode < 0 || mode > 2)
        return Result::Ok();
    if (const Result cut = ApplyCut(doc, view.cutX1, view.cutX2, view.cutY1, view.cutY2, view.cutZ1, view.cutZ2);
        !cut) {
        // Code -1 means ApplyCut cleared the volume after running out of memory; its -2 failures
        // leave the document as it was, so the view may go on showing it.
        if (cut.code == -1) // the volume is gone
            view.shown = Shown::Nothing;
        return Result::Fail(-1, cut.message);
    }
    if (doc.NodeCount() < 1)
        return Result::Ok();
    // Regrouping must follow the cut, as it counts the classes just written; modes 1 and 2 also
    // get the group index of each scale entry.
    const Result groups = mode == 0 ? GroupClasses(doc, progress) : GroupClassesIndexed(doc, progress);
    if (!groups) {
        view.shown = Shown::Nothing;
        return Result::Fail(-1, groups.message);
    }
    if (doc.GroupCount() < 1)
        return Result::Ok();
    IsoBuildOptions options;
    options.progress = progress;
    if (mode == 0 && BuildIsosurfaces(doc, options) < 0)
        return Result::Fail(-1, kIsoOutOfMemory);
    ResetLayerStates(doc, view);
    // Set only once groups, surfaces and layer states all match the cut; every earlier return
    // leaves it false.
    rebuilt = true;
    return Result::Ok();
}

} // namespace vox
