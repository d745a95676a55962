// Data processing, coherence and the cutting box: the kernels on small
// volumes, the whole-volume step with its undo, the slice steps, the dialog
// model, and the cut with its bounds.
#include <limits>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/base/blank.h"
#include "core/base/parallel.h"
#include "core/base/recording.h"
#include "core/dialogs/processmethod.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/service/shownsteps.h"
#include "core/volume/classify.h"
#include "core/volume/coherence.h"
#include "core/volume/cutting.h"
#include "core/volume/processing.h"

namespace vox {
namespace {

// A document holding an nx x ny x nz volume with values f(i, j, k), extents
// 0 .. n - 1 per axis unless given, its scale spread over valueMin .. valueMax.
template <class F>
CVoxDoc MakeDoc(int nx, int ny, int nz, F f, double valueMin = 0, double valueMax = 100)
{
    CVoxDoc doc;
    GridHeader h;
    h.nx = nx, h.ny = ny, h.nz = nz;
    h.xMax = nx - 1, h.yMax = ny - 1, h.zMax = nz - 1;
    h.valueMin = valueMin, h.valueMax = valueMax;
    doc.grid.SetHeader(h);
    doc.grid.values.resize(h.NodeCount());
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                doc.grid.values[std::size_t(i + nx * (j + ny * k))] = float(f(i, j, k));
    doc.SpreadColorScale();
    doc.ResetSliceState();
    return doc;
}

float Random(int i, int j, int k)
{
    std::uint32_t h = std::uint32_t(i * 73856093) ^ std::uint32_t(j * 19349663) ^ std::uint32_t(k * 83492791);
    h = h * 2654435761u;
    return float(h % 10000) / 100.0f;
}

std::vector<float> Processed(CVoxDoc doc, VolumeStep step)
{
    EXPECT_TRUE(RunVolumeStep(doc, step).ok());
    return doc.grid.values;
}

// ---------------------------------------------------------------- whole-volume kernels

TEST(VolumeProcessing, BorderAndBlankNodesKeepNoValue)
{
    // One interior node without a value, of each kind a grid may hold: no
    // step gives it one, whatever its operator reads, nor any node whose
    // window holds it; the border has no full window.
    RecordingUi ui;
    const struct { const char* name; VolumeStep step; int filterWindow, coherenceShape; } steps[] = {
        {"edge detection", VolumeStep::EdgeDetection, 0, 0},
        {"filter 7", VolumeStep::Filter, 7, 0},
        {"filter 19", VolumeStep::Filter, 19, 0},
        {"filter 27", VolumeStep::Filter, 27, 0},
        {"coherence, shape 0", VolumeStep::Coherence, 0, 0},
        {"coherence, shape 3", VolumeStep::Coherence, 0, 3},
    };
    const float blanks[] = {kBlankValue, float(kNoValue), 3e10f, std::numeric_limits<float>::quiet_NaN()};
    const int bi = 3, bj = 2, bk = 3;
    for (const float blank : blanks) {
        for (const auto& s : steps) {
            CVoxDoc doc = MakeDoc(6, 5, 7, Random);
            doc.grid.values[std::size_t(bi + 6 * (bj + 5 * bk))] = blank;
            doc.processing.volumeFilterType = 3;
            doc.processing.volumeFilterWindow = s.filterWindow;
            doc.processing.windowShape = s.coherenceShape;
            doc.processing.windowWidth[std::size_t(s.coherenceShape)] = 1;
            const CoherenceShape& shape = CoherenceWindow(s.coherenceShape);
            const std::vector<float> out = Processed(doc, s.step);
            // Whether the operator at (i, j, k) reads the blank node or the node itself is it.
            const auto readsBlank = [&](int i, int j, int k) {
                const int di = bi - i, dj = bj - j, dk = bk - k;
                if (s.step == VolumeStep::Coherence) {
                    for (int t = 0; t < shape.traces; ++t)
                        if (shape.offsets[std::size_t(t)][0] == di && shape.offsets[std::size_t(t)][1] == dj)
                            return std::abs(dk) <= 1;
                    return false;
                }
                const int reach = s.filterWindow == 7 ? 1 : s.filterWindow == 19 ? 2 : 3;
                return std::max({std::abs(di), std::abs(dj), std::abs(dk)}) <= 1 &&
                       std::abs(di) + std::abs(dj) + std::abs(dk) <= reach;
            };
            int computed = 0;
            for (int k = 0; k < 7; ++k)
                for (int j = 0; j < 5; ++j)
                    for (int i = 0; i < 6; ++i) {
                        const float v = out[std::size_t(i + 6 * (j + 5 * k))];
                        const bool border = i == 0 || j == 0 || k == 0 || i == 5 || j == 4 || k == 6;
                        if (border || readsBlank(i, j, k)) {
                            EXPECT_EQ(v, float(kNoValue)) << s.name << " blank " << blank << " at " << i << "," << j << "," << k;
                        } else {
                            EXPECT_TRUE(v >= 0 && v <= 100) << s.name << " at " << i << "," << j << "," << k << " " << v;
                            ++computed;
                        }
                    }
            EXPECT_GT(computed, 10) << s.name;
        }
    }
}

TEST(VolumeProcessing, ThinGridComputesNothing)
{
    RecordingUi ui;
    for (int thin : {1, 2}) {
        CVoxDoc doc = MakeDoc(5, thin, 5, Random);
        for (float v : Processed(doc, VolumeStep::EdgeDetection))
            EXPECT_EQ(v, float(kNoValue));
    }
}

TEST(VolumeProcessing, FilterValuesAndRescale)
{
    RecordingUi ui;
    // A linear ramp along x: the low-pass mean is the centre, the band-pass
    // range 2 (7 and 19 points) everywhere, so every result is equal.
    CVoxDoc doc = MakeDoc(5, 4, 4, [](int i, int, int) { return 10.0 * i; }, 0, 50);
    doc.processing.volumeFilterType = 2;
    doc.processing.volumeFilterWindow = 7;
    CVoxDoc copy = doc;
    ASSERT_TRUE(RunVolumeStep(copy, VolumeStep::Filter).ok());
    EXPECT_EQ(copy.undo.resultMin, 20.0);
    EXPECT_EQ(copy.undo.resultMax, 20.0);
    for (float v : copy.grid.values)
        EXPECT_TRUE(v == 0.0f || v == float(kNoValue)); // all equal: valueMin

    // Low-pass: the means 10, 20, 30 at x = 1, 2, 3 map onto 0, 25, 50.
    doc.processing.volumeFilterType = 3;
    ASSERT_TRUE(RunVolumeStep(doc, VolumeStep::Filter).ok());
    EXPECT_FLOAT_EQ(doc.grid.values[1 + 5 * (1 + 4 * 1)], 0.0f);
    EXPECT_FLOAT_EQ(doc.grid.values[2 + 5 * (1 + 4 * 1)], 25.0f);
    EXPECT_FLOAT_EQ(doc.grid.values[3 + 5 * (2 + 4 * 2)], 50.0f);
}

TEST(VolumeProcessing, TheRescaleFindsTheRangeAcrossBlocksOfNodes)
{
    // Several blocks of nodes: the largest value in the first, the smallest
    // in the last, a block without a computed node between them; any thread
    // count. Without a computed node the range stays as given.
    const std::size_t n = 300000;
    for (int threads : {1, 4}) {
        SetParallelThreads(threads);
        std::vector<float> out(n, kNotComputed);
        for (std::size_t i = 0; i < n; ++i)
            if (i < 70000 || i > 150000)
                out[i] = float(i % 1000) / 100; // 0 .. 9.99
        out[5] = 20.0f;
        out[n - 2] = -4.0f;
        double rmin = 7, rmax = 8;
        RescaleToDataRange(out.data(), n, 0, 240, rmin, rmax);
        EXPECT_EQ(rmin, -4.0);
        EXPECT_EQ(rmax, 20.0);
        EXPECT_EQ(out[5], 240.0f);
        EXPECT_EQ(out[n - 2], 0.0f);
        EXPECT_EQ(out[100000], float(kNoValue));
        EXPECT_FLOAT_EQ(out[1], 40.1f); // 0.01 mapped: (0.01 + 4) * 10

        std::vector<float> none(n, kNotComputed);
        RescaleToDataRange(none.data(), n, 0, 240, rmin, rmax);
        EXPECT_EQ(rmin, -4.0);
        EXPECT_EQ(rmax, 20.0);
        EXPECT_EQ(std::count(none.begin(), none.end(), float(kNoValue)), std::ptrdiff_t(n));
    }
    SetParallelThreads(0);
}

TEST(VolumeProcessing, ResultRangeOverBlocksAndSlabs)
{
    // Computed results far apart among nodes not computed: the extremes in
    // later blocks of the pass, a zero of each sign (the first one seen is
    // kept); the same whether taken at once or slab by slab.
    std::vector<float> r(300000, kNotComputed);
    r[9] = -0.0f, r[20] = 0.0f, r[70000] = 0.0f, r[150001] = -3.5f, r[299999] = 7.25f, r[200000] = 1.0f;
    ResultRange whole;
    whole.Add(r.data(), r.size());
    EXPECT_TRUE(whole.any);
    EXPECT_EQ(whole.count, 6);
    EXPECT_EQ(whole.lo, -3.5);
    EXPECT_EQ(whole.hi, 7.25);
    ResultRange slabs;
    for (std::size_t at = 0; at < r.size(); at += 70001)
        slabs.Add(r.data() + at, std::min<std::size_t>(70001, r.size() - at));
    EXPECT_EQ(slabs.count, whole.count);
    EXPECT_EQ(slabs.lo, whole.lo);
    EXPECT_EQ(slabs.hi, whole.hi);
    r[150001] = r[299999] = r[200000] = kNotComputed;
    ResultRange zeros;
    zeros.Add(r.data(), r.size());
    EXPECT_TRUE(std::signbit(zeros.lo));
    EXPECT_TRUE(std::signbit(zeros.hi));
    ResultRange none;
    none.Add(r.data(), 9);
    EXPECT_FALSE(none.any);
    EXPECT_EQ(none.count, 0);
}

TEST(VolumeProcessing, EdgeDetectionOfAStep)
{
    // A step along z: Gz = 16 * height at the two layers beside it.
    std::vector<float> in(5 * 5 * 6), out(in.size(), kNotComputed);
    for (std::size_t n = 0; n < in.size(); ++n)
        in[n] = n / 25 >= 3 ? 2.0f : 0.0f;
    EdgeDetectVolume(in.data(), out.data(), 5, 5, 6);
    EXPECT_EQ(out[2 + 5 * (2 + 5 * 2)], 32.0f);
    EXPECT_EQ(out[2 + 5 * (2 + 5 * 3)], 32.0f);
    EXPECT_EQ(out[2 + 5 * (2 + 5 * 1)], 0.0f);
    EXPECT_TRUE(std::isnan(out[0]));
}

TEST(VolumeProcessing, ResultsDoNotDependOnThreads)
{
    RecordingUi ui;
    CVoxDoc doc = MakeDoc(17, 13, 21, Random);
    for (int a = 0; a < 3; ++a) {
        doc.processing.coherenceAlgorithm = a;
        doc.processing.windowShape = 4;
        doc.processing.windowWidth[4] = 3;
        SetParallelThreads(1);
        const std::vector<float> one = Processed(doc, VolumeStep::Coherence);
        SetParallelThreads(4);
        const std::vector<float> four = Processed(doc, VolumeStep::Coherence);
        SetParallelThreads(0);
        EXPECT_EQ(std::count(one.begin(), one.end(), float(kNoValue)), 17 * 13 * 21 - 13 * 9 * 15);
        EXPECT_EQ(0, std::memcmp(one.data(), four.data(), one.size() * sizeof(float))) << a;
    }
}

// ---------------------------------------------------------------- undo

TEST(VolumeProcessing, UndoRestoresExactlyOnce)
{
    RecordingUi ui;
    CVoxDoc doc = MakeDoc(6, 6, 6, Random);
    const std::vector<float> before = doc.grid.values;
    ViewState view;
    view.shown = Shown::Grid;
    ASSERT_TRUE(RunVolumeStep(doc, VolumeStep::Filter).ok());
    ASSERT_TRUE(RunVolumeStep(doc, VolumeStep::Coherence).ok()); // chained: undo goes back one step
    EXPECT_TRUE(doc.undo.coherenceDone);
    const std::vector<float> filtered = doc.undo.values;
    EXPECT_EQ(UndoVolumeStep(doc), 1);
    EXPECT_EQ(doc.grid.values, filtered);
    EXPECT_FALSE(doc.undo.coherenceDone);
    EXPECT_EQ(UndoVolumeStep(doc), 0); // a second undo has nothing to do
    EXPECT_EQ(doc.grid.values, filtered);
    EXPECT_NE(filtered, before);

    doc.slices.Add(0, 2, doc.grid.Header());
    EXPECT_TRUE(RebuildAfterProcessing(doc, view).ok());
    EXPECT_EQ(doc.slices.total(), 0); // the slices go with every rebuild
    EXPECT_GT(doc.MeshCount(), 0);

    ASSERT_TRUE(RunVolumeStep(doc, VolumeStep::Coherence).ok());
    doc.ClearVolume();
    EXPECT_FALSE(doc.undo.available);
    EXPECT_FALSE(doc.undo.coherenceDone);
}

TEST(VolumeProcessing, StepReportsOnItsOwnProgressAndAStopThereChangesNothing)
{
    // The window's step with a progress object of its own: every stage
    // (the kernel, the classes, the groups) reports there and offers a stop,
    // nothing reaches the window's indicator or its message boxes, and a stop
    // at any poll leaves the values, the undo copy, the classes and the
    // layer states exactly as they were.
    RecordingUi ui;
    CVoxDoc doc = MakeDoc(9, 8, 10, Random);
    doc.display.displayMode = 1;
    ViewState view;
    ASSERT_TRUE(RebuildAfterProcessing(doc, view).ok());
    view.shown = Shown::Grid;
    ASSERT_TRUE(RunVolumeStep(doc, VolumeStep::EdgeDetection).ok()); // an undo copy to keep
    ASSERT_TRUE(RebuildAfterProcessing(doc, view).ok());
    ui.progressRec.reset();
    const CVoxDoc before = doc;
    const ViewState viewBefore = view;

    int stops = 0;
    bool applied = false, stoppedAfterKernel = false;
    for (int at = 1; at < 500 && !applied; ++at) {
        RecordingProgress own;
        own.cancelAtPoll = at;
        const Result r = ProcessVolume(doc, view, VolumeStep::Filter, &own, true, applied);
        EXPECT_EQ(own.ends(), own.begins()) << at;
        if (applied) {
            EXPECT_TRUE(r.ok());
            break;
        }
        ASSERT_TRUE(r.cancelled()) << at;
        ++stops;
        stoppedAfterKernel |= own.captions().size() > 1;
        EXPECT_EQ(doc.grid.values, before.grid.values) << at;
        EXPECT_EQ(doc.undo.values, before.undo.values) << at;
        EXPECT_TRUE(doc.undo.available);
        EXPECT_EQ(doc.classes.classOfNode, before.classes.classOfNode) << at;
        EXPECT_EQ(doc.GroupCount(), before.GroupCount()) << at;
        EXPECT_EQ(view.layerStates, viewBefore.layerStates) << at;
    }
    ASSERT_TRUE(applied);
    EXPECT_GT(stops, 1);
    EXPECT_TRUE(stoppedAfterKernel); // in the classification or the grouping too
    RecordingProgress whole;
    CVoxDoc again = before;
    ViewState againView = viewBefore;
    ASSERT_TRUE(ProcessVolume(again, againView, VolumeStep::Filter, &whole, true, applied).ok());
    EXPECT_EQ(whole.captions(), (std::vector<std::string>{"计算中...", "正在计算...", "正在计算...", "排序中..."}));
    EXPECT_TRUE(whole.cancellable());
    EXPECT_EQ(again.grid.values, doc.grid.values);
    EXPECT_EQ(again.undo.values, before.grid.values);

    // Its undo, stopped on its own object, keeps the step and its undo copy.
    RecordingProgress own;
    own.cancelAtPoll = 1;
    EXPECT_TRUE(UndoVolume(again, againView, &own, true, applied).cancelled());
    EXPECT_FALSE(applied);
    EXPECT_EQ(again.grid.values, doc.grid.values);
    EXPECT_EQ(again.undo.values, before.grid.values);
    EXPECT_TRUE(again.undo.available);

    EXPECT_EQ(ui.progressRec.begins(), 0);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(VolumeProcessing, TwoStepsRunAtOnceInTwoThreadsEachOnItsOwnProgress)
{
    // Nothing of a step is global: two documents processed at the same time
    // get the results each would get alone, and each call's stages are
    // reported on its own object only.
    RecordingUi ui;
    const VolumeStep steps[2] = {VolumeStep::Filter, VolumeStep::Coherence};
    CVoxDoc docs[2], alone[2];
    ViewState views[2];
    for (int t = 0; t < 2; ++t) {
        docs[t] = MakeDoc(14, 12, 16, Random);
        docs[t].display.displayMode = 1;
        ASSERT_TRUE(RebuildAfterProcessing(docs[t], views[t]).ok());
        views[t].shown = Shown::Grid;
        alone[t] = docs[t];
        ViewState view = views[t];
        bool applied = false;
        ASSERT_TRUE(ProcessVolume(alone[t], view, steps[t], nullptr, false, applied).ok());
    }
    RecordingProgress progress[2];
    Result results[2];
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                bool applied = false;
                results[t] = ProcessVolume(docs[t], views[t], steps[t], &progress[t], true, applied);
            });
        for (std::thread& th : threads)
            th.join();
    }
    for (int t = 0; t < 2; ++t) {
        EXPECT_TRUE(results[t].ok()) << t;
        EXPECT_EQ(docs[t].grid.values, alone[t].grid.values) << t;
        EXPECT_EQ(docs[t].classes.classOfNode, alone[t].classes.classOfNode) << t;
        EXPECT_EQ(progress[t].captions(),
                  (std::vector<std::string>{"计算中...", "正在计算...", "正在计算...", "排序中..."})) << t;
        EXPECT_EQ(progress[t].ends(), progress[t].begins()) << t;
    }
    EXPECT_EQ(ui.progressRec.begins(), 0);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(VolumeProcessing, WindowStepAndUndoBuildWhatTheRebuildBuilds)
{
    // The window's step builds its classes and surfaces beside the document
    // and then takes them: the same document as the step followed by the
    // rebuild, in both display modes; its undo the same as undo and rebuild.
    RecordingUi ui;
    for (int mode : {0, 1}) {
        CVoxDoc doc = MakeDoc(9, 8, 10, Random);
        doc.display.displayMode = mode;
        ViewState view;
        ASSERT_TRUE(RebuildAfterProcessing(doc, view).ok());
        view.shown = Shown::Grid;
        doc.slices.Add(0, 2, doc.grid.Header());
        CVoxDoc reference = doc;
        ViewState referenceView = view;
        const auto same = [&](const char* what) {
            EXPECT_EQ(doc.grid.values, reference.grid.values) << what << mode;
            EXPECT_EQ(doc.undo.values, reference.undo.values) << what << mode;
            EXPECT_EQ(doc.undo.available, reference.undo.available) << what << mode;
            EXPECT_EQ(doc.classes.classOfNode, reference.classes.classOfNode) << what << mode;
            EXPECT_EQ(doc.classes.groupOfClass, reference.classes.groupOfClass) << what << mode;
            EXPECT_EQ(doc.GroupCount(), reference.GroupCount()) << what << mode;
            ASSERT_EQ(doc.MeshCount(), reference.MeshCount()) << what << mode;
            for (int m = 0; m < doc.MeshCount(); ++m) {
                EXPECT_EQ(doc.meshes[std::size_t(m)].edges, reference.meshes[std::size_t(m)].edges) << what << mode;
                EXPECT_EQ(doc.meshes[std::size_t(m)].indices, reference.meshes[std::size_t(m)].indices) << what << mode;
            }
            EXPECT_EQ(doc.slices.total(), 0) << what << mode;
            EXPECT_EQ(view.layerStates, referenceView.layerStates) << what << mode;
        };
        bool applied = false;
        ASSERT_TRUE(ProcessVolume(doc, view, VolumeStep::EdgeDetection, nullptr, false, applied).ok());
        ASSERT_TRUE(applied);
        ASSERT_TRUE(RunVolumeStep(reference, VolumeStep::EdgeDetection).ok());
        ASSERT_TRUE(RebuildAfterProcessing(reference, referenceView).ok());
        same("step ");
        ASSERT_TRUE(UndoVolume(doc, view, nullptr, false, applied).ok());
        ASSERT_TRUE(applied);
        ASSERT_EQ(UndoVolumeStep(reference), 1);
        ASSERT_TRUE(RebuildAfterProcessing(reference, referenceView).ok());
        EXPECT_TRUE(doc.undo.values.empty());
        reference.undo.values.clear();
        same("undo ");
        EXPECT_TRUE(UndoVolume(doc, view, nullptr, false, applied).ok());
        EXPECT_FALSE(applied);
    }
}

// ---------------------------------------------------------------- coherence

TEST(Coherence, IdenticalColumns)
{
    RecordingUi ui;
    // Every column holds the same trace: cross-correlation and eigenstructure
    // give 1, similarity (sum x)^2 / (S sum x^2) of the trace over the window.
    auto trace = [](int k) { return 1.0 + std::sin(0.7 * k) * 3.0; };
    CVoxDoc doc = MakeDoc(7, 7, 12, [&](int, int, int k) { return trace(k); }, 0, 1);
    for (int shape = 0; shape < 5; ++shape) {
        for (int a = 0; a < 3; ++a) {
            CoherenceRun run(a, shape, 2);
            ASSERT_TRUE(run.Allocate(8));
            std::vector<float> out(doc.grid.values.size(), kNotComputed);
            run.Run(doc.grid.values.data(), out.data(), 7, 7, 12, nullptr);
            const int margin = CoherenceWindow(shape).margin;
            const std::size_t node = std::size_t(3 + 7 * (3 + 7 * 5));
            double s = 0, e = 0;
            for (int k = 3; k <= 7; ++k)
                s += float(trace(k)), e += double(float(trace(k))) * float(trace(k));
            const double expected = a == 1 ? s * s / (5 * e) : 1.0;
            EXPECT_NEAR(out[node], expected, 1e-6) << shape << "/" << a;
            EXPECT_TRUE(std::isnan(out[std::size_t(margin - 1 + 7 * (3 + 7 * 5))]));
            EXPECT_TRUE(std::isnan(out[std::size_t(3 + 7 * (3 + 7 * 1))])); // z margin = w
        }
    }
}

TEST(Coherence, WindowsWithoutEnergyOrWithNegativeProducts)
{
    double zeros[5 * 3] = {};
    double matrix[25];
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(CoherenceRun::Evaluate(a, zeros, 5, 3, matrix), 0.0) << a;
    // Trace 1 is the negative of trace 0, trace 2 equal: at every lag the
    // product of the two correlations is negative or 0.
    const double x[3 * 2] = {1, -1, -1, 1, 1, -1};
    EXPECT_EQ(CoherenceRun::Evaluate(0, x, 3, 2, matrix), 0.0);
}

TEST(Coherence, EigenstructureConvergesAtAnyScale)
{
    // The largest eigenvalue share of a known spectrum, rotated into a full
    // matrix, whatever the scale of the data.
    const double spectrum[4] = {5.0, 3.0, 1.5, 0.5};
    for (double scale : {1e-8, 1.0, 1e9}) {
        // Q = I - 2 v v^T / v^T v with v = (1, 2, 3, 4).
        const double v[4] = {1, 2, 3, 4};
        double a[16];
        for (int p = 0; p < 4; ++p)
            for (int q = 0; q < 4; ++q) {
                double s = 0;
                for (int r = 0; r < 4; ++r) {
                    const double qp = (p == r) - 2 * v[p] * v[r] / 30, qq = (q == r) - 2 * v[q] * v[r] / 30;
                    s += qp * spectrum[r] * qq;
                }
                a[p * 4 + q] = s * scale;
            }
        EXPECT_NEAR(LargestEigenvalueShare(a, 4), 0.5, 1e-12) << scale;
    }
}

TEST(Coherence, EveryNodeAsItsOwnWindowGivesOnAnyThreadCount)
{
    // Sizes that leave a part-filled tile of layers and rows of odd length;
    // a few blank nodes. Each node is the value of its own window (the
    // batched eigenstructure within float rounding), and every thread count
    // gives the same bits.
    const int nx = 13, ny = 11, nz = 31, w = 2;
    std::mt19937 rng(4711);
    std::vector<float> in(std::size_t(nx) * ny * nz);
    for (float& v : in)
        v = std::uniform_real_distribution<float>(-1, 1)(rng);
    for (int b = 0; b < 6; ++b)
        in[std::uniform_int_distribution<std::size_t>(0, in.size() - 1)(rng)] = kBlankValue;
    const std::size_t sxy = std::size_t(nx) * ny;
    for (int a = 0; a < 3; ++a)
        for (int shape : {0, 4}) {
            SCOPED_TRACE("algorithm " + std::to_string(a) + ", shape " + std::to_string(shape));
            const CoherenceShape& win = CoherenceWindow(shape);
            const int S = 2 * w + 1, N = win.traces;
            std::vector<float> want(in.size(), kNotComputed);
            std::vector<double> x(std::size_t(S) * N), matrix(625);
            for (int z = w; z < nz - w; ++z)
                for (int y = win.margin; y < ny - win.margin; ++y)
                    for (int i = win.margin; i < nx - win.margin; ++i) {
                        bool usable = true;
                        for (int k = 0; k < N; ++k)
                            for (int t = 0; t < S; ++t) {
                                const float v = in[std::size_t(i + win.offsets[std::size_t(k)][0]) +
                                                   std::size_t(nx) * std::size_t(y + win.offsets[std::size_t(k)][1]) +
                                                   sxy * std::size_t(z + w - t)];
                                usable &= Usable(v);
                                x[std::size_t(k * S + t)] = v;
                            }
                        if (usable)
                            want[std::size_t(i) + std::size_t(nx) * std::size_t(y) + sxy * std::size_t(z)] =
                                float(CoherenceRun::Evaluate(a, x.data(), N, S, matrix.data()));
                    }
            std::vector<float> first;
            for (int threads : {1, 2, 3, 7}) {
                SetParallelThreads(threads);
                CoherenceRun run(a, shape, w);
                ASSERT_TRUE(run.Allocate(std::size_t(nz - 2 * w)));
                std::vector<float> out(in.size(), kNotComputed);
                run.Run(in.data(), out.data(), nx, ny, nz, nullptr);
                SetParallelThreads(0);
                for (std::size_t n = 0; n < out.size(); ++n) {
                    ASSERT_EQ(std::isnan(out[n]), std::isnan(want[n])) << "node " << n << ", threads " << threads;
                    if (std::isnan(want[n]))
                        continue;
                    if (a == 2)
                        ASSERT_NEAR(out[n], want[n], 1e-5) << "node " << n;
                    else
                        ASSERT_EQ(out[n], want[n]) << "node " << n;
                }
                if (first.empty())
                    first = out;
                else
                    EXPECT_EQ(std::memcmp(first.data(), out.data(), out.size() * sizeof(float)), 0) << "threads " << threads;
            }
        }
}

TEST(Coherence, NoNodeWhenTheWindowIsTallerThanTheGrid)
{
    RecordingUi ui;
    CVoxDoc doc = MakeDoc(5, 5, 6, Random);
    doc.processing.windowWidth[0] = 3; // 2w = 6 >= nz
    RecordingProgress progress;
    ASSERT_TRUE(RunVolumeStep(doc, VolumeStep::Coherence, &progress).ok());
    for (float v : doc.grid.values)
        EXPECT_EQ(v, float(kNoValue));
    EXPECT_EQ(doc.undo.resultMin, 0.0); // the range stays valueMin .. valueMax
    EXPECT_EQ(doc.undo.resultMax, 100.0);
    EXPECT_EQ(progress.begins(), 1);
    EXPECT_EQ(progress.ends(), 1);
    EXPECT_EQ(ui.progressRec.begins(), 0);
}

// ---------------------------------------------------------------- slices

TEST(SliceProcessing, ConstantSliceEdgesAreLeftUnscaled)
{
    RecordingUi ui;
    CVoxDoc doc = MakeDoc(5, 6, 7, [](int, int, int) { return 42.0; });
    ASSERT_EQ(doc.slices.Add(1, 3, doc.grid.Header()), 1);
    VolumeSlice& s = doc.slices.lists[1][0];
    ASSERT_TRUE(RunSliceStep(doc, s, true).ok());
    EXPECT_TRUE(s.processed);
    const int m = s.SweepCount(), n = s.SampleCount();
    ASSERT_EQ(s.processedImage.size(), std::size_t(m * n));
    // First derivative across rows: rows 1 .. m - 2 computed, all 0.
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < n; ++c)
            EXPECT_EQ(s.processedImage[std::size_t(r * n + c)], (r == 0 || r == m - 1) ? float(kNoValue) : 0.0f);
}

