// One frame of a 200 x 200 x 200 volume drawn node by node (one layer
// hidden), headless: the kept, culled geometry against issuing every face of
// every visible node in immediate mode (the plain definition, the baseline).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "core/volume/loading.h"
#include "core/model/voxdoc.h"
#include "render/headless_context.h"
#include "render/scene.h"
#include "bench/wave_volume.h"

namespace {

constexpr int kN = 200;
constexpr int kSize = 800;

// Builds what both benchmarks share. An early return leaves ok false, which Frame turns into a
// skipped benchmark and not a measurement of a half-built scene.
struct Setup {
    vox::HeadlessContext ctx;
    vox::CVoxDoc doc;
    vox::ViewState view;
    bool ok = false;

    Setup()
    {
        std::string error;
        if (!ctx.create(kSize, kSize, &error)) {
            std::fprintf(stderr, "no context: %s\n", error.c_str());
            return;
        }
        voxbench::FillWaveVolume(doc, kN);
        doc.display.displayMode = 1;
        view.pictureRect = {0, 0, kSize, kSize};
        view.angleX = 20;
        view.angleY = 35;
        if (vox::PrepareVolumeDisplay(doc, view) != 0)
            return;
        // The entry is set only after PrepareVolumeDisplay has run on the document and view.
        // Integer division picks the middle group: 17 groups give index 8.
        view.layerStates[doc.GroupCount() / 2] = vox::LayerHidden;
        ok = true;
    }
};

// The static is built on the first call, so the volume is filled once and both ways draw the same
// document and view.
Setup& Shared()
{
    static Setup s;
    return s;
}

void Frame(benchmark::State& state, bool immediate)
{
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    // Each call gets its own renderer, so nothing kept by an earlier run carries over. TimeFrames
    // draws its first frame untimed, which leaves the building of the kept geometry out of the
    // result.
    vox::SceneRenderer scene;
    scene.volume().SetImmediate(immediate);
    voxbench::TimeFrames(state, scene, s.doc, s.view, vox::Viewport{s.view.pictureRect.width(), s.view.pictureRect.height()});
}

void BM_VoxelFrameKept(benchmark::State& state) { Frame(state, false); }
void BM_VoxelFrameImmediate(benchmark::State& state) { Frame(state, true); }

BENCHMARK(BM_VoxelFrameKept)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Exactly three timed frames, while the kept variant repeats until it has about two seconds of
// measurement.
BENCHMARK(BM_VoxelFrameImmediate)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    voxbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // RatioReporter stores times under the bare function name, so the suffixes from MinTime and
    // Iterations don't matter here. A benchmark left out by a filter reads as 0 and no ratio is
    // printed.
    const double kept = reporter.time("BM_VoxelFrameKept"), immediate = reporter.time("BM_VoxelFrameImmediate");
    if (kept > 0 && immediate > 0)
        std::printf("voxel frame 200^3: every face / kept = %.1fx faster  (target: >= 10x)\n", immediate / kept);
    benchmark::Shutdown();
    return 0;
}
