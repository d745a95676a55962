// Whole frames of large volumes, headless, after the first: the kept, culled
// geometry the renderer draws today against issuing every polygon in
// immediate mode (the plain definition, the baseline):
//  - voxels of a 200 x 200 x 200 volume with one layer hidden (every visible
//    node's faces);
//  - the isosurfaces of the 256 x 256 x 256 demo volume (voxmira-cli demo
//    --size 256), every layer shown, and with the middle layer hidden;
//  - a 3D solid of 65 x 65 x 64 boxes (270,400), opaque, kept against box
//    by box.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "bench/wave_volume.h"
#include "core/service/shownsteps.h"
#include "core/demo/demodata.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/model/voxdoc.h"
#include "core/objects/objectlist.h"
#include "core/volume/loading.h"
#include "render/headless_context.h"
#include "render/scene.h"

namespace {

// Side of the square picture in pixels, used for the context and the viewports alike: 800 x 800 is
// 640,000 pixels.
constexpr int kSize = 800;

// A scene ready to draw, together with the context it is drawn in. The context is declared first,
// so it is opened before any data is made and destroyed after the document and the view. Each
// early return on failure leaves ok false, which callers must test before drawing.
struct Setup {
    vox::HeadlessContext ctx;
    vox::CVoxDoc doc;
    vox::ViewState view;
    bool ok = false;

    // mode: 1 voxels of the wave volume (one layer hidden), 0 isosurfaces
    // of the demo volume, 3 a solid of n x n x (n - 1) boxes alone.
    Setup(int n, int mode)
    {
        if (!voxbench::OpenContext(ctx, kSize))
            return;
        if (mode == 3) {
            vox::SceneObject o;
            o.type = vox::kObjectSolid;
            // For n = 65 this makes 65 x 65 x 64 = 270,400 boxes. With a spacing of 1 the upper
            // ends are one less than the counts: 64, 64 and 63.
            o.countX = o.countY = n, o.countZ = n - 1;
            o.xMax = o.yMax = n - 1, o.zMax = n - 2, o.dx = o.dy = o.dz = 1;
            o.colorScale.SpreadEvenly(0, 1);
            o.colorMin = 0, o.colorMax = 1;
            // Values are appended with x fastest, then y, then z. The formula stays within 0..1,
            // the span given to the colour scale above.
            for (int k = 0; k < o.countZ; ++k)
                for (int j = 0; j < o.countY; ++j)
                    for (int i = 0; i < o.countX; ++i)
                        o.nodeValues.push_back(0.5 + 0.5 * std::sin(0.2 * i + 0.13 * j) * std::cos(0.17 * k));
            view.pictureRect = {0, 0, kSize, kSize};
            view.angleX = 20;
            view.angleY = 35;
            vox::AddObject(doc, view, std::move(o));
            ok = true;
            return;
        }
        if (mode == 1) {
            voxbench::FillWaveVolume(doc, n);
        } else {
            const std::filesystem::path dir = std::filesystem::temp_directory_path() / "voxbench_frames";
            // The grid is read only if it was written. The folder is removed before the result is
            // tested, so a failed read leaves no files behind either.
            const bool read = vox::WriteDemoData(dir.string(), n) == 0 &&
                              vox::ReadGridFile(doc, (dir / "demo.grd").string(), false) == 0;
            std::filesystem::remove_all(dir);
            if (!read) {
                std::fprintf(stderr, "no demo volume\n");
                return;
            }
        }
        // For modes 0 and 1 the set-up's mode number is also the document's display mode; mode 3
        // has returned before this point.
        doc.display.displayMode = mode;
        view.pictureRect = {0, 0, kSize, kSize};
        view.angleX = 20;
        view.angleY = 35;
        if (vox::PrepareVolumeDisplayShown(doc, view) != 0)
            return;
        // Only the voxel scene hides its layer here. The isosurface scene serves benchmarks with
        // and without a hidden layer, so Frame sets its layers on each call.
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
    // The keys of the three scenes in use differ: 401 for voxels (200, 1), 512 for isosurfaces
    // (256, 0) and 133 for the solid (65, 3). A call with another key destroys the previous scene,
    // so a reference obtained earlier must not be used after it.
    if (key != n * 2 + mode) {
        // Without this reset the new scene would be built while the old one still held its memory,
        // as the assignment frees the old one only afterwards.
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
    // The scene is shared, so a layer hidden by an earlier benchmark would still be hidden; the
    // states are reset before the middle one is chosen. With 5 meshes that is index 2.
    if (mode == 0) {
        vox::ResetLayerStates(s.doc, s.view);
        if (hideMiddle)
            s.view.layerStates[std::size_t(s.doc.MeshCount() / 2)] = vox::LayerHidden;
    }
    // Each call has its own renderer, so no geometry kept by an earlier benchmark is carried over.
    // Both the volume and the object part are switched, which lets the same code time all three
    // scenes.
    vox::SceneRenderer scene;
    scene.volume().SetImmediate(immediate);
    scene.objects().SetImmediate(immediate);
    voxbench::TimeFrames(state, scene, s.doc, s.view, vox::Viewport{s.view.pictureRect.width(), s.view.pictureRect.height()});
}

void BM_VoxelFrameKept(benchmark::State& state) { Frame(state, 200, 1, false); }
void BM_VoxelFrameImmediate(benchmark::State& state) { Frame(state, 200, 1, true); }
void BM_IsoFrameKept(benchmark::State& state) { Frame(state, 256, 0, false); }
void BM_IsoFrameImmediate(benchmark::State& state) { Frame(state, 256, 0, true); }
void BM_IsoFrameKeptLayerHidden(benchmark::State& state) { Frame(state, 256, 0, false, true); }
void BM_IsoFrameImmediateLayerHidden(benchmark::State& state) { Frame(state, 256, 0, true, true); }
void BM_SolidFrameKept(benchmark::State& state) { Frame(state, 65, 3, false); }
void BM_SolidFrameImmediate(benchmark::State& state) { Frame(state, 65, 3, true); }

// Benchmarks run in the order registered here, and those on the same scene stand together, so
// Shared builds each scene once for its group. Mixing them would rebuild large volumes in between.
// The kept frames run for at least two seconds, the immediate ones for just three iterations.
BENCHMARK(BM_VoxelFrameKept)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VoxelFrameImmediate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IsoFrameKept)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IsoFrameImmediate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IsoFrameKeptLayerHidden)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IsoFrameImmediateLayerHidden)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SolidFrameKept)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SolidFrameImmediate)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The kept and the every-polygon picture of a scene: pixels differing, and
// the largest difference in a channel.
void ComparePictures(const char* what, int n, int mode)
{
    Setup& s = Shared(n, mode);
    if (!s.ok)
        return;
    std::vector<std::uint8_t> pictures[2];
    // The same document and view are drawn twice, kept geometry into pictures[0] and every polygon
    // into pictures[1], so only the way of drawing can make them differ.
    for (int immediate = 0; immediate < 2; ++immediate) {
        vox::SceneRenderer scene;
        scene.volume().SetImmediate(immediate == 1);
        scene.objects().SetImmediate(immediate == 1);
        scene.Render(s.doc, s.view, vox::Viewport{kSize, kSize});
        pictures[immediate] = s.ctx.readPixels();
    }
    std::size_t differing = 0;
    int largest = 0;
    // Three bytes are taken as one pixel, which counts once however many channels differ; d is its
    // largest channel difference. For example, (10, 20, 30) against (12, 20, 27) gives 3.
    for (std::size_t p = 0; p + 2 < pictures[0].size(); p += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(pictures[0][p + c]) - int(pictures[1][p + c])));
        differing += d > 0;
        largest = std::max(largest, d);
    }
    std::printf("%s: kept and every-polygon pictures %s (%zu of %zu pixels differ, by at most %d)\n", what,
                differing == 0 ? "identical" : "differ", differing, pictures[0].size() / 3, largest);
}