TEST(SliceProcessing, EdgeAndFilterOfAnImage)
{
    // 4 rows x 5 columns, value = 10 * row + column; I(r, c) below.
    std::vector<float> image(20);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            image[std::size_t(r * 5 + c)] = float(10 * r + c);
    constexpr float kNo = float(kNoValue);
    ProcessingParams p;
    p.edgeMethod = 1; // Sobel: |Gr| + |Gc| = (1 + 2 + 1) * 20 + (1 + 2 + 1) * 2 = 88 everywhere inside
    const std::vector<float> sobel = EdgeDetectImage(image, 4, 5, p, 0, 1);
    // Equal results are not rescaled, and the border keeps 1e10.
    EXPECT_EQ(sobel, (std::vector<float>{kNo, kNo, kNo, kNo, kNo, kNo, 88, 88, 88, kNo,
                                         kNo, 88, 88, 88, kNo, kNo, kNo, kNo, kNo, kNo}));

    image[7] = 100; // I(1, 2): one outlier makes the results differ
    // First derivatives, both directions: |I(r, c+1) - I(r, c-1)| + |I(r+1, c) - I(r-1, c)|:
    // row 1: 90 + 20, 2 + 20, 86 + 20; row 2: 2 + 20, 2 + 68, 2 + 20; then 22 .. 110 onto 0 .. 1,
    // the border at valueMin.
    p.edgeMethod = 0, p.derivativeOrder = 0, p.direction = 2;
    const std::vector<float> first = EdgeDetectImage(image, 4, 5, p, 0, 1);
    const float firstInside[6] = {1.0f, 0.0f, float(84.0 / 88), 0.0f, float(48.0 / 88), 0.0f};
    // Second derivative along the row, signed: I(r, c-1) + I(r, c+1) - 2 I(r, c):
    // row 1: 10 + 100 - 22, 11 + 13 - 200, 100 + 14 - 26; row 2: 0; -176 .. 88 onto 0 .. 1.
    p.derivativeOrder = 1, p.direction = 1;
    const std::vector<float> second = EdgeDetectImage(image, 4, 5, p, 0, 1);
    const float secondInside[6] = {1.0f, 0.0f, 1.0f, float(176.0 / 264), float(176.0 / 264), float(176.0 / 264)};
    const int inside[6] = {6, 7, 8, 11, 12, 13};
    for (int e = 0; e < 20; ++e) {
        const int* at = std::find(inside, inside + 6, e);
        const float wantFirst = at == inside + 6 ? 0.0f : firstInside[at - inside];
        const float wantSecond = at == inside + 6 ? 0.0f : secondInside[at - inside];
        EXPECT_FLOAT_EQ(first[std::size_t(e)], wantFirst) << e;
        EXPECT_FLOAT_EQ(second[std::size_t(e)], wantSecond) << e;
    }

    // The filters, not rescaled: low-pass of 9 at (1, 1), high-pass and band-pass of 5 at (2, 2).
    const std::vector<float> low = FilterImage(image, 4, 5, 3, 9);
    EXPECT_FLOAT_EQ(low[6], (0 + 1 + 2 + 10 + 11 + 100 + 20 + 21 + 22) / 9.0f);
    EXPECT_FLOAT_EQ(low[13], (100 + 13 + 14 + 22 + 23 + 24 + 32 + 33 + 34) / 9.0f);
    const std::vector<float> high = FilterImage(image, 4, 5, 1, 5);
    EXPECT_FLOAT_EQ(high[12], std::fabs(22 - (22 + 100 + 32 + 21 + 23) / 5.0f));
    EXPECT_FLOAT_EQ(high[13], 0.0f); // a plane: the centre is the mean
    const std::vector<float> band = FilterImage(image, 4, 5, 2, 5);
    EXPECT_EQ(band[12], 100.0f - 21.0f); // the cross around (2, 2) holds the 100 above it
    EXPECT_EQ(band[11], 31.0f - 11.0f);
    for (const auto* out : {&low, &high, &band})
        for (int e : {0, 4, 5, 9, 10, 14, 15, 19})
            EXPECT_EQ((*out)[std::size_t(e)], kNo) << e;

    // A blank element stays blank through the rescale; what reads it gets valueMin.
    image[12] = kBlankValue;
    p.derivativeOrder = 0, p.direction = 2;
    const std::vector<float> holed = EdgeDetectImage(image, 4, 5, p, 0, 1);
    EXPECT_EQ(holed[12], kNo);
    for (int e : {7, 11, 13})
        EXPECT_EQ(holed[std::size_t(e)], 0.0f) << e;
    EXPECT_FLOAT_EQ(holed[6], 1.0f);  // 110, the largest
    EXPECT_FLOAT_EQ(holed[8], 0.0f);  // 106, the smallest left
    EXPECT_EQ(FilterImage(image, 4, 5, 3, 9)[12], kNo);
}

