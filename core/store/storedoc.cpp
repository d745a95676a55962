/*
 * Brings parts of a chunked multi-level store into a document: a whole level, a cut region at the
 * finest level that fits a budget, or one level-0 plane for a slice. Regions and planes go through
 * ReadStoreNodes, which reads chunk by chunk on several threads. What is to be shown is first read
 * into a StagedVolume and built in a second document by ShowStaged, and moved into the real one
 * only at the end. The document's store field records the path, level and region, and the later
 * calls start from it.
 */
#include "core/store/storedoc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "core/base/parallel.h"
#include "core/base/progress.h"
#include "core/formats/gridfile.h"
#include "core/model/voxdoc.h"
#include "core/store/zarrstore.h"
#include "core/model/slice.h"
#include "core/model/viewstate.h"
#include "core/volume/cutting.h"
#include "core/volume/loading.h"

namespace vox {

// Walks from level 0 upwards and takes the first that fits. At 12 bytes per node and a budget of
// 120 million bytes, a level of 64 million nodes is passed over and one of 8 million (96 million
// bytes) is taken. When none fits, the last level is returned all the same.
int FinestLevelWithin(const ZarrStore& store, std::uint64_t budget, double bytesPerNode)
{
    for (int l = 0; l < store.LevelCount(); ++l)
        if (double(store.LevelBytes(l)) / sizeof(float) * bytesPerNode <= double(budget))
            return l;
    return store.LevelCount() - 1;
}

// What is shown stays within 128 MiB even where the budget would allow more.
std::uint64_t DisplayBudget() { return std::min<std::uint64_t>(MemoryBudget(), 128ull << 20); }

Result ReadStoreLevel(CVoxDoc& doc, const std::string& path, int level, ProgressReporter* progress,
                      double bytesPerNode, int* chosen, std::uint64_t budget)
{
    ZarrStore store;
    Result r = store.Open(path, 0);
    // A negative level asks for the choice to be made here, and a budget of 0 stands for
    // MemoryBudget().
    if (r && level < 0)
        level = FinestLevelWithin(store, budget ? budget : MemoryBudget(), bytesPerNode);
    if (r && level >= store.LevelCount())
        r = Result::Fail(-3, "文件格式不对！");
    VolumeData v;
    if (r)
        r = store.ReadLevel(level, v, progress, progress != nullptr);
    // Returned before the codes are translated below, which would turn a stop by the user into a
    // format error.
    if (r.cancelled())
        return r;
    // The store's codes become the grid reader's: -1 an open error, -4 short memory, and the rest,
    // the -3 above included, a bad format.
    if (!r)
        return Result::Fail(r.code == -1 ? GridOpenError : r.code == -4 ? GridNoMemory : GridBadFormat, r.message);
    if (chosen)
        *chosen = level;
    // The document is first touched here, so every failure above leaves it as it was.
    doc.ClearVolume();
    doc.grid.SetHeader(v.header);
    doc.grid.values = std::move(v.values);
    doc.ResetSliceState();
    doc.SpreadColorScale();
    doc.store.path = path;
    // overviewLevel keeps the level opened at, for ShowStoreOverview to return to after a region
    // has been shown.
    doc.store.level = doc.store.overviewLevel = level;
    return Result::Ok();
}

// For a whole level 2 of 256 x 256 x 128 nodes this gives "显示的是第2层（256×256×128），导出和处理针对显示的数据。". A
// region adds its first and last node along each axis, both inclusive and counted in that level's
// nodes. The text is empty when the data is not reduced.
std::string ShownStoreNote(const CVoxDoc& doc)
{
    const StoreSource& s = doc.store;
    if (!s.Reduced())
        return {};
    std::string text = "显示的是第" + std::to_string(s.level) + "层";
    const std::string size =
        std::to_string(doc.grid.nx) + "×" + std::to_string(doc.grid.ny) + "×" + std::to_string(doc.grid.nz);
    if (s.region) {
        text += "的切割区域（";
        const char* axis[3] = {"x", "y", "z"};
        for (int a = 0; a < 3; ++a)
            text += std::string(a ? "，" : "") + axis[a] + " " + std::to_string(s.first[a]) + "–" + std::to_string(s.last[a]);
        text += "：" + size + "）";
    } else {
        text += "（" + size + "）";
    }
    return text + "，导出和处理针对显示的数据。";
}

namespace {

// The nodes of a level inside [lo, hi] along axis a, at least two where the level has them.
void RegionNodes(const GridHeader& h, int a, double lo, double hi, long long& first, long long& last)
{
    CutNodeRange(h, a, lo, hi, first, last);
    const long long n = a == 0 ? h.nx : a == 1 ? h.ny : h.nz;
    // Brings the range into the level and keeps last from falling below first, so at least one
    // node remains.
    first = std::clamp(first, 0LL, n - 1);
    last = std::clamp(last, first, n - 1);
    // A single node is widened by its upper neighbour, or by the lower one at the end of the axis:
    // with 10 nodes, 4..4 becomes 4..5 and 9..9 becomes 8..9.
    if (last == first && n > 1)
        (last + 1 < n ? last : first) += last + 1 < n ? 1 : -1;
}

double Spacing(const GridHeader& h, int a)
{
    const double lo[3] = {h.xMin, h.yMin, h.zMin}, hi[3] = {h.xMax, h.yMax, h.zMax};
    const long long n = a == 0 ? h.nx : a == 1 ? h.ny : h.nz;
    // 0 for an axis of one node, which has no spacing; a caller that divides by it must test for
    // that.
    return n > 1 ? (hi[a] - lo[a]) / double(n - 1) : 0;
}

} // namespace

namespace {

// A volume read from the store that is not yet the document's.
struct StagedVolume {
    GridHeader header;
    std::vector<float> values;
    StoreSource source;
};

} // namespace

// Reads the nodes first..last, both inclusive, into `out` with x fastest; `out` must have room for
// the product of the three counts. The box is split along chunk borders and the pieces are read in
// parallel. After a failure or a stop `out` may be partly filled.
Result ReadStoreNodes(ZarrStore& store, int level, const long long first[3], const long long last[3], float* out,
                      ProgressReporter* reporter, const char* caption, bool cancellable)
{
    if (level < 0 || level >= store.LevelCount())
        return Result::Fail(-3, "文件格式不对！");
    const ZarrLevel& l = store.Level(level);
    const std::int64_t size[3] = {l.nx(), l.ny(), l.nz()};
    for (int a = 0; a < 3; ++a)
        if (first[a] < 0 || last[a] < first[a] || last[a] >= size[a])
            return Result::Fail(-3, "文件格式不对！");
    const long long c[3] = {l.chunks[2], l.chunks[1], l.chunks[0]}; // x, y, z
    long long c0[3], n[3], count[3];
    // With chunks of 64 nodes, first 100 and last 200 give c0 = 1, n = 3 chunks and count = 101
    // nodes.
    for (int a = 0; a < 3; ++a) {
        c0[a] = first[a] / c[a];
        n[a] = last[a] / c[a] - c0[a] + 1;
        count[a] = last[a] - first[a] + 1;
    }
    const std::size_t pieces = std::size_t(n[0] * n[1] * n[2]);
    NullProgress none;
    ProgressScope progress(reporter ? *reporter : none, caption ? caption : "", 0, 1000, 1);
    if (cancellable)
        progress.AllowCancel();
    std::size_t shown = 0;
    // One buffer per worker, reused from piece to piece, so that threads share none and
    // allocations stay few.
    std::vector<std::vector<float>> scratch(ParallelWorkers(pieces));
    std::mutex failMutex;
    Result failure;
    std::atomic<bool> failed{false};
    try {
        ParallelFor(
            pieces,
            [&](std::size_t item, std::size_t worker) {
                // Once a piece has failed, those not yet started are skipped.
                if (failed)
                    return;
                // Pieces are numbered with x fastest: with n = 3, 2, 2, item 7 is the chunk at
                // offset 1, 0, 1 from c0.
                const long long at[3] = {c0[0] + (long long)(item % std::size_t(n[0])),
                                         c0[1] + (long long)(item / std::size_t(n[0]) % std::size_t(n[1])),
                                         c0[2] + (long long)(item / std::size_t(n[0] * n[1]))};
                long long lo[3], hi[3]; // the piece's nodes, [lo, hi)
                for (int a = 0; a < 3; ++a) {
                    // Clips the chunk to the box: for nodes 100..200 and chunks of 64, chunk 1
                    // gives [100, 128) and chunk 3 gives [192, 201).
                    lo[a] = std::max(first[a], at[a] * c[a]);
                    hi[a] = std::min(last[a] + 1, (at[a] + 1) * c[a]);
                }
                const long long w = hi[0] - lo[0], h = hi[1] - lo[1], d = hi[2] - lo[2];
                std::vector<float>& piece = scratch[worker];
                piece.resize(std::size_t(w * h * d));
                const Result r = store.ReadRegion(level, lo[0], hi[0], lo[1], hi[1], lo[2], hi[2], piece.data());
                if (!r) {
                    std::lock_guard<std::mutex> lock(failMutex);
                    // Only the first failure is kept; later ones find the flag set already.
                    if (!failed.exchange(true))
                        failure = r;
                    return;
                }
                // Rows are copied one by one, as a row of the piece is shorter than a row of `out`
                // when the box spans several chunks. The pieces do not overlap, so workers write
                // into `out` without a lock.
                for (long long z = 0; z < d; ++z)
                    for (long long y = 0; y < h; ++y)
                        std::memcpy(out + std::size_t(((lo[2] - first[2] + z) * count[1] + (lo[1] - first[1] + y)) *
                                                                    count[0] + (lo[0] - first[0])),
                                    piece.data() + std::size_t((z * h + y) * w), std::size_t(w) * sizeof(float));
            },
            [&](std::size_t done) {
                // Scales the pieces done to the 1000 steps of the indicator: 3 of 8 pieces bring
                // it to 375. `shown` is a plain counter, so this callback must not run on two
                // threads at once.
                for (const std::size_t to = done * 1000 / std::max<std::size_t>(pieces, 1); shown < to; ++shown)
                    progress.Step();
                StopIfCancelled(progress, cancellable);
            });
    } catch (const WorkCancelled&) {
        return Result::Cancelled();
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "分配内存失败！");
    }
    return failed ? failure : Result::Ok();
}

