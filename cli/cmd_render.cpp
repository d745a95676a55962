// render: one frame of a grid, drawn headless exactly as the window draws it.
#include <cctype>
#include <cstdio>

#include "cli/commands.h"
#include "core/service/shown.h"
#include "core/formats/registry.h"
#include "core/model/toolbox.h"
#include "core/dialogs/postmark.h"
#include "core/formats/filetypes.h"
#include "core/formats/gridfile.h"
#include "core/scene/scenefile.h"
#include "core/service/open.h"
#include "core/formats/postfile.h"
#include "core/volume/loading.h"
#include "core/base/ui.h"
#include "core/objects/fieldobjects.h"
#include "core/objects/objectlist.h"
#include "core/model/voxdoc.h"
#include "render/headless_context.h"
#include "core/formats/picturefile.h"
#include "render/scene.h"

namespace vox::cli {

namespace {

// The object options in the order given, each added as its command adds it.
int AddSceneObjects(const Args& a, CVoxDoc& doc, ViewState& view)
{
    // Path of the --well that a following --well-path may still apply to, empty when there is
    // none. It is kept because following a path means reading the log again.
    std::string lastWell;
    // Walks all options in the order typed, which is also the order of the objects. Options that
    // name no object, such as out or size, drop out at the final else.
    for (const auto& [name, path] : a.options) {
        if (name == "terrain") {
            // A terrain is laid on the document and not added to the object list. It leaves
            // lastWell alone, so it may stand between a --well and its --well-path.
            if (LayTerrain(doc, path) != 0)
                return -1;
            continue;
        }
        // Needs a remembered well whose object is still the last in the list. The list is tested
        // for being empty before back() looks at its last entry.
        if (name == "well-path") {
            // The LAS log added last follows this path instead of hanging straight down.
            if (lastWell.empty() || doc.objects->empty() || doc.objects->back().type != kObjectWellLog) {
                Ui::message("--well-path follows a --well LAS log", "错误！");
                return -1;
            }
            SceneObject o;
            // The log is read anew together with its path into a fresh object. The column added
            // earlier stays in the list until this has succeeded.
            if (ReadWellFile(o, lastWell, a.get("curve").value_or(""), path) < 0) {
                Ui::message(o.messageText, "错误！");
                return -1;
            }
            // The straight column is taken out before the one on the path goes in, so the well
            // appears once and keeps its place in the order.
            doc.objects->pop_back();
            AddObject(doc, view, std::move(o), false);
            // A path is used up by its well: a second --well-path directly after this one finds no
            // well and is refused.
            lastWell.clear();
            continue;
        }
        SceneObject o;
        int read = -1;
        if (name == "surface")
            read = ReadAnySurface(o, path);
        else if (name == "grid-slice")
            read = ReadGridSlice(o, path);
        else if (name == "solid")
            read = ReadGrid3D(o, path);
        else if (name == "well")
            read = ReadWellFile(o, path, a.get("curve").value_or(""));
        else
            continue;
        // Another object in between ends the well's claim. With --well A --surface S --well-path P
        // the surface sets this to empty, and P is refused.
        lastWell = name == "well" ? path : std::string();
        if (read < 0) {
            Ui::message(o.messageText, "错误！");
            return -1;
        }
        // The last argument is false for wells, here and for a well on a path, and true for the
        // other kinds. The object is moved, so o must not be used afterwards.
        AddObject(doc, view, std::move(o), name != "well");
    }
    return 0;
}

} // namespace

// Checks the options, fills a document and a view from a grid or a scene file, adds the marks and
// objects and draws one frame into an offscreen picture. The options that change the view or
// opacity are applied after the input is loaded, so that they win over what it brings; the angles
// alone go in before.
int CmdRender(const std::vector<std::string>& argv)
{
    const char* usage = "render IN --out PIC [--size W,H] [--mode iso|voxel|volume] [--opacity A] [--rotate AX,AY,AZ] [--distance D] [--post FILE]"
                        " [--surface F] [--grid-slice F] [--terrain F] [--solid F] [--well F [--well-path P]] [--curve C] [--array NAME]";
    Args a = ParseArgs(argv, {"array", "out", "size", "mode", "opacity", "rotate", "distance", "post", "surface", "grid-slice", "terrain",
                              "solid", "well", "well-path", "curve"});
    if (auto stop = CheckArgs(a, usage, "Draws one frame of the grid or scene file IN headless, as the window draws it,\n"
                    "and writes it as PNG, BMP or JPEG by PIC's extension. A grid is shown with\n"
                    "every layer; a scene file (.g3d) with its own mode, settings, camera and layers.\n"
                    "  --size W,H          picture size in pixels (default 800,800)\n"
                    "  --mode iso|voxel|volume  isosurfaces, voxels or direct volume rendering (default voxel; grids only)\n"
                    "  --opacity A         volume rendering: opacity of a shown class over one node spacing\n"
                    "                      (0..1, default 0.1)\n"
                    "  --rotate AX,AY,AZ   turn the scene by these angles in degrees (default 0,0,0); for\n"
                    "                      a scene file the angles the view holds when it opens the\n"
                    "                      file, which replaces their low-order four bytes\n"
                    "  --distance D        camera distance (default 5, or the scene's)\n"
                    "  --post FILE         mark the points of a Post file, as \"点位标注\" confirmed with\n"
                    "                      the dialog's defaults does\n"
                    "  --surface F         add a surface (\"添加Surfer GRID曲面\"): a Surfer GRID, any raster\n"
                    "                      GDAL reads (GeoTIFF, ESRI ASCII, ZMAP+, ...) or a GOCAD TSurf\n"
                    "  --grid-slice F      add a GRID slice (\"添加Surfer GRID切片\"; any 2D grid file)\n"
                    "  --terrain F         lay a terrain on the volume (\"叠加地形\"; any 2D grid file; a\n"
                    "                      later one replaces an earlier one)\n"
                    "  --solid F           add a 3D grid file as a solid (\"添加3D 图元\")\n"
                    "  --well F            add a well log (\"载入测井数据\": a text log, LAS, GOCAD well or\n"
                    "                      deviation survey)\n"
                    "  --well-path P       the LAS log of the --well before follows the path in P\n"
                    "  --curve C           the LAS curve the wells show (default: the first after the depth)\n"
                    "The object options may be repeated; objects are added in the order given,\n"
                    "each as its menu command adds it with the object dialog's defaults.\n", 1, "expected one input file"))
        return *stop;
    std::string out;
    if (auto stop = RequireOption(a, "out", usage, out))
        return *stop;
    // The extension is lowered to make PIC.PNG as good as pic.png. The cast to unsigned char is
    // needed because tolower is undefined for negative values, which bytes of non-ASCII names can
    // have.
    const std::string ext = [&] {
        std::string e = CToolBox::GetExtension(out);
        for (char& c : e)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return e;
    }();
    if (ext != "png" && ext != "bmp" && ext != "jpg" && ext != "jpeg")
        return UsageError(usage, "--out must end in .png, .bmp or .jpg");

    // The vectors start with the defaults, and a parsed option replaces them. An option that does
    // not parse ends the command.
    std::vector<double> size{800, 800}, rotate{0, 0, 0}, distance{5};
    // Both sides are kept within 1..16384, so the later conversion to int gives a picture of at
    // least one pixel.
    if (auto s = a.get("size"); s && (!ParseNumberList(*s, 2, size) || size[0] < 1 || size[1] < 1 || size[0] > 16384 || size[1] > 16384))
        return UsageError(usage, "--size takes W,H in pixels (1..16384)");
    if (auto s = a.get("rotate"); s && !ParseNumberList(*s, 3, rotate))
        return UsageError(usage, "--rotate takes AX,AY,AZ");
    if (auto s = a.get("distance"); s && !ParseNumberList(*s, 1, distance))
        return UsageError(usage, "--distance takes a number");
    // 1 is the voxel mode, the default the usage text names; ParseModeOption changes it when
    // --mode is given.
    int mode = 1;
    if (auto stop = ParseModeOption(a, usage, mode))
        return *stop;
    // -1 means that --opacity was not given, which lets 0 be a real choice.
    std::vector<double> opacity{-1};
    // The range is written as a negated "inside" test, so a NaN, which fails both comparisons, is
    // refused too.
    if (auto s = a.get("opacity"); s && (!ParseNumberList(*s, 1, opacity) || !(opacity[0] >= 0 && opacity[0] <= 1)))
        return UsageError(usage, "--opacity takes a number from 0 to 1");

    CVoxDoc doc;
    ViewState view;
    const std::string in = a.positional[0];
    // Set before the input is read: a scene file replaces just the low-order bytes of these
    // angles, so the values they hold at that moment shape the result. For a grid they are used as
    // given.
    view.angleX = rotate[0];
    view.angleY = rotate[1];
    view.angleZ = rotate[2];
    const FormatEntry* format = IdentifyFile(in);
    // A recognised format decides by what it holds. When no format is found, the kind of the file
    // is the fallback.
    if (format ? format->holds == Holds::Scene : FileKindOf(in) == FileKind::Scene) {
        // The scene brings its mode, colours, settings and camera; the stored
        // rotation replaces the low-order halves of the angles as in the window.
        if (a.has("mode"))
            return UsageError(usage, "--mode applies to grid files only");
        if (ReadSceneFile(in, doc, view) != SceneOk)
            return kExitFailed;
        // Applied after the scene has set its camera, and only when asked for, as the default of 5
        // would otherwise overwrite the scene's distance.
        if (a.has("distance"))
            view.viewDistance = float(distance[0]);
    } else {
        // The loader's own code is passed on, so its different failures keep their exit codes.
        if (const int r = LoadShownGrid(doc, view, in, mode, a.get("array").value_or("")); r != kExitOk)
            return r;
        view.viewDistance = float(distance[0]);
    }
    // Comes after the loading, so a given opacity replaces the one a scene file set.
    if (opacity[0] >= 0)
        doc.display.volumeOpacity = float(opacity[0]);
    if (auto post = a.get("post")) {
        // Works on a copy, so the document's annotations stay as they are until the points have
        // been accepted.
        AnnotationSet set = doc.annotations;
        if (CountPostFile(*post, set) != 0)
            return kExitFailed;
        // The dialog's model is opened and confirmed without a window, which applies its default
        // choices. The set is moved into the model and back out of it after OnOK.
        PostMarkModel model(std::move(set), doc.annotations, doc.grid.Header());
        model.Open();
        // Zero points is refused as well as a failure, since the picture would show no marks.
        if (model.OnOK() <= 0) {
            std::fprintf(stderr, "voxmira-cli: %s holds no points to mark\n", post->c_str());
            return kExitFailed;
        }
        doc.annotations = std::move(model.set);
    }
    // Runs after the input is in the document, because a terrain needs the volume it is laid on.
    if (AddSceneObjects(a, doc, view) != 0)
        return kExitFailed;

    const int w = int(size[0]), h = int(size[1]);
    // The view, the offscreen context and the viewport below all get the same w and h, so the
    // frame fills the picture exactly.
    view.pictureRect = {0, 0, w, h};

    // The context must exist before anything is drawn. Being declared before the renderer, it is
    // also destroyed after it, so the renderer ends while the context is still there.
    HeadlessContext ctx;
    std::string error;
    if (!ctx.create(w, h, &error)) {
        std::fprintf(stderr, "voxmira-cli: no OpenGL context: %s\n", error.c_str());
        return kExitFailed;
    }
    SceneRenderer scene;
    scene.Render(doc, view, Viewport{w, h});
    // Read back after the frame is drawn and while the context is alive. The picture writer gets
    // bare pixel data, so it needs the same w and h that the context was created with.
    const auto pixels = ctx.readPixels();
    if (!WritePicture(out, pixels.data(), w, h, &error)) {
        std::fprintf(stderr, "voxmira-cli: %s\n", error.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace vox::cli
