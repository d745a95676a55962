// Stopping the preparation of a volume for display: classification, grouping
// and isosurfaces polled between blocks, planes and slabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/service/shownsteps.h"
#include "core/base/parallel.h"
#include "core/base/recording.h"
#include "core/model/voxdoc.h"
#include "core/volume/classify.h"
#include "core/volume/isosurface.h"
#include "core/volume/loading.h"

using namespace vox;

namespace {

// A smooth volume a little over one classification block (2^20 nodes), so
// that every stage of the preparation polls more than once.
CVoxDoc SmoothVolume()
{
    CVoxDoc doc;
    GridHeader h;
    h.nx = 104, h.ny = 104, h.nz = 100;
    h.xMax = 103, h.yMax = 206, h.zMax = 99;
    doc.grid.SetHeader(h);
    doc.grid.values.resize(doc.NodeCount());
    float lo = 1e30f, hi = -1e30f;
    std::size_t n = 0;
    for (int k = 0; k < h.nz; ++k)
        for (int j = 0; j < h.ny; ++j)
            for (int i = 0; i < h.nx; ++i, ++n) {
                const float v = std::sqrt(float((i - 40) * (i - 40) + (j - 60) * (j - 60) + (k - 50) * (k - 50)));
                doc.grid.values[n] = v;
                lo = std::min(lo, v), hi = std::max(hi, v);
            }
    doc.grid.valueMin = lo, doc.grid.valueMax = hi;
    doc.SpreadColorScale();
    return doc;
}

struct Prepared {
    int result = 0;
    CVoxDoc doc;
    ViewState view;
};

// The recorded indicator, which also stops the work at the first poll of
// the computation started by Begin number stopInStage (from 1; 0 never).
struct StageUi : RecordingUi {
    struct Progress : RecordingProgress {
        int stopInStage = 0;
        bool Cancelled() override
        {
            const bool byPoll = RecordingProgress::Cancelled();
            return byPoll || (stopInStage > 0 && begins() >= stopInStage);
        }
    } rec;
    ProgressReporter& progress() override { return rec; }
};

// PrepareVolumeDisplay on a fresh volume in `mode`, with an undo copy held,
// the user stopping at poll `cancelAt` (INT_MAX: never) or in stage `stage`.
Prepared Prepare(StageUi& ui, int mode, int cancelAt, bool cancellable = true, int stage = 0)
{
    Prepared p{0, SmoothVolume(), {}};
    p.doc.display.displayMode = mode;
    p.doc.undo.values = {1, 2, 3};
    p.doc.undo.available = true;
    ui.rec.reset();
    ui.rec.cancelAtPoll = cancelAt;
    ui.rec.stopInStage = stage;
    p.result = PrepareVolumeDisplayShown(p.doc, p.view, true, cancellable);
    return p;
}

bool SameMeshes(const CVoxDoc& a, const CVoxDoc& b)
{
    if (a.MeshCount() != b.MeshCount())
        return false;
    for (int m = 0; m < a.MeshCount(); ++m) {
        const IsoMesh &x = a.meshes[std::size_t(m)], &y = b.meshes[std::size_t(m)];
        if (x.classIndex != y.classIndex || !std::equal(x.edges.begin(), x.edges.end(), y.edges.begin(), y.edges.end()) ||
            !std::equal(x.indices.begin(), x.indices.end(), y.indices.begin(), y.indices.end()) ||
            !std::equal(x.sides.begin(), x.sides.end(), y.sides.begin(), y.sides.end()))
            return false;
    }
    return true;
}

class ThreadsParam : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SetParallelThreads(GetParam()); }
    void TearDown() override { SetParallelThreads(0); }
};

} // namespace