// ---------------------------------------------------------------- dialog model

TEST(ProcessMethodModel, WidthFollowsTheShape)
{
    RecordingUi ui;
    ProcessingParams p;
    ProcessMethodModel m(p);
    EXPECT_EQ(m.widthText, "3");
    m.widthText = "9";
    m.ChooseShape(2); // the typed 9 is discarded
    EXPECT_EQ(m.widthText, "7");
    m.volumeWindowRadio = 2;
    m.sliceWindowRadio = 1;
    m.sliceFilterRadio = 2;
    // Refused, with nothing stored: not a whole number, or a width below 1.
    const ProcessingParams before = p;
    for (const char* text : {"2.5", "0", "-3", ""}) {
        m.widthText = text;
        EXPECT_FALSE(m.Apply(p)) << text;
        EXPECT_EQ(ui.texts().back(), std::string(text) == "2.5" || !*text ? "请输入一个整数。" : "请输入一个不小于1的整数。")
            << text;
        EXPECT_EQ(p.windowWidth, before.windowWidth) << text;
        EXPECT_EQ(p.volumeFilterWindow, before.volumeFilterWindow) << text;
    }
    m.widthText = "1";
    ASSERT_TRUE(m.Apply(p));
    EXPECT_EQ(p.windowShape, 2);
    EXPECT_EQ(p.windowWidth, (std::array<int, 5>{3, 5, 1, 5, 13}));
    EXPECT_EQ(p.volumeFilterWindow, 27);
    EXPECT_EQ(p.sliceFilterWindow, 9);
    EXPECT_EQ(p.sliceFilterType, 3);
}

