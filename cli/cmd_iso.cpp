// isosurface and vrml: the surfaces of the colour classes and the VRML world.
#include <cstdio>

#include "cli/commands.h"
#include "core/service/shown.h"
#include "core/service/open.h"
#include "cli/json.h"
#include "core/formats/gridfile.h"
#include "core/scene/meshexport.h"
#include "core/volume/loading.h"
#include "core/model/voxdoc.h"
#include "core/formats/registry.h"
#include "core/scene/vrml.h"
#include "core/base/ui.h"
#include "core/store/openstore.h"
#include "core/store/streamiso.h"
#include "core/store/zarrstore.h"

namespace vox::cli {

namespace {

// Loads a grid as the window does after the graphics-control dialog's OK,
// every layer shown.
bool LoadForDisplay(const Args& a, int mode, CVoxDoc& doc, ViewState& view)
{
    // The preparing call reports success as 0, which becomes true here. A grid named without
    // --array passes an empty string as the array name.
    return OpenAndPrepareShown(doc, view, a.positional[0], mode, a.get("array").value_or("")) == 0;
}

} // namespace

// Checks the options first, then takes one of three ways. Figures of a streamed input are counted
// from the store with no mesh built; otherwise the grid is loaded with its meshes, and these go
// either to a file or into the JSON figures. Both ways of counting print the same keys. A wrong
// command line ends in a usage error before the grid is opened.
int CmdIsosurface(const std::vector<std::string>& argv)
{
    const char* usage = "isosurface GRID (--stats | --out MESH.wrl|.ply|.obj|.stl|.ts [--class C]) [--array NAME]";
    Args a = ParseArgs(argv, {"out", "class", "array"}, {"stats"});
    if (auto stop = CheckArgs(a, usage, "Builds the isosurface of every colour class of GRID, the scale spread over\n"
                    "its value range. --stats prints JSON, one entry per mesh: class, vertices\n"
                    "(polygon corners), polygons and shared (vertices stored, each once); --out writes\n"
                    "by the name's extension the VRML world of isosurface mode (.wrl), or the meshes\n"
                    "in world units with shared vertices: binary PLY with vertex colours (.ply),\n"
                    "OBJ with one material per class (.obj, materials in the .mtl beside it),\n"
                    "binary STL (.stl, triangles) or GOCAD TSurf (.ts, one TSurf per class).\n"
                    "  --class C   only the surface of colour class C (mesh formats only)\n", 1, "expected one grid file"))
        return *stop;
    const bool stats = a.has("stats");
    const auto out = a.get("out");
    // Two equal booleans mean both options or neither: false == false is a call with nothing to
    // do, true == true asks for two outputs at once. Past this test, no --out means --stats.
    if (stats == out.has_value())
        return UsageError(usage, "give either --stats or --out");
    // -1 stands for all classes; a class number given by the user is 0 or more, so the two can't
    // be confused.
    int onlyClass = -1;
    if (auto c = a.get("class")) {
        std::vector<double> v;
        // v[0] is read only once the parse has succeeded. Comparing with its int value refuses
        // fractions: 2.5 becomes 2 and differs, while 3 passes.
        if (!out || !ParseNumberList(*c, 1, v) || v[0] < 0 || v[0] != int(v[0]))
            return UsageError(usage, "--class takes a class number (0 or more) with --out");
        onlyClass = int(v[0]);
    }
    // None has two meanings from here on: there is no --out, or its extension is not a mesh
    // format. The next test lets .wrl through with None, so later code checks out together with
    // meshType.
    const MeshFileType meshType = out ? MeshFileTypeOf(*out) : MeshFileType::None;
    if (out && meshType == MeshFileType::None && ExtensionOf(*out) != "wrl")
        return UsageError(usage, "--out must end in .wrl, .ply, .obj, .stl or .ts");
    // Here None with an --out can only be .wrl, whose writer takes no class number.
    if (onlyClass >= 0 && meshType == MeshFileType::None)
        return UsageError(usage, "--class applies to .ply, .obj, .stl and .ts");

    // Only the figures take this short way. With --out a large input still goes through the full
    // load below, since the writers need the document's surfaces.
    if (stats && StreamsInput(a.positional[0])) {
        // A store (or a grid file larger than the budget): the figures counted
        // from slabs of node classes, no meshes built.
        std::unique_ptr<VolumeStore> store;
        Result r = OpenVolumeStore(a.positional[0], store);
        // This document gets the store's header and a colour scale but no node values, so the
        // volume itself stays in the store.
        CVoxDoc doc;
        std::vector<IsoMeshFigures> figures;
        // Both steps share r, so the single test below reports a failure to open as well as one
        // while counting.
        if (r) {
            // The header goes in before the scale is spread, because the scale covers the grid's
            // value range. The same valueMin and valueMax are then handed to the counting.
            doc.grid.SetHeader(store->header());
            doc.SpreadColorScale();
            r = IsosurfaceFiguresStreaming(*store, doc.colorScale, doc.grid.valueMin, doc.grid.valueMax,
                                           MemoryBudget(), figures);
        }
        if (!r) {
            Ui::message(r.message);
            return kExitFailed;
        }
        Json j;
        j.beginArray();
        for (const IsoMeshFigures& m : figures) {
            j.beginObject().key("class").value(m.classIndex);
            // The printed names differ from the fields: "vertices" is the corner count and
            // "shared" the stored vertices. Two quadrilaterals with a common edge give 8 corners,
            // 2 polygons and 6 shared vertices.
            j.key("vertices").value(m.corners).key("polygons").value(m.polygons);
            j.key("shared").value(m.vertices).endObject();
        }
        j.endArray();
        std::printf("%s\n", j.text().c_str());
        return kExitOk;
    }

    CVoxDoc doc;
    ViewState view;
    // Mode 0 is the isosurface mode, the same number CmdVrml passes for "iso". The load also
    // prepares doc.meshes, which the figures below read.
    if (!LoadForDisplay(a, 0, doc, view))
        return kExitFailed;
    if (out && meshType != MeshFileType::None) {
        std::vector<ExportMesh> meshes;
        // onlyClass is still -1 unless --class was given. The file is written only when the meshes
        // were built, and one test covers both results.
        Result r = IsosurfaceMeshes(doc, view, onlyClass, meshes);
        if (r)
            r = WriteMeshFile(*out, meshes);
        if (!r) {
            std::fprintf(stderr, "%s\n", r.message.c_str());
            return kExitFailed;
        }
        return kExitOk;
    }
    // The mesh formats have returned above, so this --out ends in .wrl. Any result other than
    // VrmlFailed counts as success.
    if (out)
        return WriteVrml(*out, doc, view) == VrmlFailed ? kExitFailed : kExitOk;

    Json j;
    j.beginArray();
    // An input without surfaces leaves the loop unused and prints an empty array. The counts are
    // widened to long long for the JSON writer.
    for (const IsoMesh& m : doc.meshes) {
        j.beginObject().key("class").value(m.classIndex);
        j.key("vertices").value((long long)m.CornerCount()).key("polygons").value((long long)m.PolygonCount());
        j.key("shared").value((long long)m.VertexCount()).endObject();
    }
    j.endArray();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

// Checks both options, loads the grid in the mode asked for and hands document and view to the
// VRML writer. The mode matters already at loading, since the display is prepared for it there.
int CmdVrml(const std::vector<std::string>& argv)
{
    const char* usage = "vrml GRID --mode iso|voxel --out FILE.wrl [--array NAME]";
    Args a = ParseArgs(argv, {"out", "mode", "array"});
    if (auto stop = CheckArgs(a, usage, "Writes GRID as a VRML 2.0 world, as Save As does in the window: the\n"
                    "isosurfaces of every class (iso) or one box per voxel (voxel), every layer shown.\n", 1, "expected one grid file"))
        return *stop;
    const auto out = a.get("out");
    const auto mode = a.get("mode");
    // An --out with empty text is refused like an absent one.
    if (!out || out->empty())
        return UsageError(usage, "--out is required");
    // The pointer-like test of mode comes first, so its text is compared only when the option was
    // given.
    if (!mode || (*mode != "iso" && *mode != "voxel"))
        return UsageError(usage, "--mode is iso or voxel");

    CVoxDoc doc;
    ViewState view;
    // The check above left two possible words, so whatever is not "iso" is "voxel" and becomes
    // mode 1.
    if (!LoadForDisplay(a, *mode == "iso" ? 0 : 1, doc, view))
        return kExitFailed;
    return WriteVrml(*out, doc, view) == VrmlFailed ? kExitFailed : kExitOk;
}

} // namespace vox::cli
