// Direct volume rendering frames, headless: the 256^3 demo volume (or the
// grid file given as the first argument) into an 800 x 800 picture, turning
// by 10 degrees a frame, the middle third of the layers hidden so that rays
// run deep. Prints one JSON line: milliseconds a frame at the full sampling
// rate and while turning, and the threads used. bench/volume_render_peer.sh
// runs the same frames through VTK's fixed-point ray caster.
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/frame_timing.h"
#include "core/service/shownsteps.h"
#include "core/base/parallel.h"
#include "core/demo/demodata.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/model/voxdoc.h"
#include "core/volume/loading.h"
#include "render/headless_context.h"
#include "render/scene.h"

int main(int argc, char** argv)
{
    constexpr int kSize = 800, kFrames = 12;
    vox::HeadlessContext ctx;
    if (!voxbench::OpenContext(ctx, kSize))
        return 1;
    vox::CVoxDoc doc;
    std::string path = argc > 1 ? argv[1] : "";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "voxbench_raycast";
    if (path.empty()) {
        if (vox::WriteDemoData(dir.string(), 256) != 0)
            return 1;
        path = (dir / "demo.grd").string();
    }
    const bool read = vox::ReadGridFile(doc, path, false) == 0;
    if (argc <= 1)
        std::filesystem::remove_all(dir);
    if (!read)
        return 1;
    doc.display.displayMode = 2;
    doc.display.volumeOpacity = argc > 2 ? float(std::atof(argv[2])) : 0.05f;
    vox::ViewState view;
    view.pictureRect = {0, 0, kSize, kSize};
    view.angleX = 20;
    if (vox::PrepareVolumeDisplayShown(doc, view) != 0)
        return 1;
    const int layers = doc.GroupCount();
    for (int g = layers / 3; g < 2 * layers / 3; ++g)
        view.layerStates[std::size_t(g)] = vox::LayerHidden;

    vox::SceneRenderer scene;
    auto time = [&](bool turning) {
        view.autoRotation = turning ? 2 : 0;
        scene.Render(doc, view, vox::Viewport{kSize, kSize}); // builds what the renderer keeps
        glFinish();
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            view.angleY = 10.0 * f;
            scene.Render(doc, view, vox::Viewport{kSize, kSize});
            glFinish();
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kFrames;
    };
    const double full = time(false), turning = time(true);
    std::printf("{\"threads\": %d, \"size\": [%d, %d, %d], \"picture\": %d, \"msPerFrame\": %.1f, "
                "\"msPerFrameTurning\": %.1f, \"framesPerSecondTurning\": %.1f}\n",
                vox::ParallelThreads(), doc.grid.nx, doc.grid.ny, doc.grid.nz, kSize, full, turning, 1000.0 / turning);
    return 0;
}
