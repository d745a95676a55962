// slice: the slicer's "输出" for one slice, without the window.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "cli/commands.h"
#include "cli/json.h"
#include "core/base/blank.h"
#include "core/base/parallel.h"
#include "core/service/shown.h"
#include "core/base/ui.h"
#include "core/formats/gridfile.h"
#include "core/formats/slicefile.h"
#include "core/model/voxdoc.h"
#include "core/store/gridfilestore.h"
#include "core/store/storedoc.h"
#include "core/store/zarrstore.h"

namespace vox::cli {

namespace {

// Takes the text only if strtol consumes it to the end and the number fits an int: "12" gives 12,
// while "12x" stops at 'x' and is refused. The callers rely on the range check when they later
// narrow the long to int.
bool ParseWhole(const std::string& text, long& out)
{
    // strtol on an empty string stops at the terminating NUL, which would pass for a valid 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno but never resets it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    out = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && out >= INT_MIN && out <= INT_MAX;
}

void PrintSliceJson(int axis, long index, long tilt, const VolumeSlice& slice, long long nodes, long long outside, bool grid)
{
    Json j;
    j.beginObject();
    j.key("axis").value(std::string(1, "xyz"[axis])).key("index").value(int(index)).key("tilt").value(int(tilt));
    j.key("columns").value(slice.SampleCount()).key("rows").value(slice.SweepCount()).key("nodes").value(nodes);
    j.key("outside").value(outside);
    j.key("format").value(std::string(grid ? "grid" : "table"));
    j.endObject();
    std::printf("%s\n", j.text().c_str());
}

// The two node planes of a store around plane `index` of `axis` as a grid of
// two nodes across (the box shrunk to them); counts receives the store's
// counts, sliceIndex the plane's index in the small grid. Nothing is read
// when index lies outside the axis.
int LoadStorePlanes(CVoxDoc& doc, const std::string& path, int axis, long index, int counts[3], int& sliceIndex)
{
    // A chunked store, or a grid file read in place.
    const bool grid = !IsZarrStore(path);
    ZarrStore store;
    GridFileStore file;
    // A store's chunks are read on every core, each decoded once: no cache.
    Result r = grid ? file.Open(path) : store.Open(path, 0);
    if (r && !grid)
        r = store.SettleValueRange(); // the range the whole volume would have once read
    if (!r) {
        Ui::message(r.message);
        return kExitFailed;
    }
    GridHeader h = grid ? file.header() : store.Header(0);
    counts[0] = h.nx;
    counts[1] = h.ny;
    counts[2] = h.nz;
    if (index < 0 || index >= counts[axis])
        return kExitOk;
    const long i0 = std::min<long>(index, counts[axis] - 2);
    sliceIndex = int(index - i0);
    double* lo[3] = {&h.xMin, &h.yMin, &h.zMin};
    double* hi[3] = {&h.xMax, &h.yMax, &h.zMax};
    const double a = *lo[axis], span = *hi[axis] - *lo[axis], n = double(counts[axis] - 1);
    *lo[axis] = a + span * double(i0) / n;
    *hi[axis] = a + span * double(i0 + 1) / n;
    std::int64_t b[3][2] = {{0, h.nx}, {0, h.ny}, {0, h.nz}};
    b[axis][0] = i0;
    b[axis][1] = i0 + 2;
    (axis == 0 ? h.nx : axis == 1 ? h.ny : h.nz) = 2;
    std::vector<float> values;
    try {
        values.resize(h.NodeCount());
    } catch (const std::bad_alloc&) {
        Ui::message("分配内存失败！");
        return kExitFailed;
    }
    const long long first[3] = {b[0][0], b[1][0], b[2][0]}, last[3] = {b[0][1] - 1, b[1][1] - 1, b[2][1] - 1};
    r = grid ? file.ReadRegion(b[0][0], b[0][1], b[1][0], b[1][1], b[2][0], b[2][1], values.data())
             : ReadStoreNodes(store, 0, first, last, values.data());
    if (!r) {
        Ui::message(r.message);
        return kExitFailed;
    }
    doc.ClearVolume();
    doc.grid.SetHeader(h);
    doc.grid.values = std::move(values);
    doc.ResetSliceState();
    doc.SpreadColorScale();
    return kExitOk;
}

// The nodes a slice of a store samples, read from the bricks the slice
// crosses only: the brick cells of the slice's plane that hold one of its
// samples, each with every brick along the sweep axis, decoded on every core.
Result GatherStoreSlice(const ZarrStore& store, const VolumeSlice& slice, SliceNodeValues& out)
{
    const ZarrLevel& l = store.Level(0);
    const int n = slice.SampleCount(), m = slice.SweepCount();
    try {
        out.values.assign(std::size_t(n) * std::size_t(m), kBlankValue);
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "分配内存失败！");
    }
    // Chunk edge of each volume axis (x, y, z), and the axes of a sample's two coordinates and of the sweep.
    const std::int64_t edge[3] = {l.chunks[2], l.chunks[1], l.chunks[0]};
    const int sampleAxis[3][2] = {{0, 2}, {0, 1}, {1, 2}};
    const int a0 = sampleAxis[slice.axis][0], a1 = sampleAxis[slice.axis][1], sweep = VolumeSlice::SweepAxis(slice.axis);
    // The samples of each brick cell of the plane.
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<int>> cells;
    for (int i = 0; i < n; ++i) {
        const VolumeSlice::Sample& p = slice.samples[std::size_t(i)];
        if (p[0] >= 0 && p[1] >= 0)
            cells[{p[0] / edge[a0], p[1] / edge[a1]}].push_back(i);
    }
    struct Item {
        const std::vector<int>* samples;
        std::int64_t brick[3]; // x, y, z brick index
    };
    std::vector<Item> items;
    const std::int64_t sweepBricks = (m + edge[sweep] - 1) / edge[sweep];
    for (const auto& [cell, samples] : cells)
        for (std::int64_t b = 0; b < sweepBricks; ++b) {
            Item it{&samples, {0, 0, 0}};
            it.brick[a0] = cell.first;
            it.brick[a1] = cell.second;
            it.brick[sweep] = b;
            items.push_back(it);
        }
    std::vector<std::vector<float>> bricks(ParallelWorkers(items.size()));
    std::mutex failMutex;
    Result failure;
    std::atomic<bool> failed{false};
    ParallelFor(items.size(), [&](std::size_t item, std::size_t worker) {
        if (failed)
            return;
        const Item& it = items[item];
        std::vector<float>& brick = bricks[worker];
        if (Result r = store.ReadChunk(0, it.brick[2], it.brick[1], it.brick[0], brick); !r) {
            std::lock_guard<std::mutex> lock(failMutex);
            if (!failed.exchange(true))
                failure = r;
            return;
        }
        const std::int64_t k0 = it.brick[sweep] * edge[sweep], k1 = std::min<std::int64_t>(m, k0 + edge[sweep]);
        for (int i : *it.samples)
            for (std::int64_t k = k0; k < k1; ++k) {
                int x, y, z;
                slice.Node(int(k), i, x, y, z);
                const std::int64_t bx = x - it.brick[0] * edge[0], by = y - it.brick[1] * edge[1],
                                   bz = z - it.brick[2] * edge[2];
                out.values[std::size_t(k) * std::size_t(n) + std::size_t(i)] =
                    brick[std::size_t((bz * edge[1] + by) * edge[0] + bx)];
            }
    });
    return failed ? failure : Result::Ok();
}

// The nodes a slice samples, from the slabs of a store's layers the slice
// reaches (every layer for a slice swept along z), one slab at a time.
Result GatherSlabSlice(const VolumeStore& store, const VolumeSlice& slice, SliceNodeValues& out)
{
    const GridHeader& h = store.header();
    const int n = slice.SampleCount(), m = slice.SweepCount();
    try {
        out.values.assign(std::size_t(n) * std::size_t(m), kBlankValue);
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "分配内存失败！");
    }
    // The layers the samples reach: a Y slice is swept along z, the others hold z in their samples.
    int z0 = h.nz, z1 = 0;
    for (int i = 0; i < n; ++i) {
        const VolumeSlice::Sample& p = slice.samples[std::size_t(i)];
        if (p[0] < 0 || p[1] < 0)
            continue;
        const int lo = slice.axis == 1 ? 0 : p[1], hi = slice.axis == 1 ? h.nz - 1 : p[1];
        z0 = std::min(z0, lo);
        z1 = std::max(z1, hi + 1);
    }
    const std::uint64_t layer = std::uint64_t(h.nx) * std::uint64_t(h.ny) * sizeof(float);
    const std::int32_t depth = std::int32_t(std::clamp<std::uint64_t>(MemoryBudget() / 2 / layer, 1, std::uint64_t(h.nz)));
    for (int z = z0; z < z1; z += depth) {
        ZSlab slab;
        if (Result r = store.ReadSlab(z, std::min(z1, z + depth), 0, slab); !r)
            return r;
        for (int k = 0; k < m; ++k)
            for (int i = 0; i < n; ++i) {
                int x, y, zz;
                if (slice.Node(k, i, x, y, zz) && zz >= slab.zBegin && zz < slab.zEnd)
                    out.values[std::size_t(k) * std::size_t(n) + std::size_t(i)] = slab.at(x, y, zz, h.nx, h.ny);
            }
    }
    return store.Status();
}

} // namespace