// ---------------------------------------------------------------- cutting

int Removed(const CVoxDoc& doc)
{
    int n = 0;
    for (auto c : doc.classes.classOfNode.ToVector())
        n += c == kRemovedClass;
    return n;
}

TEST(Cutting, BoxesAgainstNodes)
{
    RecordingUi ui;
    // 5 x 4 x 3 nodes, x from 0 to 0.3 (spacing 0.075: not exact in binary).
    CVoxDoc doc = MakeDoc(5, 4, 3, Random);
    doc.grid.xMax = 0.3;
    struct Case {
        double box[6];
        int removed;
    } cases[] = {
        {{0, 0, 0, 3, 0, 2}, 1 * 4 * 3},               // the plane x = 0
        {{0, 0.3, 0, 3, 0, 2}, 60},                    // exactly the grid: every node
        {{-5, 5, -5, 5, -5, 5}, 60},                   // larger than the grid
        {{0.225, 0.3, 0, 3, 0, 2}, 2 * 12},            // a bound on a node starts there
        {{0.2249, 0.3, 1.5, 3, 0, 2}, 3 * 3 * 3},      // just below a node, between nodes: the node before
        {{0.4, 0.5, 0, 3, 0, 2}, 0},                   // beside the grid
        {{0, 0.3, -3, -1, 0, 2}, 0},                   // below it
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ApplyCut(doc, c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]).ok());
        EXPECT_EQ(Removed(doc), c.removed) << c.box[0] << " " << c.box[1] << " " << c.box[2];
        EXPECT_FALSE(doc.classes.allDrawn);
    }
    // Not cumulative: the second box alone is missing.
    ApplyCut(doc, 0, 0, 0, 3, 0, 2);
    ApplyCut(doc, 0.3, 0.3, 0, 3, 0, 2);
    EXPECT_EQ(Removed(doc), 12);
    EXPECT_EQ(doc.classes.classOfNode[0], ClassOf(doc, doc.grid.values[0]));
    // A zero spacing puts every node at the minimum.
    doc.grid.yMax = doc.grid.yMin = 2;
    ApplyCut(doc, 0, 0.3, 2, 2, 0, 2);
    EXPECT_EQ(Removed(doc), 60);
    ApplyCut(doc, 0, 0.3, 2.5, 3, 0, 2);
    EXPECT_EQ(Removed(doc), 0);
}

