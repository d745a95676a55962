// Whole frames of large volumes, headless, after the first: the kept, culled
// geometry the renderer draws today against issuing every polygon in
// immediate mode (the plain definition, the baseline):
//  - voxels of a 200 x 200 x 200 volume with one layer hidden (every visible
//    node's faces);
//  - the isosurfaces of the 256 x 256 x 256 demo volume (voxmira-cli demo
//    --size 256), every layer shown, and with the middle layer hidden.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "bench/wave_volume.h"
#include "core/demo/demodata.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/model/voxdoc.h"
#include "core/volume/loading.h"
#include "render/headless_context.h"
#include "render/scene.h"

namespace {

constexpr int kSize = 800;

struct Setup {
    vox::HeadlessContext ctx;
    vox::CVoxDoc doc;
    vox::ViewState view;
    bool ok = false;

    // mode: 1 voxels of the wave volume (one layer hidden), 0 isosurfaces
    // of the demo volume.
    Setup(int n, int mode)
    {
        if (!voxbench::OpenContext(ctx, kSize))
            return;
        if (mode == 1) {
            voxbench::FillWaveVolume(doc, n);
        } else {
            const std::filesystem::path dir = std::filesystem::temp_directory_path() / "voxbench_frames";
            const bool read = vox::WriteDemoData(dir.string(), n) == 0 &&
                              vox::ReadGridFile(doc, (dir / "demo.grd").string(), false) == 0;
            std::filesystem::remove_all(dir);
            if (!read) {
                std::fprintf(stderr, "no demo volume\n");
                return;
            }
        }
        doc.display.displayMode = mode;
        view.pictureRect = {0, 0, kSize, kSize};
        view.angleX = 20;
        view.angleY = 35;
        if (vox::PrepareVolumeDisplay(doc, view) != 0)
            return;
        if (mode == 1)
            view.layerStates[doc.GroupCount() / 2] = vox::LayerHidden;
        ok = true;
    }
};

// One volume at a time: the 256^3 isosurfaces and the 200^3 voxels need not
// share the memory.
Setup& Shared(int n, int mode)
{
    static std::unique_ptr<Setup> s;
    static int key = -1;
    if (key != n * 2 + mode) {
        s.reset();
        s = std::make_unique<Setup>(n, mode);
        key = n * 2 + mode;
    }
    return *s;
}

void Frame(benchmark::State& state, int n, int mode, bool immediate, bool hideMiddle = false)
{
    Setup& s = Shared(n, mode);
    if (!s.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    if (mode == 0) {
        vox::ResetLayerStates(s.doc, s.view);
        if (hideMiddle)
            s.view.layerStates[std::size_t(s.doc.MeshCount() / 2)] = vox::LayerHidden;
    }
    vox::SceneRenderer scene;
    scene.volume().SetImmediate(immediate);
    voxbench::TimeFrames(state, scene, s.doc, s.view, vox::Viewport{s.view.pictureRect.width(), s.view.pictureRect.height()});
}

void BM_VoxelFrameKept(benchmark::State& state) { Frame(state, 200, 1, false); }
void BM_VoxelFrameImmediate(benchmark::State& state) { Frame(state, 200, 1, true); }
void BM_IsoFrameKept(benchmark::State& state) { Frame(state, 256, 0, false); }
void BM_IsoFrameImmediate(benchmark::State& state) { Frame(state, 256, 0, true); }
void BM_IsoFrameKeptLayerHidden(benchmark::State& state) { Frame(state, 256, 0, false, true); }
void BM_IsoFrameImmediateLayerHidden(benchmark::State& state) { Frame(state, 256, 0, true, true); }

BENCHMARK(BM_VoxelFrameKept)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VoxelFrameImmediate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IsoFrameKept)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IsoFrameImmediate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IsoFrameKeptLayerHidden)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IsoFrameImmediateLayerHidden)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    voxbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* what, const char* kept, const char* immediate) {
        const double k = reporter.time(kept), i = reporter.time(immediate);
        if (k > 0 && i > 0)
            std::printf("%s: every polygon / kept = %.1fx faster  (target: >= 10x)\n", what, i / k);
    };
    ratio("voxel frame 200^3, one layer hidden", "BM_VoxelFrameKept", "BM_VoxelFrameImmediate");
    ratio("isosurface frame 256^3 demo", "BM_IsoFrameKept", "BM_IsoFrameImmediate");
    ratio("isosurface frame 256^3 demo, middle layer hidden", "BM_IsoFrameKeptLayerHidden", "BM_IsoFrameImmediateLayerHidden");
    benchmark::Shutdown();
    return 0;
}
