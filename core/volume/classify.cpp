/*
 * Turns node and point values into colour scale classes and gathers the classes that occur into
 * groups. Nodes are classified first, in parallel blocks when the values are in memory or slab by
 * slab otherwise; grouping then reads the stored classes, finds each one's index box plane by
 * plane and sorts the groups by class. Points are classified and grouped in one pass. The results
 * live in the document's classes, where class -1 stands for a value that gets no class. A stopped
 * or failed run drops its partial result, and running out of memory while allocating clears the
 * whole volume.
 */
#include "core/volume/classify.h"

#include "core/base/blank.h"
#include "core/base/parallel.h"

#include <algorithm>
#include <atomic>
#include <type_traits>
#include <new>

#include "core/model/colorscale.h"
#include "core/model/voxdoc.h"
#include "core/store/volumestore.h"

namespace vox {

// Keeps a pointer into the scale's values, so the scale must outlive the mapper and its values
// must not be reallocated meanwhile.
ClassMapper::ClassMapper(const ColorScale& scale, double valueMin, double valueMax)
    : values_(scale.values.data()), count_(scale.UsedCount()), valueMin_(valueMin), valueMax_(valueMax)
{
    // Tested once here so that each lookup can choose between the binary search and the linear
    // scan without looking at the order again.
    ascending_ = std::is_sorted(values_, values_ + count_);
}

// The class is the index of the last threshold not above v. With thresholds 0, 10, 20 and a range
// of 0 to 100, 9 gives class 0 and 10 gives class 1. A value below the range gets class 0, one
// above it gets -1, and one inside the range but under the first threshold also gets -1.
int ClassMapper::operator()(float v) const
{
    // NaN has to be caught first: it fails both range tests and the binary search would then
    // return the last class.
    if (IsNoValue(v) || v != v) // no value, or not a number at all
        return -1;
    if (double(v) < valueMin_)
        return 0;
    if (double(v) > valueMax_)
        return -1;
    if (ascending_)
        return int(std::upper_bound(values_, values_ + count_, v) - values_) - 1;
    // Without ascending order the scan stops at the first threshold above v, even if later ones
    // are lower: thresholds 0, 20, 10 put 15 in class 0.
    int k = 0;
    while (k < count_ && values_[k] <= v)
        ++k;
    return k - 1;
}

int ClassOf(const CVoxDoc& doc, float v)
{
    // Builds a mapper for each call, including the check of the scale's order; a loop over many
    // values should keep one ClassMapper instead.
    return ClassMapper(doc.colorScale, doc.grid.valueMin, doc.grid.valueMax)(v);
}

Result ClassifyNodes(CVoxDoc& doc, ProgressReporter* progress, bool cancellable)
{
    const CVoxDoc& values = doc;
    return ClassifyNodes(doc, DocStore(values), progress, cancellable);
}

namespace {

// The classes are gone (stopped, or values that could not be read).
void DropClasses(CVoxDoc& doc)
{
    // allDrawn goes back to true because with no classes left there is no undrawn node to account
    // for.
    doc.classes.classOfNode.Release();
    doc.classes.allDrawn = true;
    doc.Touch();
}

// The classification is complete: whether every node is drawn, and a number
// of its own (across documents) for the drawing choices that follow it.
void Classified(CVoxDoc& doc, bool anyUndrawn)
{
    // Shared by every document and atomic, so two classifications never get the same number, even
    // on different threads; the first one is 1.
    static std::atomic<std::uint64_t> classifications{0};
    doc.classes.allDrawn = !anyUndrawn;
    doc.classes.classification = ++classifications;
    doc.Touch();
}

// A store without the whole array: slab by slab, in node order.
Result ClassifySlabs(CVoxDoc& doc, const VolumeStore& store, const ClassMapper& classOf, ProgressReporter* reporter,
                     bool cancellable)
{
    NodeClasses& classes = doc.classes.classOfNode;
    const GridHeader& h = store.header();
    const std::size_t layer = std::size_t(h.nx) * std::size_t(h.ny);
    const std::int32_t perSlab = LayersForNodes(h, std::size_t(1) << 20);
    NullProgress none;
    ProgressScope progress(reporter ? *reporter : static_cast<ProgressReporter&>(none), "正在计算...", 0, h.nz, perSlab);
    if (cancellable)
        progress.AllowCancel();
    bool anyUndrawn = false;
    // Carried from node to node and across slabs: when Keeps accepts the next value for the
    // previous class, the threshold lookup is skipped.
    int last = -1;
    for (std::int32_t z = 0; z < h.nz; z += perSlab) {
        if (cancellable && progress.Cancelled()) {
            DropClasses(doc);
            return Result::Cancelled();
        }
        // Declared inside the loop so that one slab's memory is given back before the next slab is
        // read.
        ZSlab slab;
        const Result read = store.ReadSlab(z, std::min(h.nz, z + perSlab), 0, slab);
        if (!read) {
            DropClasses(doc);
            return Result::Fail(-1, read.message);
        }
        // The slab is read with margin 0, so its first value belongs to node z * layer and both
        // arrays run in step.
        const std::size_t first = std::size_t(z) * layer, count = std::size_t(slab.layers) * layer;
        classes.Visit([&](auto* c) {
            using Class = std::remove_pointer_t<decltype(c)>;
            for (std::size_t i = 0; i < count; ++i) {
                const float v = slab.data[i];
                last = classOf.Keeps(v, last) ? last : classOf(v);
                c[first + i] = Class(last);
                anyUndrawn |= last < 0;
            }
        });
        progress.Step();
    }
    Classified(doc, anyUndrawn);
    return Result::Ok();
}

} // namespace

// Replaces the document's classes with those of the store's values, which must have one value per
// node of the document. The mapper takes its range from the document's grid, not from the store.
// Groups are not rebuilt here, so grouping has to follow.
Result ClassifyNodes(CVoxDoc& doc, const VolumeStore& store, ProgressReporter* reporter, bool cancellable)
{
    const std::size_t n = doc.NodeCount();
    // Checked before anything is allocated, so a store of the wrong size leaves the old classes as
    // they were.
    if (store.NodeCount() != n)
        return Result::Fail(-1, "数据范围不对！");
    try {
        // Allocate releases the old array first.
        doc.classes.classOfNode.Allocate(n, doc.colorScale.UsedCount());
    } catch (const std::bad_alloc&) {
        doc.ClearVolume();
        return Result::Fail(-1, "分配内存失败！");
    }
    const ClassMapper classOf(doc.colorScale, doc.grid.valueMin, doc.grid.valueMax);
    const float* v = store.data();
    if (!v)
        return ClassifySlabs(doc, store, classOf, reporter, cancellable);
    NodeClasses& classes = doc.classes.classOfNode;
    // Blocks of nodes on every core; each block writes only its own classes.
    constexpr std::size_t kBlock = std::size_t(1) << 20;
    // Rounded up so the tail gets a block: 2,500,000 nodes make 3 blocks, the last one ending at n
    // with 402,848 nodes.
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    // One byte per block rather than vector<bool>, whose packed bits would make neighbouring
    // blocks write to the same memory from different threads.
    std::vector<unsigned char> undrawn(blocks, 0);
    const auto classify = [&](std::size_t b, std::size_t) {
        classes.Visit([&](auto* c) {
            using Class = std::remove_pointer_t<decltype(c)>;
            const std::size_t end = std::min(n, (b + 1) * kBlock);
            bool any = false;
            // Starts afresh in each block, so no block depends on the result of another.
            int last = -1;
            for (std::size_t i = b * kBlock; i < end; ++i) {
                last = classOf.Keeps(v[i], last) ? last : classOf(v[i]);
                c[i] = Class(last);
                any |= last < 0;
            }
            undrawn[b] = any;
        });
    };
    // Without a reporter there is nobody to ask for a stop, so cancellable has no effect on this
    // path.
    if (!reporter) {
        ParallelFor(blocks, classify);
    } else {
        // The indicator steps once per block; after each the user may stop.
        ProgressScope progress(*reporter, "正在计算...", 0, static_cast<int>(blocks), 1);
        if (cancellable)
            progress.AllowCancel();
        std::size_t stepped = 0;
        try {
            ParallelFor(blocks, classify, [&](std::size_t done) {
                // Several blocks may finish between two reports; the loop catches up to one step
                // for each finished block.
                for (; stepped < done; ++stepped)
                    progress.Step();
                StopIfCancelled(progress, cancellable);
            });
        } catch (const WorkCancelled&) {
            // Some blocks may already be written and others not, so the whole array goes rather
            // than a mixture.
            DropClasses(doc);
            return Result::Cancelled();
        }
    }
    Classified(doc, std::find(undrawn.begin(), undrawn.end(), 1) != undrawn.end());
    return Result::Ok();
}

} // namespace vox