namespace {

// The region of ReadStoreRegion, read without touching the document.
Result ReadRegionStaged(const CVoxDoc& doc, const double lo[3], const double hi[3], std::uint64_t budget,
                        double bytesPerNode, ProgressReporter* progress, bool cancellable, StagedVolume& out)
{
    // The document does not come from a store; the failure carries no message of its own.
    if (!doc.store.Active())
        return Result::Fail(GridBadFormat, {});
    ZarrStore store;
    Result r = store.Open(doc.store.path, 0);
    if (!r)
        return Result::Fail(GridOpenError, r.message);
    int level = store.LevelCount() - 1;
    long long first[3], last[3];
    // The box is measured in each level's own nodes, and the first level that fits is taken. At 12
    // bytes per node, a box of 400 nodes a side needs 768 million bytes; if the next level has 200
    // a side, it needs 96 million. The last level is taken even when it does not fit. Leaving the
    // loop at once keeps first and last as worked out for the chosen level.
    for (int l = 0; l < store.LevelCount(); ++l) {
        const GridHeader h = store.Header(l);
        double nodes = 1;
        for (int a = 0; a < 3; ++a) {
            RegionNodes(h, a, lo[a], hi[a], first[a], last[a]);
            nodes *= double(last[a] - first[a] + 1);
        }
        if (nodes * bytesPerNode <= double(budget) || l + 1 == store.LevelCount()) {
            level = l;
            break;
        }
    }
    const GridHeader h = store.Header(level);
    GridHeader region = h;
    const double min[3] = {h.xMin, h.yMin, h.zMin};
    double* rmin[3] = {&region.xMin, &region.yMin, &region.zMin};
    double* rmax[3] = {&region.xMax, &region.yMax, &region.zMax};
    std::int32_t* count[3] = {&region.nx, &region.ny, &region.nz};
    // The region's extents are put on its outer nodes, not on the box asked for: with a minimum of
    // 0 and a spacing of 2, nodes 5..10 give 6 nodes from 10 to 20.
    for (int a = 0; a < 3; ++a) {
        const double d = Spacing(h, a);
        *count[a] = std::int32_t(last[a] - first[a] + 1);
        *rmin[a] = min[a] + double(first[a]) * d;
        *rmax[a] = min[a] + double(last[a]) * d;
    }
    std::vector<float> values;
    try {
        values.resize(region.NodeCount());
    } catch (const std::bad_alloc&) {
        return Result::Fail(GridNoMemory, "分配内存失败！");
    }
    r = ReadStoreNodes(store, level, first, last, values.data(), progress, "读入切割区域...", cancellable);
    if (r.cancelled())
        return r;
    if (!r)
        return Result::Fail(r.code == -4 ? GridNoMemory : GridBadFormat, r.message);
    out.header = region;
    out.values = std::move(values);
    // Copied from the document so that the path and overviewLevel carry over; only the level and
    // the region's fields are set anew.
    out.source = doc.store;
    out.source.level = level;
    out.source.region = true;
    for (int a = 0; a < 3; ++a)
        out.source.first[a] = first[a], out.source.last[a] = last[a];
    return Result::Ok();
}

// The staged volume's classes, groups and surfaces built beside the document
// (cancellable); only once all is built does it become the document's, with
// no cut left in the view (`shown`). While the work runs, and when it is
// stopped or fails, the document and the view are as they were; surfaces
// that did not fit leave the volume shown without them, the result saying so.
Result ShowStaged(CVoxDoc& doc, ViewState& view, StagedVolume&& v, const ColorScale& colors,
                  ProgressReporter* progress, bool& shown)
{
    CVoxDoc staged;
    staged.grid.SetHeader(v.header);
    staged.grid.values = std::move(v.values);
    // The second document takes the colours and display settings too, so that what is built from
    // them suits the real one.
    staged.colorScale = colors;
    staged.display = doc.display;
    ViewState stagedView = view;
    const Result prepared = PrepareVolumeDisplay(staged, stagedView, progress, true, true);
    // A failed result does not end it here as long as the staged view shows data. Without data, a
    // result that is Ok is turned into a failure without a message, so the caller does not take it
    // for success.
    if (prepared.cancelled() || !stagedView.dataShown())
        return prepared.ok() ? Result::Fail(-1, {}) : prepared;
    // The building is over and there is no more point to stop at; the parts are moved across
    // together, so that grid, classes and meshes belong to one volume.
    doc.ClearVolume();
    doc.grid = std::move(staged.grid);
    doc.classes = std::move(staged.classes);
    doc.meshes = std::move(staged.meshes);
    doc.display = staged.display; // the axes settled on the new extents
    doc.colorScale = colors;
    doc.ResetSliceState();
    doc.store = std::move(v.source);
    doc.Touch();
    // Only these two are taken from the staged view; apart from the cut, the rest of the user's
    // view stays.
    view.shown = stagedView.shown;
    view.layerStates = stagedView.layerStates;
    // Six zeros are what ShowStoreRegion reads as no cut, so calling it again does nothing until a
    // new cut is set.
    view.cutX1 = view.cutX2 = view.cutY1 = view.cutY2 = view.cutZ1 = view.cutZ2 = 0;
    shown = true;
    // May be a failure although `shown` is true, so a caller has to look at both.
    return prepared;
}

} // namespace