int CmdSlice(const std::vector<std::string>& argv)
{
    const char* usage = "slice GRID --axis x|y|z --index I [--tilt DEG] --out FILE [--array NAME]";
    Args a = ParseArgs(argv, {"axis", "index", "tilt", "out", "array"});
    if (auto stop = CheckArgs(a, usage,
                              "Makes one slice of GRID at node index I (from 0) along the axis, tilted by DEG\n"
                              "whole degrees (the tilt is held within -90 .. 90), and writes it as the slicer's\n"
                              "\"输出\" does: FILE ending in .grd gets a Surfer 6 binary grid, any other name a\n"
                              "comma-separated table \"a,b,value\". Prints JSON: axis, index, tilt, columns\n"
                              "(samples), rows (sweep layers), nodes (nodes with a value), outside (samples\n"
                              "outside the grid times rows) and format.\n",
                              1, "expected one grid file"))
        return *stop;
    const auto axisText = a.get("axis"), indexText = a.get("index"), out = a.get("out");
    const auto tiltText = a.get("tilt");
    int axis = -1;
    if (axisText && (*axisText == "x" || *axisText == "X"))
        axis = 0;
    else if (axisText && (*axisText == "y" || *axisText == "Y"))
        axis = 1;
    else if (axisText && (*axisText == "z" || *axisText == "Z"))
        axis = 2;
    if (axis < 0)
        return UsageError(usage, "--axis is x, y or z");
    long index = 0, tilt = 0;
    if (!indexText || !ParseWhole(*indexText, index))
        return UsageError(usage, "--index needs a whole number");
    if (tiltText && !ParseWhole(*tiltText, tilt))
        return UsageError(usage, "--tilt needs whole degrees");
    if (!out || out->empty())
        return UsageError(usage, "--out is required");

    if (StreamsInput(a.positional[0]) && tilt != 0) {
        // A tilted plane of a store: only the bricks it crosses are read; of a
        // grid file larger than the budget, only the slabs of the layers it crosses.
        const bool zarr = IsZarrStore(a.positional[0]);
        ZarrStore store;
        GridFileStore file;
        Result r = zarr ? store.Open(a.positional[0], 0) : file.Open(a.positional[0]);
        if (r && zarr)
            r = store.SettleValueRange(); // the range the whole volume would have once read
        if (!r) {
            Ui::message(r.message);
            return kExitFailed;
        }
        const GridHeader h = zarr ? store.Header(0) : file.header();
        const int counts[3] = {h.nx, h.ny, h.nz};
        if (index < 0 || index >= counts[axis]) {
            std::fprintf(stderr, "voxmira-cli: index %ld is outside the %s axis (0 .. %d)\n", index, axisText->c_str(),
                         counts[axis] - 1);
            return kExitFailed;
        }
        VolumeSlice slice(h);
        if (slice.Init(axis, int(index)) < 0) {
            Ui::message("分配内存失败！");
            return kExitFailed;
        }
        slice.Rotate(double(tilt) * kSliceDegree);
        SliceNodeValues nodes;
        nodes.valueMin = h.valueMin;
        nodes.valueMax = h.valueMax;
        if (r = zarr ? GatherStoreSlice(store, slice, nodes) : GatherSlabSlice(file, slice, nodes); !r) {
            Ui::message(r.message);
            return kExitFailed;
        }
        const bool grid = IsSliceGridName(*out);
        if (!ShowResult(WriteSliceDataByName(*out, slice, nodes)))
            return kExitFailed;
        long long found = 0, outside = 0;
        CountSliceNodes(slice, nodes, found, outside);
        PrintSliceJson(axis, index, tilt, slice, found, outside, grid);
        return kExitOk;
    }

    CVoxDoc doc;
    int counts[3] = {0, 0, 0};
    int sliceIndex = int(index);
    if (StreamsInput(a.positional[0]) && tilt == 0) {
        // A plane of a store (or of a grid file larger than the budget): only
        // the two node planes the slice lies on are read.
        if (const int code = LoadStorePlanes(doc, a.positional[0], axis, index, counts, sliceIndex); code != kExitOk)
            return code;
    } else {
        if (!LoadVolume(doc, a))
            return kExitFailed;
        counts[0] = doc.grid.nx;
        counts[1] = doc.grid.ny;
        counts[2] = doc.grid.nz;
    }
    if (index < 0 || index >= counts[axis]) {
        std::fprintf(stderr, "voxmira-cli: index %ld is outside the %s axis (0 .. %d)\n", index, axisText->c_str(),
                     counts[axis] - 1);
        return kExitFailed;
    }
    const int added = doc.slices.Add(axis, sliceIndex, doc.grid.Header());
    if (added <= 0) {
        Ui::message("分配内存失败！");
        return kExitFailed;
    }
    VolumeSlice& slice = doc.slices.lists[std::size_t(axis)].back();
    if (tilt != 0)
        slice.Rotate(double(tilt) * kSliceDegree);

    const bool grid = IsSliceGridName(*out);
    if (WriteSliceByName(*out, slice, doc.grid) < 0)
        return kExitFailed;

    long long nodes = 0, outside = 0;
    CountSliceNodes(slice, doc.grid, nodes, outside);
    PrintSliceJson(axis, index, tilt, slice, nodes, outside, grid);
    return kExitOk;
}

} // namespace vox::cli