namespace vox {

// Searches only the first n groups, with n capped at the number there are, and returns the group's
// position or -1.
int FindGroup(const CVoxDoc& doc, int n, int c)
{
    n = std::min(n, doc.GroupCount());
    for (int g = 0; g < n; ++g)
        if (doc.classes.groups[g].classIndex == c)
            return g;
    return -1;
}

namespace {

// Group lookup by class in constant time: classes -1 .. count-1 map to slots 0 .. count.
class GroupIndex {
public:
    explicit GroupIndex(int count) : slot_(std::size_t(count) + 1, -1) {}
    // Hands out a reference so the caller can store a new group's number in the slot; -1 means the
    // class has no group yet. The index is not range-checked: c must lie in -1 .. count-1.
    int& operator[](int c) { return slot_[std::size_t(c + 1)]; }
private:
    std::vector<int> slot_;
};

// Sorting moves the groups, so positions held in a GroupIndex are stale afterwards and
// groupOfClass must be built after this, not before.
void SortGroups(CVoxDoc& doc, ProgressReporter& reporter)
{
    ProgressScope progress(reporter, "排序中...", 0, doc.GroupCount(), 1);
    for (int p = 0; p < doc.GroupCount(); ++p)
        progress.Step();
    // Classes are distinct, so the order by class is the only order there is.
    std::sort(doc.classes.groups.begin(), doc.classes.groups.end(),
              [](const ClassGroup& a, const ClassGroup& b) { return a.classIndex < b.classIndex; });
}

// Maps each class to its group's position, or -1 if it has none: groups of classes 0 and 2 in a
// scale of four give 0, -1, 1, -1. A group of class -1 gets no entry. Returns false when memory
// runs out.
bool BuildGroupOfClass(CVoxDoc& doc)
{
    // The swap releases the old array before the new one is allocated; clear would keep its
    // memory.
    std::vector<int>().swap(doc.classes.groupOfClass);
    try {
        doc.classes.groupOfClass.assign(std::size_t(doc.colorScale.UsedCount()), -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int g = 0; g < doc.GroupCount(); ++g) {
        const int c = doc.classes.groups[g].classIndex;
        if (c >= 0 && c < int(doc.classes.groupOfClass.size()))
            doc.classes.groupOfClass[c] = g;
    }
    return true;
}

Result NoMemory(CVoxDoc& doc)
{
    doc.ClearVolume();
    return Result::Fail(-1, "分配内存失败！");
}

ProgressReporter& Reporter(ProgressReporter* given, NullProgress& none)
{
    // May return a reference to the caller's own NullProgress, which therefore has to live as long
    // as the reporter is used.
    return given ? *given : static_cast<ProgressReporter&>(none);
}

} // namespace

// Needs the classes of all nodes. If their count does not match the grid, or an axis has fewer
// than two nodes, it returns Ok and leaves the existing groups alone; that test also keeps the
// spacing divisions below from dividing by zero. It does not touch groupOfClass, which
// GroupClassesIndexed rebuilds.
Result GroupClasses(CVoxDoc& doc, ProgressReporter* reporter, bool cancellable)
{
    if (doc.grid.nx < 2 || doc.grid.ny < 2 || doc.grid.nz < 2 || doc.classes.classOfNode.size() != doc.NodeCount())
        return Result::Ok();
    NullProgress none;
    ProgressReporter& shown = Reporter(reporter, none);
    // Spacing is per interval, not per node: 11 nodes from 0 to 100 lie 10 apart.
    doc.classes.dx = float((doc.grid.xMax - doc.grid.xMin) / (doc.grid.nx - 1));
    doc.classes.dy = float((doc.grid.yMax - doc.grid.yMin) / (doc.grid.ny - 1));
    doc.classes.dz = float((doc.grid.zMax - doc.grid.zMin) / (doc.grid.nz - 1));
    doc.classes.groups.clear();
    try {
        const int count = doc.colorScale.UsedCount();
        const int nx = doc.grid.nx, ny = doc.grid.ny, nz = doc.grid.nz;
        const std::size_t n = doc.NodeCount(), plane = std::size_t(nx) * std::size_t(ny);
        ProgressScope progress(shown, "正在计算...", 0, static_cast<int>(n), 100);
        if (cancellable)
            progress.AllowCancel();
        const NodeClasses& cls = doc.classes.classOfNode;
        // Each plane of nodes on its own: the box of every class in it (i and j
        // ranges); the planes are then merged in order. A class's box is the
        // same whichever thread saw which plane.
        struct Box {
            // Starts inside out, so the first node sets both ends and a class absent from the
            // plane is recognised by iMax < iMin.
            int iMin = 999999, iMax = -999999, jMin = 999999, jMax = -999999;
        };
        // Sized before the parallel loop, so each plane only moves its boxes into its own entry
        // and no lock is needed.
        std::vector<std::vector<Box>> boxes(static_cast<std::size_t>(nz));
        std::size_t stepped = 0;
        // Rounded up: 250 nodes take 3 steps, for nodes 0, 100 and 200.
        const std::size_t steps = (n + 99) / 100; // one before every 100th node
        ParallelFor(std::size_t(nz), [&](std::size_t k, std::size_t) {
            std::vector<Box> b(static_cast<std::size_t>(count));
            cls.Visit([&](const auto* all) {
                const auto* p = all + plane * k;
                for (int j = 0; j < ny; ++j, p += nx)
                    // A run of nodes of one class along the row at a time.
                    for (int i = 0, e; i < nx; i = e) {
                        // For a row 3 3 3 5 the first run has c = 3 and ends with e = 3, so it
                        // widens the i range to 0 .. 2 in one go; the next run starts at i = 3.
                        const int c = p[i];
                        for (e = i + 1; e < nx && p[e] == c;)
                            ++e;
                        // Skips undrawn nodes, and keeps the index into b within its count
                        // entries.
                        if (c < 0 || c >= count)
                            continue;
                        Box& x = b[std::size_t(c)];
                        x.iMin = std::min(x.iMin, i);
                        x.iMax = std::max(x.iMax, e - 1);
                        x.jMin = std::min(x.jMin, j);
                        x.jMax = std::max(x.jMax, j);
                    }
            });
            boxes[k] = std::move(b);
        }, [&](std::size_t planesDone) {
            // Converts finished planes to steps of 100 nodes: two planes of 600 nodes make 12
            // steps due, never more than the total.
            const std::size_t due = std::min(steps, (planesDone * plane + 99) / 100);
            for (; stepped < due; ++stepped)
                progress.Step();
            StopIfCancelled(progress, cancellable);
        });
        GroupIndex index(count);
        // Runs on one thread after all planes are done. Groups are created in the order their
        // classes first turn up, which SortGroups then replaces with class order.
        for (int k = 0; k < nz; ++k)
            for (int c = 0; c < count; ++c) {
                const Box& x = boxes[std::size_t(k)][std::size_t(c)];
                if (x.iMax < x.iMin)
                    continue;
                int& g = index[c];
                if (g < 0) {
                    // Taken before push_back, so the count is the index the new group is about to
                    // get.
                    g = doc.GroupCount();
                    doc.classes.groups.push_back(ClassGroup{});
                    doc.classes.groups.back().classIndex = c;
                }
                ClassGroup& grp = doc.classes.groups[std::size_t(g)];
                grp.iMin = std::min(grp.iMin, x.iMin);
                grp.iMax = std::max(grp.iMax, x.iMax);
                grp.jMin = std::min(grp.jMin, x.jMin);
                grp.jMax = std::max(grp.jMax, x.jMax);
                grp.kMin = std::min(grp.kMin, k);
                grp.kMax = std::max(grp.kMax, k);
            }
    } catch (const std::bad_alloc&) {
        return NoMemory(doc);
    } catch (const WorkCancelled&) {
        // Swapping with an empty vector also frees the memory. The node classes stay, so grouping
        // can be run again without classifying.
        std::vector<ClassGroup>().swap(doc.classes.groups);
        doc.Touch();
        return Result::Cancelled();
    }
    SortGroups(doc, shown);
    doc.Touch();
    return Result::Ok();
}

// The index is built last because it records positions in the sorted groups; a failed or stopped
// grouping returns before it.
Result GroupClassesIndexed(CVoxDoc& doc, ProgressReporter* progress, bool cancellable)
{
    if (Result r = GroupClasses(doc, progress, cancellable); !r)
        return r;
    if (!BuildGroupOfClass(doc))
        return NoMemory(doc);
    doc.Touch();
    return Result::Ok();
}

// Makes one group per class found among the points, using the points' own value range instead of
// the grid's. Only classIndex is filled in, no box. Unlike GroupClasses it also makes a group for
// class -1, which sorts to the front and is left out of groupOfClass.
Result GroupPoints(CVoxDoc& doc, ProgressReporter* reporter)
{
    NullProgress none;
    ProgressReporter& shown = Reporter(reporter, none);
    doc.classes.groups.clear();
    const int points = doc.points.Count();
    try {
        const int count = doc.colorScale.UsedCount();
        GroupIndex index(count);
        const ClassMapper classOf(doc.colorScale, doc.points.valueMin, doc.points.valueMax);
        ProgressScope progress(shown, "正在计算...", 0, points, 100);
        for (int p = 0; p < points; ++p) {
            if (p % 100 == 0)
                progress.Step();
            const int c = classOf(doc.points.value[std::size_t(p)]);
            int& g = index[c];
            if (g < 0) {
                g = doc.GroupCount();
                doc.classes.groups.push_back(ClassGroup{});
                doc.classes.groups.back().classIndex = c;
            }
        }
    } catch (const std::bad_alloc&) {
        return NoMemory(doc);
    }
    SortGroups(doc, shown);
    if (!BuildGroupOfClass(doc))
        return NoMemory(doc);
    doc.Touch();
    return Result::Ok();
}

// Counts nodes per class, listing only classes that occur. Counting in a flat array avoids a map
// lookup for every node.
std::map<int, long long> ClassHistogram(const CVoxDoc& doc)
{
    std::vector<long long> perClass(65536, 0); // by the class's 16 bits
    doc.classes.classOfNode.Visit([&](const auto* c) {
        // Class -1 becomes slot 65535 here, so a negative class is still a valid index.
        for (std::size_t i = 0, n = doc.classes.classOfNode.size(); i < n; ++i)
            ++perClass[std::uint16_t(ClassIndex(c[i]))];
    });
    std::map<int, long long> histogram;
    // Casting the slot back to ClassIndex restores the sign, and the map's key order then puts
    // class -1 first.
    for (std::size_t b = 0; b < perClass.size(); ++b)
        if (perClass[b] > 0)
            histogram[int(ClassIndex(std::uint16_t(b)))] = perClass[b];
    return histogram;
}

} // namespace vox
