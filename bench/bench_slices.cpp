// One frame with 50 slices of a 256 x 256 x 256 volume, headless, in slice
// mode (the volume itself is not drawn): the kept sheets against issuing
// every cell as its own quadrilateral in immediate mode (the plain
// definition, the baseline). The two pictures are compared pixel by pixel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "core/model/voxdoc.h"
#include "core/volume/classify.h"
#include "render/headless_context.h"
#include "core/formats/picturefile.h"
#include "render/scene.h"
#include "bench/wave_volume.h"

namespace {

// Draws one sliced wave volume by two routes, compares the pictures and then times both. A single
// shared set-up owns the GL context, the document and the view, and it is built on first use; each
// picture and each timed run makes its own renderer over it, so nothing kept by one renderer
// reaches another. The main function compares pictures before the benchmarks run, then takes both
// times from the reporter for the ratio. If the set-up fails, the comparison is skipped and the
// benchmarks report an error instead of timing.
constexpr int kN = 256;
constexpr int kSize = 800;
constexpr int kSlices = 50;

// The context is declared first, so it is destroyed last. The ok flag becomes true only on the
// constructor's last line, so every early return leaves it false.
struct Setup {
    vox::HeadlessContext ctx;
    vox::CVoxDoc doc;
    vox::ViewState view;
    bool ok = false;

    Setup()
    {
        if (!voxbench::OpenContext(ctx, kSize))
            return;
        voxbench::FillWaveVolume(doc, kN);
        if (!vox::ClassifyNodes(doc).ok())
            return;
        doc.ResetSliceState();
        // 17 X, 17 Y and 16 Z slices spread through the volume, every fifth one tilted.
        for (int s = 0; s < kSlices; ++s) {
            // Three successive slices share an index, one on each axis, and the next three lie 14
            // further on. The last, s = 49, gives axis 1 and index 7 + 16 * 14 = 231, still inside
            // the 256 nodes.
            const int axis = s % 3, index = 7 + (s / 3) * 14;
            if (doc.slices.Add(axis, index, doc.grid) != 1)
                return;
            if (s % 5 == 0)
                doc.slices.lists[std::size_t(axis)].back().Rotate(0.3);
        }
        doc.slices.Select(1, 3);
        view.shown = vox::Shown::Grid;
        view.sliceMode = true;
        view.pictureRect = {0, 0, kSize, kSize};
        view.angleX = 20;
        view.angleY = 35;
        ok = true;
    }
};

Setup& Shared()
{
    // Built at the first call and kept until the program exits, so the context outlives the
    // renderers made in the functions below.
    static Setup s;
    return s;
}

std::vector<std::uint8_t> Picture(bool immediate)
{
    Setup& s = Shared();
    vox::SceneRenderer scene;
    scene.slices().SetImmediate(immediate);
    scene.Render(s.doc, s.view, vox::Viewport{kSize, kSize});
    return s.ctx.readPixels();
}

void Frame(benchmark::State& state, bool immediate)
{
    // Fetched before the renderer is made, because this call may be the one that creates the
    // context.
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    vox::SceneRenderer scene;
    scene.slices().SetImmediate(immediate);
    voxbench::TimeFrames(state, scene, s.doc, s.view, vox::Viewport{kSize, kSize});
}

void BM_SliceFrameKept(benchmark::State& state) { Frame(state, false); }
void BM_SliceFrameImmediate(benchmark::State& state) { Frame(state, true); }

// The kept route repeats until it has about two seconds of measurements, while the baseline is
// held to three iterations. Both report in milliseconds, so the ratio of their times needs no
// conversion.
BENCHMARK(BM_SliceFrameKept)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SliceFrameImmediate)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (Shared().ok) {
        const auto kept = Picture(false), immediate = Picture(true);
        std::size_t differing = 0, beyondRounding = 0;
        int largest = 0;
        // Three bytes make a pixel. Adding to p instead of subtracting from the unsigned size
        // keeps an empty picture from wrapping around.
        for (std::size_t p = 0; p + 2 < kept.size() && p + 2 < immediate.size(); p += 3) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(kept[p + c]) - int(immediate[p + c])));
            // The largest channel difference decides: (10, 20, 30) against (10, 23, 29) gives d =
            // 3, which counts in both totals.
            differing += d > 0;
            beyondRounding += d > 2;
            largest = std::max(largest, d);
        }
        // When the variable is set, its value is the folder for two pictures: differing pixels in
        // white over the kept picture at a third of its brightness, so an equal pixel reaches 85
        // at most.
        if (const char* dbg = std::getenv("VOX_DEBUG_DIFF")) {
            std::vector<std::uint8_t> diff(kept.size(), 0);
            for (std::size_t p = 0; p + 2 < kept.size(); p += 3)
                if (kept[p] != immediate[p] || kept[p + 1] != immediate[p + 1] || kept[p + 2] != immediate[p + 2])
                    diff[p] = 255, diff[p + 1] = 255, diff[p + 2] = 255;
                else
                    diff[p] = kept[p] / 3, diff[p + 1] = kept[p + 1] / 3, diff[p + 2] = kept[p + 2] / 3;
            vox::WritePicture(std::string(dbg) + "/diff.png", diff.data(), kSize, kSize, nullptr);
            vox::WritePicture(std::string(dbg) + "/kept.png", kept.data(), kSize, kSize, nullptr);
        }
        std::printf("50 slices of 256^3: kept and immediate pictures %s (%zu of %zu pixels differ, by at most %d;"
                    " %zu by more than 2)\n",
                    kept == immediate ? "identical" : "differ", differing, kept.size() / 3, largest, beyondRounding);
    }
    voxbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A name without a recorded time gives 0, and the test below then prints no ratio and avoids a
    // division by zero.
    const double kept = reporter.time("BM_SliceFrameKept"), immediate = reporter.time("BM_SliceFrameImmediate");
    if (kept > 0 && immediate > 0)
        std::printf("slice frame, 50 slices of 256^3: immediate / kept = %.1fx faster  (target: >= 10x)\n",
                    immediate / kept);
    benchmark::Shutdown();
    return 0;
}