TEST(Cutting, CutCommandChecksAndClampsTheBox)
{
    RecordingUi ui;
    CVoxDoc doc = MakeDoc(6, 6, 6, Random);
    ViewState view;
    view.shown = Shown::Grid;
    ASSERT_TRUE(ClassifyNodes(doc).ok());
    EXPECT_EQ(CutCommandShown(doc, view), 0); // all six 0: nothing
    EXPECT_TRUE(ui.messages.empty());
    view.cutX1 = 3, view.cutX2 = 2, view.cutY2 = 9, view.cutZ2 = 9;
    EXPECT_EQ(CutCommandShown(doc, view), -2);
    EXPECT_EQ(ui.texts().back(), "切割体大小设置不正确！");
    view.cutX1 = -4, view.cutX2 = 2;
    EXPECT_EQ(CutCommandShown(doc, view), 1);
    EXPECT_EQ(view.cutX1, 0);
    EXPECT_EQ(view.cutY2, 5);
    EXPECT_EQ(Removed(doc), 3 * 6 * 6);
    EXPECT_GT(doc.MeshCount(), 0);
    // The whole grid cut away: no group, the surfaces stay as they were.
    const int meshes = doc.MeshCount();
    view.cutX1 = -1, view.cutX2 = 9, view.cutY1 = -1, view.cutZ1 = -1;
    EXPECT_EQ(CutCommandShown(doc, view), 0);
    EXPECT_EQ(Removed(doc), 216);
    EXPECT_EQ(doc.MeshCount(), meshes);
}