Result ReadStoreRegion(CVoxDoc& doc, const double lo[3], const double hi[3], std::uint64_t budget,
                       double bytesPerNode, ProgressReporter* progress)
{
    StagedVolume v;
    // Not cancellable, and neither classes nor surfaces are built here; a failed read returns
    // before the document is changed.
    if (const Result r = ReadRegionStaged(doc, lo, hi, budget, bytesPerNode, progress, false, v); !r)
        return r;
    // Copied before ClearVolume and put back after it, so that the region keeps the document's
    // colours.
    const ColorScale colors = doc.colorScale;
    doc.ClearVolume();
    doc.grid.SetHeader(v.header);
    doc.grid.values = std::move(v.values);
    doc.ResetSliceState();
    doc.colorScale = colors;
    doc.store = std::move(v.source);
    return Result::Ok();
}

Result ShowStoreRegion(CVoxDoc& doc, ViewState& view, std::uint64_t budget, double bytesPerNode,
                       ProgressReporter* progress, bool& shown)
{
    shown = false;
    const double lo[3] = {view.cutX1, view.cutY1, view.cutZ1}, hi[3] = {view.cutX2, view.cutY2, view.cutZ2};
    bool allZero = true;
    for (int a = 0; a < 3; ++a)
        allZero = allZero && lo[a] == 0 && hi[a] == 0;
    // Ok with `shown` still false tells the caller that there was nothing to do here.
    if (allZero || !doc.HasVolume() || view.rawPointsShown())
        return Result::Ok();
    const double gridLo[3] = {doc.grid.xMin, doc.grid.yMin, doc.grid.zMin};
    const double gridHi[3] = {doc.grid.xMax, doc.grid.yMax, doc.grid.zMax};
    for (int a = 0; a < 3; ++a) {
        // Written as a negated comparison so that a NaN bound is refused as well.
        if (!(lo[a] <= hi[a]))
            return Result::Fail(-1, "切割体大小设置不正确！");
        // Touching is enough: on a grid from 0 to 100, a box from 100 to 120 passes and one from
        // 101 to 120 does not.
        if (hi[a] < gridLo[a] || lo[a] > gridHi[a])
            return Result::Fail(-1, "切割体不在数据范围内！");
    }
    StagedVolume v;
    // The box is read from the store and not from the grid shown, so a smaller cut inside a region
    // can reach a finer level.
    if (const Result r = ReadRegionStaged(doc, lo, hi, budget, bytesPerNode, progress, true, v); !r)
        return r; // stopped or failed: the level shown stays
    return ShowStaged(doc, view, std::move(v), doc.colorScale, progress, shown);
}

