// render: one frame of a grid, drawn headless exactly as the window draws it.
#include <cctype>
#include <cstdio>

#include "cli/commands.h"
#include "core/model/toolbox.h"
#include "core/dialogs/postmark.h"
#include "core/formats/filetypes.h"
#include "core/formats/gridfile.h"
#include "core/formats/scenefile.h"
#include "core/formats/postfile.h"
#include "core/volume/loading.h"
#include "core/model/voxdoc.h"
#include "render/headless_context.h"
#include "render/image_io.h"
#include "render/scene.h"

namespace vox::cli {

int CmdRender(const std::vector<std::string>& argv)
{
    const char* usage = "render IN --out PIC [--size W,H] [--mode iso|voxel] [--rotate AX,AY,AZ] [--distance D] [--post FILE]";
    Args a = ParseArgs(argv, {"out", "size", "mode", "rotate", "distance", "post"});
    if (auto stop = CheckArgs(a, usage, "Draws one frame of the grid or scene file IN headless, as the window draws it,\n"
                    "and writes it as PNG, BMP or JPEG by PIC's extension. A grid is shown with\n"
                    "every layer; a scene file (.g3d) with its own mode, settings, camera and layers.\n"
                    "  --size W,H          picture size in pixels (default 800,800)\n"
                    "  --mode iso|voxel    isosurfaces or voxels (default voxel; grids only)\n"
                    "  --rotate AX,AY,AZ   turn the scene by these angles in degrees (default 0,0,0); for\n"
                    "                      a scene file the angles the view holds when it opens the\n"
                    "                      file, which replaces their low-order four bytes\n"
                    "  --distance D        camera distance (default 5, or the scene's)\n"
                    "  --post FILE         mark the points of a Post file, as \"点位标注\" confirmed with\n"
                    "                      the dialog's defaults does\n", 1, "expected one input file"))
        return *stop;
    const auto out = a.get("out");
    if (!out || out->empty())
        return UsageError(usage, "--out is required");
    const std::string ext = [&] {
        std::string e = CToolBox::GetExtension(*out);
        for (char& c : e)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return e;
    }();
    if (ext != "png" && ext != "bmp" && ext != "jpg" && ext != "jpeg")
        return UsageError(usage, "--out must end in .png, .bmp or .jpg");

    std::vector<double> size{800, 800}, rotate{0, 0, 0}, distance{5};
    if (auto s = a.get("size"); s && (!ParseNumberList(*s, 2, size) || size[0] < 1 || size[1] < 1 || size[0] > 16384 || size[1] > 16384))
        return UsageError(usage, "--size takes W,H in pixels (1..16384)");
    if (auto s = a.get("rotate"); s && !ParseNumberList(*s, 3, rotate))
        return UsageError(usage, "--rotate takes AX,AY,AZ");
    if (auto s = a.get("distance"); s && !ParseNumberList(*s, 1, distance))
        return UsageError(usage, "--distance takes a number");
    int mode = 1;
    if (auto stop = ParseModeOption(a, usage, mode))
        return *stop;

    CVoxDoc doc;
    ViewState view;
    const std::string in = a.positional[0];
    view.angleX = rotate[0];
    view.angleY = rotate[1];
    view.angleZ = rotate[2];
    if (FileKindOf(in) == FileKind::Scene) {
        // The scene brings its mode, colours, settings and camera; the stored
        // rotation replaces the low-order halves of the angles as in the window.
        if (a.has("mode"))
            return UsageError(usage, "--mode applies to grid files only");
        if (ReadSceneFile(in, doc, view) != SceneOk)
            return kExitFailed;
        if (a.has("distance"))
            view.viewDistance = float(distance[0]);
    } else {
        if (const int r = LoadShownGrid(doc, view, in, mode); r != kExitOk)
            return r;
        view.viewDistance = float(distance[0]);
    }
    if (auto post = a.get("post")) {
        AnnotationSet set = doc.annotations;
        if (CountPostFile(*post, set) != 0)
            return kExitFailed;
        PostMarkModel model(std::move(set), doc.annotations, doc.grid.Header());
        model.Open();
        if (model.OnOK() <= 0) {
            std::fprintf(stderr, "voxmira-cli: %s holds no points to mark\n", post->c_str());
            return kExitFailed;
        }
        doc.annotations = std::move(model.set);
    }

    const int w = int(size[0]), h = int(size[1]);
    view.pictureRect = {0, 0, w, h};

    HeadlessContext ctx;
    std::string error;
    if (!ctx.create(w, h, &error)) {
        std::fprintf(stderr, "voxmira-cli: no OpenGL context: %s\n", error.c_str());
        return kExitFailed;
    }
    SceneRenderer scene;
    scene.Render(doc, view, Viewport{w, h});
    const auto pixels = ctx.readPixels();
    if (!WritePicture(*out, pixels.data(), w, h, &error)) {
        std::fprintf(stderr, "voxmira-cli: %s\n", error.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace vox::cli
