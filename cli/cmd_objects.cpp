// surfer, welllog, tsurf, surface-mesh: what the scene-object readers find in a file.
#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "cli/json.h"
#include "core/scene/meshexport.h"
#include "core/formats/surfergrid.h"
#include "core/objects/fieldobjects.h"
#include "core/objects/sceneobject.h"

namespace vox::cli {

// Reads one band of the file into a SceneObject, then walks its nodes once to count the blanks and
// find the range of the others. The header figures are printed as the reader left them, so zMin
// and zMax come from the object while min and max are worked out here.
int CmdSurfer(const std::vector<std::string>& argv)
{
    const char* usage = "surfer FILE [--band N] [--values]";
    Args a = ParseArgs(argv, {"band"}, {"values"});
    if (auto stop = CheckArgs(a, usage, "Reads a 2D grid file as \"添加Surfer GRID曲面\" does: a Surfer 6 (\"DSBB\") or\n"
                    "Surfer 7 (\"DSRB\") binary GRID, or any raster GDAL reads (GeoTIFF, ESRI ASCII\n"
                    "grid, ZMAP+, Surfer ASCII, NetCDF 2D, ...; north-up only, a pixel's node at its\n"
                    "centre, nodata blank), and prints as JSON: nCol nRow xMin xMax yMin yMax zMin\n"
                    "zMax dx dy (node-registered: the first and last nodes lie on the extents),\n"
                    "blank (nodes without a value) and min, max over the other nodes (null when none).\n"
                    "  --band N    the raster band to read (from 1; default 1)\n"
                    "  --values    also \"values\": the rows of nodes from the smallest y, null for a blank\n",
                    1, "expected one GRID file"))
        return *stop;
    // Bands count from 1, so 0 and negative numbers are refused below before the file is read.
    int band = 1;
    if (auto b = a.get("band")) {
        std::vector<int> v;
        if (!ParseIntList(*b, 1, v) || v[0] < 1)
            return UsageError(usage, "--band takes a band number from 1");
        band = v[0];
    }
    SceneObject o;
    // A negative result is the reader's failure, and its reason is in the object's messageText.
    if (ReadSurfaceGrid(o, a.positional[0], band) < 0) {
        std::fprintf(stderr, "%s\n", o.messageText.c_str());
        return kExitFailed;
    }
    long long blank = 0;
    double lo = 0, hi = 0;
    // Tells whether a node with a value has been met. Without it the starting zeros would enter
    // the range: nodes 5 and 3 would give a minimum of 0.
    bool any = false;
    for (double v : o.nodeValues) {
        // Blank nodes are counted and skipped before the range is touched, so the blank marker
        // can't widen it.
        if (SceneObject::IsBlankValue(v)) {
            ++blank;
            continue;
        }
        // The first value sets both ends and later ones widen them. For 5, blank, 3 the range goes
        // 5..5, then 3..5, with one blank counted.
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
    // A grid of blanks alone prints null for both ends, as the zeros in lo and hi are then no real
    // values.
    if (any)
        j.key("min").value(lo).key("max").value(hi);
    else
        j.key("min").null().key("max").null();
    if (a.has("values")) {
        j.key("values").beginArray();
        for (int r = 0; r < o.nRow; ++r) {
            j.beginArray();
            for (int c = 0; c < o.nCol; ++c) {
                // Nodes are stored row after row, so with nCol 4 the node c = 1, r = 2 is at 1 + 4
                // * 2 = 9. Both factors are widened before the multiplication, which keeps a large
                // grid's index from overflowing int.
                const double v = o.nodeValues[std::size_t(c) + std::size_t(o.nCol) * std::size_t(r)];
                // A blank still takes its place in the row as null, so each printed row has nCol
                // entries and the column positions hold.
                if (SceneObject::IsBlankValue(v))
                    j.null();
                else
                    j.value(v);
            }
            j.endArray();
        }
        j.endArray();
    }
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

// One reader call does the work for all kinds of log; the rest maps the object's fields to the
// JSON names. The column stands along the object's y, so the depth range comes from yMin and yMax,
// and the log values' range from the colour range.
int CmdWellLog(const std::vector<std::string>& argv)
{
    const char* usage = "welllog FILE [--curve MNEMONIC] [--path PATHFILE] [--details]";
    Args a = ParseArgs(argv, {"curve", "path"}, {"details"});
    if (auto stop = CheckArgs(a, usage, "Reads a well log as \"载入测井数据\" does: a text log (depth and value per line),\n"
                    "a LAS 2.0/3.0 file, a GOCAD well (.wl) or a deviation survey (MD, inclination,\n"
                    "azimuth), and prints as JSON: points, depthMin, depthMax (the heights of the\n"
                    "column: a LAS depth below the well's elevation, else below 0), valueMin,\n"
                    "valueMax and head ([x, y, z] from the file's \"pos\" line or the LAS ~Well's\n"
                    "coordinates, null when it has none), whatever the file's kind.\n"
                    "  --details          also well (its name), curve (the curve shown), path (whether\n"
                    "                     the column follows a path) and end ([x, y, z] of its last\n"
                    "                     sample on the path, null for a column hanging straight down)\n"
                    "  --curve MNEMONIC   the LAS (or GOCAD well) curve to show (default: the first\n"
                    "                     curve after the depth)\n"
                    "  --path PATHFILE    a GOCAD well or deviation survey the LAS log follows\n",
                    1, "expected one well-log file"))
        return *stop;
    SceneObject o;
    // Options left out become empty strings, for which the reader makes its own choice. The result
    // is the number of points, or negative on failure.
    const int points = ReadWellFile(o, a.positional[0], a.get("curve").value_or(""), a.get("path").value_or(""));
    if (points < 0) {
        std::fprintf(stderr, "%s\n", o.messageText.c_str());
        return kExitFailed;
    }
    Json j;
    j.beginObject();
    j.key("points").value(points);
    j.key("depthMin").value(o.yMin).key("depthMax").value(o.yMax);
    j.key("valueMin").value(o.colorMin).key("valueMax").value(o.colorMax);
    // The key is written once and exactly one value follows it, an array or null, so the entry is
    // there whether or not the file gave a head.
    j.key("head");
    if (o.hasHead)
        j.beginArray().value(o.headX).value(o.headY).value(o.headZ).endArray();
    else
        j.null();
    if (a.has("details")) {
        j.key("well").value(o.WellName());
        j.key("curve").value(o.propertyName);
        // An empty wellPath means a column hanging straight down.
        j.key("path").boolean(!o.wellPath.empty());
        j.key("end"); // where the last sample lies on a path
        // The path holds two coordinates per sample and nodeValues the third, so the sizes must
        // match as 2 to 1 before the ends are combined. With 3 samples wellPath has 6 numbers: the
        // last sample uses entries 4 and 5 and nodeValues entry 2. The test for an empty path
        // comes first because two empty lists would also match, and back() needs an element.
        if (!o.wellPath.empty() && o.wellPath.size() == 2 * o.nodeValues.size())
            j.beginArray().value(o.wellPath[o.wellPath.size() - 2]).value(o.wellPath.back()).value(o.nodeValues.back()).endArray();
        else
            j.null();
    }
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

// Reads the surface with the chosen property, or an empty name when none is given, and prints
// counts taken from the sizes of the object's flat arrays.
int CmdTSurf(const std::vector<std::string>& argv)
{
    const char* usage = "tsurf FILE [--property NAME]";
    Args a = ParseArgs(argv, {"property"});
    if (auto stop = CheckArgs(a, usage, "Reads a GOCAD TSurf file as \"添加Surfer GRID曲面\" adds it (a triangulated\n"
                    "surface) and prints as JSON: vertices, triangles, parts (TFACE parts with\n"
                    "triangles), bounds ([xMin, xMax, yMin, yMax, zMin, zMax], Z up), color ([r, g, b]),\n"
                    "property and colorRange (the range the object's colour scale spans).\n"
                    "  --property NAME   colour by this vertex property\n",
                    1, "expected one TSurf file"))
        return *stop;
    SceneObject o;
    if (ReadTriSurface(o, a.positional[0], a.get("property").value_or("")) < 0) {
        std::fprintf(stderr, "%s\n", o.messageText.c_str());
        return kExitFailed;
    }
    Json j;
    j.beginObject();
    // nodeValues holds three coordinates per vertex, so 12 numbers are 4 vertices. The triangles
    // below are stored the same way, three entries to a triangle.
    j.key("vertices").value((long long)(o.nodeValues.size() / 3));
    j.key("triangles").value((long long)(o.triangles.size() / 3));
    // There is one start entry per part, so the list's size is the number of parts and needs no
    // division.
    j.key("parts").value((long long)o.partStarts.size());
    // The six bounds go out as low and high per axis, x first, in the order the usage text gives.
    j.key("bounds").beginArray().value(o.xMin).value(o.xMax).value(o.yMin).value(o.yMax).value(o.zMin).value(o.zMax).endArray();
    j.key("color").beginArray().value(int(o.baseColor.r)).value(int(o.baseColor.g)).value(int(o.baseColor.b)).endArray();
    j.key("property").value(o.propertyName);
    // This is the range of the colour scale, which need not be the z bounds when a property
    // colours the surface.
    j.key("colorRange").beginArray().value(o.colorMin).value(o.colorMax).endArray();
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

// Turns one surface file into one mesh file: the reader fills a SceneObject, ObjectMesh makes a
// mesh of it and WriteMeshFile picks the format by the extension. Nothing is printed on success.
int CmdSurfaceMesh(const std::vector<std::string>& argv)
{
    const char* usage = "surface-mesh FILE --out MESH.ply|.obj|.stl|.ts";
    Args a = ParseArgs(argv, {"out"});
    if (auto stop = CheckArgs(a, usage, "Reads a surface as \"添加Surfer GRID曲面\" does (a 2D grid of any raster\n"
                    "format, or a GOCAD TSurf) and writes it as a mesh in its own world units (x east,\n"
                    "y up, z north, as the isosurfaces are written): binary PLY with the colours of\n"
                    "its scale per vertex, OBJ with its material, binary STL, or GOCAD TSurf.\n"
                    "A grid gives one quadrilateral per cell whose four nodes have a value.\n",
                    1, "expected one surface file"))
        return *stop;
    std::string out;
    if (auto stop = RequireOption(a, "out", usage, out))
        return *stop;
    // The extension is checked before the surface is read, so a wrong name is refused without the
    // cost of loading a large file.
    if (MeshFileTypeOf(out) == MeshFileType::None)
        return UsageError(usage, "--out must end in .ply, .obj, .stl or .ts");
    SceneObject o;
    // A negative result means the surface could not be read, and then no output file is begun.
    if (ReadAnySurface(o, a.positional[0]) < 0) {
        std::fprintf(stderr, "%s\n", o.messageText.c_str());
        return kExitFailed;
    }
    // The writer takes a list of meshes, as the isosurface export gives it one per class; here the
    // list holds a single mesh.
    const Result r = WriteMeshFile(out, {ObjectMesh(o, "surface_1")});
    if (!r) {
        std::fprintf(stderr, "%s\n", r.message.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace vox::cli