TEST(Cutting, ScrollBarOfTheSelectedBound)
{
    CVoxDoc doc = MakeDoc(5, 4, 11, Random);
    doc.grid.zMin = 100, doc.grid.zMax = 101; // spacing 0.1
    ViewState view;
    view.selectedBound = 5; // z2
    view.cutZ2 = 100.3;
    BoundScroller s = BoundOnScroller(doc, view);
    EXPECT_EQ(s.count, 11);
    EXPECT_EQ(s.position, 3); // (100.3 - 100)/0.1 is 2.99999...: still node 3
    SetBoundFromScroller(doc, view, 10);
    EXPECT_EQ(view.cutZ2, 101.0); // the right end is the maximum itself
    SetBoundFromScroller(doc, view, 4);
    EXPECT_DOUBLE_EQ(view.cutZ2, 100.4);
    view.selectedBound = 0;
    EXPECT_EQ(BoundOnScroller(doc, view).count, 5);
}

TEST(VolumeProcessing, TheBlockFilterEqualsThePlainSumOverItsWindowOnAnyNumberOfThreads)
{
    // Random values with every kind of node without a value scattered in;
    // each result against the plain 27-value loop written out here.
    const int nx = 23, ny = 17, nz = 13;
    std::vector<float> in(std::size_t(nx) * ny * nz);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                in[std::size_t(i + nx * (j + ny * k))] = Random(i, j, k) - 37.5f;
    const float holes[] = {kBlankValue, std::numeric_limits<float>::quiet_NaN(), 2e10f,
                           -std::numeric_limits<float>::infinity()};
    for (std::size_t m = 0; m < in.size(); m += 97)
        in[m] = holes[(m / 97) % 4];
    for (int type : {1, 2, 3}) {
        std::vector<float> want(in.size(), -7.0f);
        for (int k = 1; k < nz - 1; ++k)
            for (int j = 1; j < ny - 1; ++j)
                for (int i = 1; i < nx - 1; ++i) {
                    double sum = 0, lo = 1e300, hi = -1e300;
                    bool usable = true;
                    for (int dz = -1; dz <= 1; ++dz)
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const float v = in[std::size_t(i + dx + nx * (j + dy + ny * (k + dz)))];
                                usable &= Usable(v);
                                sum += v;
                                lo = std::min(lo, double(v));
                                hi = std::max(hi, double(v));
                            }
                    if (!usable)
                        continue;
                    const double mean = sum / 27, centre = in[std::size_t(i + nx * (j + ny * k))];
                    want[std::size_t(i + nx * (j + ny * k))] =
                        float(type == 1 ? std::fabs(centre - mean) : type == 2 ? hi - lo : mean);
                }
        for (int threads : {1, 6}) {
            SetParallelThreads(threads);
            std::vector<float> got(in.size(), -7.0f);
            FilterVolume(in.data(), got.data(), nx, ny, nz, type, 27);
            SetParallelThreads(0);
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
                << "type " << type << ", " << threads << " threads";
        }
    }
}

} // namespace
} // namespace vox
