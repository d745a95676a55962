// surfer, welllog: what the scene-object readers find in a file.
#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "cli/json.h"
#include "core/formats/surfergrid.h"
#include "core/objects/sceneobject.h"

namespace vox::cli {

// Reports what the scene-object readers find in a Surfer grid or a well log, as one JSON line per
// run. Both commands follow the same path: one SceneObject reads the file into its own fields, a
// negative result prints that object's messageText and ends with kExitFailed, and otherwise the
// fields are written out. The Surfer command also goes through the node values to count blanks and
// find the range of the rest.
int CmdSurfer(const std::vector<std::string>& argv)
{
    const char* usage = "surfer FILE";
    Args a = ParseArgs(argv, {});
    if (auto stop = CheckArgs(a, usage, "Reads a Surfer 6 (\"DSBB\") or Surfer 7 (\"DSRB\") binary GRID file as\n"
                    "\"添加Surfer GRID曲面\" does and prints as JSON: nCol nRow xMin xMax yMin yMax zMin\n"
                    "zMax dx dy (node-registered: the first and last nodes lie on the extents),\n"
                    "blank (nodes without a value) and min, max over the other nodes (null when none).\n",
                    1, "expected one GRID file"))
        return *stop;
    SceneObject o;
    if (o.ReadSurferGrid(a.positional[0]) < 0) {
        std::fprintf(stderr, "%s\n", o.messageText.c_str());
        return kExitFailed;
    }
    long long blank = 0;
    double lo = 0, hi = 0;
    bool any = false;
    // Blank nodes are counted and kept out of the range. The first real value sets both ends, so
    // the starting zeros never leak in: for blank, 5, 2 the range goes from 5..5 to 2..5 and blank
    // is 1.
    for (double v : o.nodeValues) {
        if (SceneObject::IsBlankValue(v)) {
            ++blank;
            continue;
        }
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
    Json j;
    j.beginObject();
    j.key("nCol").value(o.nCol).key("nRow").value(o.nRow);
    j.key("xMin").value(o.xMin).key("xMax").value(o.xMax);
    j.key("yMin").value(o.yMin).key("yMax").value(o.yMax);
    j.key("zMin").value(o.zMin).key("zMax").value(o.zMax);
    j.key("dx").value(o.dx).key("dy").value(o.dy);
    j.key("blank").value(blank);
    // Without a single real value lo and hi still hold their starting zeros, which would look like
    // data, so null is written instead.
    if (any)
        j.key("min").value(lo).key("max").value(hi);
    else
        j.key("min").null().key("max").null();
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

// The object has no fields named for logs: depth is taken from the y range and the logged value
// from the colour range.
int CmdWellLog(const std::vector<std::string>& argv)
{
    const char* usage = "welllog FILE";
    Args a = ParseArgs(argv, {});
    if (auto stop = CheckArgs(a, usage, "Reads a well log as \"载入测井数据\" does and prints as JSON: points,\n"
                    "depthMin, depthMax, valueMin, valueMax and head ([x, y, z] from the file's\n"
                    "\"pos\" line, null when it has none).\n",
                    1, "expected one well-log file"))
        return *stop;
    SceneObject o;
    const int points = o.ReadWellLog(a.positional[0]);
    if (points < 0) {
        std::fprintf(stderr, "%s\n", o.messageText.c_str());
        return kExitFailed;
    }
    Json j;
    j.beginObject();
    j.key("points").value(points);
    j.key("depthMin").value(o.yMin).key("depthMax").value(o.yMax);
    j.key("valueMin").value(o.colorMin).key("valueMax").value(o.colorMax);
    // The key is written before the branch, so each branch must supply exactly one value, either
    // the array or null.
    j.key("head");
    if (o.hasHead)
        j.beginArray().value(o.headX).value(o.headY).value(o.headZ).endArray();
    else
        j.null();
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

} // namespace vox::cli