// Stopped at any stage, the document holds the volume and the undo copy and
// nothing half built: no classes, groups or meshes, a view showing nothing,
// no message, every indicator ended. Not stopped, the result is the one of
// the preparation that cannot be stopped.
TEST_P(ThreadsParam, StoppedPreparationLeavesTheVolumeAndNothingHalfBuilt)
{
    StageUi ui;
    for (int mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const Prepared plain = Prepare(ui, mode, 1, /*cancellable=*/false);
        ASSERT_EQ(plain.result, 0);
        EXPECT_EQ(ui.rec.polls(), 0); // the batch tool's road never asks
        EXPECT_FALSE(ui.rec.cancellable());

        const Prepared full = Prepare(ui, mode, INT_MAX);
        ASSERT_EQ(full.result, 0);
        const int polls = ui.rec.polls();
        EXPECT_TRUE(ui.rec.cancellable());
        EXPECT_EQ(full.doc.classes.classOfNode, plain.doc.classes.classOfNode);
        EXPECT_EQ(full.doc.GroupCount(), plain.doc.GroupCount());
        EXPECT_EQ(full.doc.classes.groupOfClass, plain.doc.classes.groupOfClass);
        EXPECT_TRUE(SameMeshes(full.doc, plain.doc));
        EXPECT_EQ(full.view.layerStates, plain.view.layerStates);
        EXPECT_EQ(full.view.shown, Shown::Grid);

        // Each stage that polls (classes, groups, then in mode 0 the
        // surfaces) is stopped at its first poll; with one thread the whole
        // also at its last (with helpers the calling thread's share varies).
        const std::vector<int> begun = ui.rec.pollsAtBegin();
        const std::vector<std::string> captions = ui.rec.captions();
        std::vector<std::pair<int, int>> stops; // poll number, stage
        std::vector<std::string> stopped;
        for (std::size_t s = 0; s < begun.size(); ++s)
            if ((s + 1 < begun.size() ? begun[s + 1] : polls) > begun[s]) {
                stops.emplace_back(INT_MAX, int(s) + 1);
                stopped.push_back(captions[s]);
            }
        std::vector<std::string> stages{"正在计算...", "正在计算..."};
        if (mode == 0)
            stages.push_back("正在构造等值面...");
        EXPECT_EQ(stopped, stages);
        if (GetParam() == 1)
            stops.emplace_back(polls, 0);
        for (const auto& [at, stage] : stops) {
            const Prepared p = Prepare(ui, mode, at, true, stage);
            SCOPED_TRACE("stopped at poll " + std::to_string(ui.rec.polls()) + " in " + ui.rec.captions().back());
            EXPECT_EQ(p.result, kWorkCancelled);
            EXPECT_EQ(p.doc.grid.values, full.doc.grid.values);
            EXPECT_EQ(p.doc.undo.values, (std::vector<float>{1, 2, 3}));
            EXPECT_TRUE(p.doc.undo.available);
            EXPECT_TRUE(p.doc.classes.classOfNode.empty());
            EXPECT_EQ(p.doc.GroupCount(), 0);
            EXPECT_TRUE(p.doc.classes.groupOfClass.empty());
            EXPECT_EQ(p.doc.MeshCount(), 0);
            EXPECT_EQ(p.view.shown, Shown::Nothing);
            EXPECT_EQ(LayerCount(p.doc, p.view), 0);
            EXPECT_EQ(p.view.layerStates, ViewState{}.layerStates);
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(ui.rec.ends(), ui.rec.begins());
            EXPECT_FALSE(ui.rec.active());
        }

        // Stopped once, the next preparation of the same document is whole.
        Prepared again = Prepare(ui, mode, 1);
        ui.rec.reset();
        ASSERT_EQ(PrepareVolumeDisplayShown(again.doc, again.view, true, true), 0);
        EXPECT_EQ(again.doc.classes.classOfNode, plain.doc.classes.classOfNode);
        EXPECT_TRUE(SameMeshes(again.doc, plain.doc));
    }
}

INSTANTIATE_TEST_SUITE_P(Cancel, ThreadsParam, ::testing::Values(1, 3));

// Each stage on its own: a stopped stage leaves its own output empty and
// says so; meshes are built either all or none.
TEST(Cancel, EachStageStopsAndLeavesItsOutputEmpty)
{
    RecordingUi ui;
    CVoxDoc doc = SmoothVolume();
    // The classification and the grouping stop on the progress object of the call.
    RecordingProgress own;
    own.cancelAtPoll = 1;
    EXPECT_TRUE(ClassifyNodes(doc, &own, true).cancelled());
    EXPECT_TRUE(doc.classes.classOfNode.empty());

    own.reset();
    ASSERT_TRUE(ClassifyNodes(doc, &own, true).ok());
    ASSERT_EQ(doc.classes.classOfNode.size(), doc.NodeCount());
    own.cancelAtPoll = 1;
    EXPECT_TRUE(GroupClassesIndexed(doc, &own, true).cancelled());
    EXPECT_EQ(doc.GroupCount(), 0);
    EXPECT_EQ(own.ends(), own.begins());
    EXPECT_EQ(ui.progressRec.begins(), 0); // nothing of theirs reached the window's indicator

    ASSERT_TRUE(GroupClasses(doc, &own).ok());
    ASSERT_GT(doc.GroupCount(), 1);
    IsoBuildOptions options;
    options.cancellable = true;
    options.threads = 2;
    options.progress = &own;
    own.reset();
    own.cancelAtPoll = 3;
    EXPECT_EQ(BuildIsosurfaces(doc, options), kWorkCancelled);
    EXPECT_EQ(doc.MeshCount(), 0);
    EXPECT_EQ(doc.GroupCount(), 0); // consumed as by a whole build
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(own.ends(), own.begins());
    EXPECT_EQ(ui.progressRec.begins(), 0);
}

// An exception out of report stops the loop: no item starts after it, and it
// reaches the caller once the helpers are done.
TEST(Cancel, ReportThrowingStopsParallelFor)
{
    SetParallelThreads(1);
    std::vector<int> ran(100, 0);
    EXPECT_THROW(ParallelFor(ran.size(), [&](std::size_t i, std::size_t) { ++ran[i]; },
                             [&](std::size_t done) {
                                 if (done == 10)
                                     throw WorkCancelled{};
                             }),
                 WorkCancelled);
    SetParallelThreads(0);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), 1), 10);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), 0), 90);
}