Result ShowStoreOverview(CVoxDoc& doc, ViewState& view, ProgressReporter* progress, bool& shown)
{
    shown = false;
    // Without a region on show there is nothing to return from.
    if (!doc.store.region)
        return Result::Ok();
    // The level the store opened at, read and built beside the region shown
    // (which stays when the user stops either).
    ZarrStore store;
    Result r = store.Open(doc.store.path, 0);
    const int level = doc.store.overviewLevel;
    if (r && level >= store.LevelCount())
        r = Result::Fail(-3, "文件格式不对！");
    VolumeData read;
    if (r)
        r = store.ReadLevel(level, read, progress, true);
    // A stop by the user leaves here too, with the document and the view untouched.
    if (!r)
        return r;
    // The copied source still describes the region; its level, flag and node ranges are reset
    // below to those of the whole level.
    StagedVolume v{read.header, std::move(read.values), doc.store};
    v.source.level = level;
    v.source.region = false;
    for (int a = 0; a < 3; ++a)
        v.source.first[a] = v.source.last[a] = 0;
    return ShowStaged(doc, view, std::move(v), doc.colorScale, progress, shown); // the colours as the user left them
}

Result ReadStoreSlice(const CVoxDoc& doc, VolumeSlice& slice, bool& read)
{
    read = false;
    // At level 0 the grid shown already has the finest values, so there is nothing better to read;
    // `read` stays false.
    if (!doc.store.Active() || doc.store.level == 0 || slice.axis < 0 || slice.axis > 2)
        return Result::Ok();
    ZarrStore store;
    Result r = store.Open(doc.store.path, 0);
    // When the store did not open, the empty header only fills the variable: the steps that would
    // use it are skipped until the failure is returned.
    const GridHeader h = r ? store.Header(0) : GridHeader{};
    const double lo[3] = {doc.grid.xMin, doc.grid.yMin, doc.grid.zMin};
    const double hi[3] = {doc.grid.xMax, doc.grid.yMax, doc.grid.zMax};
    long long first[3] = {0, 0, 0}, last[3] = {0, 0, 0};
    if (r) {
        for (int a = 0; a < 3; ++a)
            RegionNodes(h, a, lo[a], hi[a], first[a], last[a]);
        // The level-0 node nearest the slice's position.
        const int axis = slice.axis;
        const double at = lo[axis] + double(slice.index) * Spacing(doc.grid, axis);
        const double d = Spacing(h, axis);
        const double hmin[3] = {h.xMin, h.yMin, h.zMin};
        const long long n[3] = {h.nx, h.ny, h.nz};
        // Narrows the box to one node along the slice's axis. With both grids starting at 0, index
        // 3 at a shown spacing of 4 lies at 12, which is node 12 at a level-0 spacing of 1. The
        // clamp keeps rounding inside the level.
        first[axis] = last[axis] = d > 0 ? std::clamp<long long>(std::llround((at - hmin[axis]) / d), 0, n[axis] - 1) : 0;
    }
    const int line = VolumeSlice::LineAxis(slice.axis), sweep = VolumeSlice::SweepAxis(slice.axis);
    const long long count[3] = {last[0] - first[0] + 1, last[1] - first[1] + 1, last[2] - first[2] + 1};
    std::vector<float> plane, image;
    try {
        if (r) {
            plane.resize(std::size_t(count[0] * count[1] * count[2]));
            image.resize(plane.size());
        }
    } catch (const std::bad_alloc&) {
        r = Result::Fail(-4, "分配内存失败！");
    }
    // No reporter is passed, so this read shows no progress and cannot be stopped.
    if (r)
        r = ReadStoreNodes(store, 0, first, last, plane.data());
    if (!r)
        return r;
    // Row = sweep node, column = line node, as the slice's images are laid out.
    const long long cols = count[line], rows = count[sweep];
    // The entry of the slice's own axis stays 0, as the plane is one node thick.
    long long at[3] = {0, 0, 0};
    for (long long k = 0; k < rows; ++k)
        for (long long i = 0; i < cols; ++i) {
            at[line] = i, at[sweep] = k;
            // The plane has x fastest, the image its line axis. Were line y with 5 nodes and sweep
            // x with 4, then i = 3, k = 2 would copy plane value 14 to image value 13.
            image[std::size_t(k * cols + i)] = plane[std::size_t(at[0] + count[0] * (at[1] + count[1] * at[2]))];
        }
    // The slice is changed only now, so a failure above leaves its earlier image in place.
    slice.fineImage = std::move(image);
    slice.fineCols = int(cols);
    slice.fineRows = int(rows);
    read = true;
    return Result::Ok();
}

} // namespace vox
