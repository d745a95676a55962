// slice: the slicer's "输出" for one slice, without the window.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "cli/commands.h"
#include "cli/json.h"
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

bool ParseWhole(const std::string& text, long& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && out >= INT_MIN && out <= INT_MAX;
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

    const int n = slice.SampleCount(), m = slice.SweepCount();
    long long nodes = 0, outside = 0;
    CountSliceNodes(slice, doc.grid, nodes, outside);
    Json j;
    j.beginObject();
    j.key("axis").value(std::string(1, "xyz"[axis])).key("index").value(int(index)).key("tilt").value(int(tilt));
    j.key("columns").value(n).key("rows").value(m).key("nodes").value(nodes).key("outside").value(outside);
    j.key("format").value(std::string(grid ? "grid" : "table"));
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

} // namespace vox::cli
