// scene, scene-info, points: the scene file and the point table of the batch tool.
#include <cmath>
#include <cstdio>

#include "cli/commands.h"
#include "core/service/shownsteps.h"
#include "core/service/shown.h"
#include "core/store/storedoc.h"
#include "core/store/zarrstore.h"
#include "cli/json.h"
#include "core/formats/gridfile.h"
#include "core/formats/pointtable.h"
#include "core/scene/scenefile.h"
#include "core/service/open.h"
#include "core/model/axes.h"
#include "core/base/ui.h"
#include "core/model/voxdoc.h"
#include "core/volume/loading.h"

namespace vox::cli {

// Three batch commands work here on one document: one loads a grid, prepares it for display and
// writes it as a scene file, one reads a scene file back and prints its contents as JSON, and one
// writes a grid's nodes as a point table. Each command parses its arguments first and returns the
// exit code of the first step that fails. The scene commands pass a document and a view state from
// the loading step to the writing or printing step. A chunked store is loaded at a pyramid level
// chosen to fit the budget, while the point table command streams large inputs instead.
int LoadShownGrid(CVoxDoc& doc, ViewState& view, const std::string& path, int mode, const std::string& array)
{
    if (IsZarrStore(path)) {
        // The finest pyramid level whose values, classes and (iso mode) surfaces fit the budget.
        int level = 0;
        // The level found comes back in level. Isosurface mode passes twice the figure of the
        // other modes, so the same store may be shown at a coarser level there.
        if (!ShowResult(ReadStoreLevel(doc, path, -1, &Ui::progress(), mode == 0 ? 10.0 : 5.0, &level)))
            return kExitFailed;
        // The node counts are those of the level read, which can be smaller than the store's own.
        // The line goes to stderr, which leaves stdout to results.
        std::fprintf(stderr, "voxmira-cli: store level %d shown (%d x %d x %d nodes)\n", level, doc.grid.nx,
                     doc.grid.ny, doc.grid.nz);
        // The mode has to be in the document before the display is prepared; the grid file branch
        // hands it over as an argument instead. The array name plays no part for a store.
        doc.display.displayMode = mode;
        return PrepareVolumeDisplayShown(doc, view) == 0 ? kExitOk : kExitFailed;
    }
    return OpenAndPrepareShown(doc, view, path, mode, array) == 0 ? kExitOk : kExitFailed;
}

// An empty result means carry on; a value is the exit code to return. Without the option, mode
// keeps what the caller put there, so the caller's initial value is the default. The match is
// exact: "volume" gives 2, "Volume" is a usage error.
std::optional<int> ParseModeOption(const Args& a, const char* usage, int& mode)
{
    if (auto m = a.get("mode")) {
        if (*m == "iso")
            mode = 0;
        else if (*m == "voxel")
            mode = 1;
        else if (*m == "volume")
            mode = 2;
        else
            return UsageError(usage, "--mode is iso, voxel or volume");
    }
    return std::nullopt;
}

int CmdScene(const std::vector<std::string>& argv)
{
    const char* usage = "scene GRID --out FILE.g3d [--mode iso|voxel|volume] [--array NAME]";
    Args a = ParseArgs(argv, {"out", "mode", "array"});
    // Passing this check is what allows positional[0] to be read below.
    if (auto stop = CheckArgs(a, usage, "Opens the grid file GRID as the window does with the graphics-control dialog\n"
                    "confirmed with its defaults and writes what \"保存为\" writes as a scene file.\n"
                    "  --mode iso|voxel    isosurfaces or voxels (default voxel, as the dialog proposes)\n",
                    1, "expected one grid file"))
        return *stop;
    std::string out;
    if (auto stop = RequireOption(a, "out", usage, out))
        return *stop;
    int mode = 1;
    if (auto stop = ParseModeOption(a, usage, mode))
        return *stop;
    CVoxDoc doc;
    ViewState view;
    // The output is named only after loading and preparation succeed, so a failed load does not
    // touch FILE.g3d.
    if (const int r = LoadShownGrid(doc, view, a.positional[0], mode, a.get("array").value_or("")); r != kExitOk)
        return r;
    return WriteSceneFile(out, doc, view) == SceneOk ? kExitOk : kExitFailed;
}

int CmdSceneInfo(const std::vector<std::string>& argv)
{
    const char* usage = "scene-info FILE.g3d";
    Args a = ParseArgs(argv, {});
    if (auto stop = CheckArgs(a, usage, "Reads a scene file as File Open does and prints JSON: version, displayMode,\n"
                    "nx, ny, nz, extents, colorCount, colors ([value, r, g, b] each), viewDistance,\n"
                    "pan, axisTitles, sliceCounts, layerStates (as stored), terrainPresent,\n"
                    "objectCount, and nodeSum, nodeMin, nodeMax over every node value as the file\n"
                    "holds it (2e10 for a node that is not drawn). What the file's version or its\n"
                    "colour marker does not hold is null.\n", 1, "expected one scene file"))
        return *stop;
    CVoxDoc doc;
    ViewState view;
    SceneFileInfo info;
    if (ReadSceneFile(a.positional[0], doc, view, &info) != SceneOk)
        return kExitFailed;

    const VolumeGrid& g = doc.grid;
    Json j;
    j.beginObject();
    j.key("version").value(info.version);
    j.key("displayMode").value(doc.display.displayMode);
    j.key("nx").value(g.nx).key("ny").value(g.ny).key("nz").value(g.nz);
    j.key("extents").beginObject();
    j.key("xMin").value(g.xMin).key("yMin").value(g.yMin).key("zMin").value(g.zMin);
    j.key("xMax").value(g.xMax).key("yMax").value(g.yMax).key("zMax").value(g.zMax);
    j.key("valueMin").value(g.valueMin).key("valueMax").value(g.valueMax);
    j.endObject();
    // The flag decides, not the scale in doc, so a file without stored colours prints null rather
    // than whatever that scale holds.
    if (info.colorsStored) {
        j.key("colorCount").value(doc.colorScale.count);
        j.key("colors").beginArray();
        // The array's length follows UsedCount(), not the count printed as colorCount.
        for (int e = 0; e < doc.colorScale.UsedCount(); ++e) {
            const auto& c = doc.colorScale.colors[std::size_t(e)];
            j.beginArray().value(double(doc.colorScale.values[std::size_t(e)]));
            j.value(int(c[0])).value(int(c[1])).value(int(c[2])).endArray();
        }
        j.endArray();
    } else {
        j.key("colorCount").null();
        j.key("colors").null();
    }
    j.key("viewDistance").value(double(view.viewDistance));
    j.key("pan").beginArray().value(double(view.panX)).value(double(view.panY)).value(double(view.panZ)).endArray();
    j.key("axisTitles").beginArray();
    for (const AxisSettings& axis : doc.display.axes)
        j.value(axis.title);
    j.endArray();
    j.key("sliceCounts").beginArray();
    for (int axis = 0; axis < 3; ++axis)
        j.value(doc.slices.count(axis));
    j.endArray();
    // Equality, not a minimum: any other version prints null for the three fields below. The keys
    // themselves are present either way.
    const bool tail = info.version == kSceneVersion;
    if (tail) {
        j.key("layerStates").beginArray();
        for (int s : info.layerStates)
            j.value(s);
        j.endArray();
        j.key("terrainPresent").boolean(info.terrainPresent);
        j.key("objectCount").value(info.objectCount);
    } else {
        j.key("layerStates").null();
        j.key("terrainPresent").null();
        j.key("objectCount").null();
    }
    // Blanks are not skipped: nodes 1, 3 and 2e10 give sum 20000000004, min 1 and max 2e10. The
    // sum is a double because a float near 2e10 would lose the small values. A NaN node would make
    // the sum NaN but leave lo and hi alone, since the comparisons with it are false. With no
    // nodes, lo and hi stay infinite.
    double sum = 0, lo = INFINITY, hi = -INFINITY;
    for (float v : g.values) {
        sum += v;
        lo = std::min(lo, double(v));
        hi = std::max(hi, double(v));
    }
    j.key("nodeSum").value(sum);
    j.key("nodeMin").value(lo);
    j.key("nodeMax").value(hi);
    j.endObject();
    // Printed in one go at the end, so a scene that cannot be read leaves stdout empty.
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

int CmdPoints(const std::vector<std::string>& argv)
{
    const char* usage = "points GRID --out TABLE [--array NAME]";
    Args a = ParseArgs(argv, {"out", "array"});
    if (auto stop = CheckArgs(a, usage, "Writes the grid as the point table of \"数据输出\": the line \"x,y,z,value\",\n"
                    "then \"%f,%f,%f,%f\" per node, x fastest; a node without a value gets\n"
                    "10000000000.000000, which the point reader drops. Prints JSON: nodes.\n",
                    1, "expected one grid file"))
        return *stop;
    std::string out;
    if (auto stop = RequireOption(a, "out", usage, out))
        return *stop;
    // Tested before anything is loaded; StorePoints writes the table and prints the same JSON
    // itself.
    if (StreamsInput(a.positional[0]))
        return StorePoints(a.positional[0], out); // a store or a large grid file: streamed, never held whole
    CVoxDoc doc;
    if (!LoadVolume(doc, a))
        return kExitFailed;
    const long long written = WritePointTable(out, doc.grid);
    // Only a negative count is a failure; zero is printed as a normal result.
    if (written < 0)
        return kExitFailed;
    Json j;
    j.beginObject().key("nodes").value(written).endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

} // namespace vox::cli