int main(int argc, char** argv)
{
    // Initialize takes the benchmark flags out of the arguments. The two comparisons below run
    // whatever benchmarks those flags select.
    benchmark::Initialize(&argc, argv);
    ComparePictures("voxel frame 200^3, one layer hidden", 200, 1);
    ComparePictures("solid of 270,400 boxes", 65, 3);
    voxbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looks up both times by benchmark name, so the strings must match the registered functions. A
    // pair without two positive times prints nothing, which also avoids a division by zero. Times
    // of 120 and 2 would print 60.0x. The target is only printed and does not affect the exit
    // code.
    const auto ratio = [&](const char* what, const char* kept, const char* immediate, int target = 10) {
        const double k = reporter.time(kept), i = reporter.time(immediate);
        if (k > 0 && i > 0)
            std::printf("%s: every polygon / kept = %.1fx faster  (target: >= %dx)\n", what, i / k, target);
    };
    ratio("voxel frame 200^3, one layer hidden", "BM_VoxelFrameKept", "BM_VoxelFrameImmediate", 40);
    ratio("isosurface frame 256^3 demo", "BM_IsoFrameKept", "BM_IsoFrameImmediate");
    ratio("isosurface frame 256^3 demo, middle layer hidden", "BM_IsoFrameKeptLayerHidden", "BM_IsoFrameImmediateLayerHidden");
    ratio("solid of 270,400 boxes", "BM_SolidFrameKept", "BM_SolidFrameImmediate");
    benchmark::Shutdown();
    return 0;
}
