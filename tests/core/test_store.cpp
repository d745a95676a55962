// The volume store seam: slabs with margins from the in-memory store, and
// classification, the cut and the processing steps giving the same results
// whether a store hands over the whole array or only slabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/base/blank.h"
#include "core/base/filebytes.h"
#include "core/base/parallel.h"
#include "core/base/recording.h"
#include "core/formats/gridfile.h"
#include "core/model/voxdoc.h"
#include "core/store/openstore.h"
#include "core/store/streamiso.h"
#include "core/store/streamprocess.h"
#include "core/store/volumestore.h"
#include "core/store/zarrvolumestore.h"
#include "tests/support/tempdir.h"
#include "core/model/slice.h"
#include "core/volume/classify.h"
#include "core/volume/coherence.h"
#include "core/volume/cutting.h"
#include "core/volume/isosurface.h"
#include "core/volume/nodestate.h"
#include "core/volume/processing.h"

namespace vox {
namespace {

GridHeader Header(int nx, int ny, int nz)
{
    GridHeader h;
    h.nx = nx, h.ny = ny, h.nz = nz;
    h.xMax = h.yMax = h.zMax = 1;
    h.valueMin = 0, h.valueMax = 10;
    return h;
}

// A store that keeps its array to itself: every read copies a slab, as a
// store on disk does; `failAt` makes the read of that layer fail.
class SlabOnlyStore final : public VolumeStore {
public:
    SlabOnlyStore(const GridHeader& h, const std::vector<float>& v, int failAt = -1) : h_(h), v_(v), failAt_(failAt) {}
    const GridHeader& header() const override { return h_; }
    const float* data() const override { return nullptr; }
    float* data() override { return nullptr; }
    Result ReadSlab(std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out) const override
    {
        if (failAt_ >= zBegin && failAt_ < zEnd)
            return Result::Fail(-1, "读取数据块出错！");
        ++reads;
        const std::size_t layer = std::size_t(h_.nx) * std::size_t(h_.ny);
        out.first = std::max(0, zBegin - margin);
        const std::int32_t last = std::min(h_.nz, zEnd + margin);
        out.zBegin = zBegin, out.zEnd = zEnd, out.layers = last - out.first;
        out.owned.assign(v_.begin() + long(layer * std::size_t(out.first)), v_.begin() + long(layer * std::size_t(last)));
        out.data = out.owned.data();
        return Result::Ok();
    }
    Result WriteSlab(std::int32_t, std::int32_t, const float*) override { return Result::Fail(-1, "只读"); }
    mutable int reads = 0;

private:
    GridHeader h_;
    const std::vector<float>& v_;
    int failAt_;
};

TEST(MemoryStore, SlabsWithMarginsAndWrites)
{
    const GridHeader h = Header(3, 2, 5);
    std::vector<float> v(h.NodeCount());
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = float(i);
    MemoryStore store(h, v.data());
    const struct { int begin, end, margin, first, layers; } cases[] = {
        {0, 1, 0, 0, 1}, {0, 2, 1, 0, 3}, {2, 3, 1, 1, 3}, {3, 5, 2, 1, 4}, {0, 5, 9, 0, 5},
    };
    for (const auto& c : cases) {
        ZSlab s;
        ASSERT_TRUE(store.ReadSlab(c.begin, c.end, c.margin, s).ok());
        EXPECT_EQ(s.first, c.first) << c.begin << "," << c.end << "," << c.margin;
        EXPECT_EQ(s.layers, c.layers);
        EXPECT_TRUE(s.owned.empty()); // in memory: a view, no copy
        for (int k = s.first; k < s.first + s.layers; ++k)
            EXPECT_EQ(s.at(2, 1, k, h.nx, h.ny), float(2 + 3 * (1 + 2 * k)));
    }
    ZSlab bad;
    EXPECT_FALSE(store.ReadSlab(4, 6, 0, bad).ok());
    EXPECT_FALSE(store.ReadSlab(3, 3, 0, bad).ok());

    const std::vector<float> layer(6, -1.f);
    ASSERT_TRUE(store.WriteSlab(4, 5, layer.data()).ok());
    EXPECT_EQ(v[24], -1.f);
    EXPECT_EQ(v[23], 23.f);
    const MemoryStore readOnly(h, static_cast<const float*>(v.data()));
    EXPECT_EQ(const_cast<MemoryStore&>(readOnly).data(), nullptr);

    // The document's array as a store, writable through a writable document;
    // an array short of the grid's nodes gives no values to read past.
    CVoxDoc doc;
    doc.grid.SetHeader(h);
    doc.grid.values = v;
    EXPECT_EQ(DocStore(doc).data(), doc.grid.values.data());
    MemoryStore view = DocStore(static_cast<const CVoxDoc&>(doc));
    EXPECT_EQ(static_cast<const MemoryStore&>(view).data(), doc.grid.values.data());
    EXPECT_EQ(view.data(), nullptr); // read only
    doc.grid.values.pop_back();
    ZSlab none;
    const MemoryStore shortView = DocStore(static_cast<const CVoxDoc&>(doc));
    EXPECT_EQ(shortView.data(), nullptr);
    EXPECT_FALSE(DocStore(doc).ReadSlab(0, 1, 0, none).ok());
}

TEST(StoreClassification, SlabsGiveTheClassesOfTheWholeArray)
{
    // Layers of more than 2^19 nodes: one layer per slab, three slabs.
    CVoxDoc doc;
    const GridHeader h = Header(1024, 600, 3);
    doc.grid.SetHeader(h);
    doc.grid.values.resize(h.NodeCount());
    for (std::size_t i = 0; i < doc.grid.values.size(); ++i)
        doc.grid.values[i] = float((i * 7919) % 1100) / 100.f; // 0 .. 10.99: some above the range
    doc.grid.values[5] = kBlankValue;
    doc.grid.values[h.NodeCount() - 1] = std::nanf("");
    doc.SpreadColorScale();

    ASSERT_TRUE(ClassifyNodes(doc).ok());
    std::vector<int> whole(doc.NodeCount());
    for (std::size_t i = 0; i < whole.size(); ++i)
        whole[i] = doc.classes.classOfNode[i];
    const bool wholeDrawn = doc.classes.allDrawn;
    EXPECT_FALSE(wholeDrawn);

    for (bool cancellable : {false, true}) {
        SlabOnlyStore slabs(h, doc.grid.values);
        doc.classes.classOfNode.Release();
        RecordingProgress progress;
        ASSERT_TRUE(ClassifyNodes(doc, slabs, cancellable ? &progress : nullptr, cancellable).ok());
        EXPECT_EQ(slabs.reads, 3);
        ASSERT_EQ(doc.classes.classOfNode.size(), whole.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < whole.size(); ++i)
            differ += doc.classes.classOfNode[i] != whole[i];
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(doc.classes.allDrawn, wholeDrawn);
    }

    RecordingUi ui;
    SlabOnlyStore failing(h, doc.grid.values, 2);
    const Result failed = ClassifyNodes(doc, failing);
    EXPECT_EQ(failed.code, -1);
    EXPECT_EQ(failed.message, "读取数据块出错！");
    EXPECT_TRUE(ui.messages.empty()); // the caller shows it
    EXPECT_TRUE(doc.classes.classOfNode.empty());

    // A document whose array does not hold every node of its grid is refused, never read past its end.
    CVoxDoc cut;
    cut.grid.SetHeader(Header(4, 3, 2));
    cut.grid.values.assign(5, 1.0f);
    cut.SpreadColorScale();
    const Result refused = ClassifyNodes(cut);
    EXPECT_EQ(refused.message, "数据范围不对！");
    EXPECT_TRUE(cut.classes.classOfNode.empty());
    EXPECT_TRUE(doc.HasVolume()); // a store that failed to read costs the values nothing
}

TEST(StoreCutting, SlabsGiveTheCutOfTheWholeArray)
{
    // As the classification: one layer of more than 2^19 nodes per slab.
    CVoxDoc doc;
    GridHeader h = Header(1024, 600, 3);
    h.xMax = 1023, h.yMax = 599, h.zMax = 2;
    doc.grid.SetHeader(h);
    doc.grid.values.resize(h.NodeCount());
    for (std::size_t i = 0; i < doc.grid.values.size(); ++i)
        doc.grid.values[i] = float((i * 7919) % 1100) / 100.f;
    doc.grid.values[h.NodeCount() - 2] = kBlankValue;
    doc.SpreadColorScale();
    const double box[6] = {100, 900.5, -5, 17, 1, 5}; // node planes x 100..900, y 0..17, z 1..2
    ASSERT_TRUE(ApplyCut(doc, box[0], box[1], box[2], box[3], box[4], box[5]).ok());
    const std::vector<ClassIndex> whole = doc.classes.classOfNode.ToVector();
    EXPECT_EQ(doc.classes.classOfNode.Count(kRemovedClass), 801u * 18u * 2u);

    SlabOnlyStore slabs(h, doc.grid.values);
    doc.classes.classOfNode.Release();
    ASSERT_TRUE(ApplyCut(doc, slabs, box[0], box[1], box[2], box[3], box[4], box[5]).ok());
    EXPECT_EQ(slabs.reads, 3);
    EXPECT_TRUE(doc.classes.classOfNode.ToVector() == whole);

    RecordingUi ui;
    SlabOnlyStore failing(h, doc.grid.values, 1);
    const Result cut = ApplyCut(doc, failing, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(cut.code, -2);
    EXPECT_EQ(cut.message, "读取数据块出错！");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(doc.classes.classOfNode.ToVector() == whole); // the last cut stays
}

// The streamed step of a store written as a grid file: byte for byte the
// file of the in-memory step, for every method, with slabs of one layer
// (narrower than every window but edge detection's and the filters') and of
// several, blank nodes on the slabs' borders.
TEST(StoreProcessing, StreamedStepsEqualTheInMemoryStep)
{
    test::TempDir dir;
    CVoxDoc doc;
    GridHeader h = Header(11, 9, 14);
    h.valueMin = -2, h.valueMax = 7;
    doc.grid.SetHeader(h);
    doc.grid.values.resize(h.NodeCount());
    for (std::size_t i = 0; i < doc.grid.values.size(); ++i)
        doc.grid.values[i] = float((i * 2654435761u) % 1000) / 100.f - 2;
    for (std::size_t i : {std::size_t(5 + 11 * (4 + 9 * 6)), std::size_t(2 + 11 * (7 + 9 * 7)), std::size_t(8 + 11 * 9 * 12)})
        doc.grid.values[i] = kBlankValue;
    const std::size_t plane = std::size_t(h.nx) * std::size_t(h.ny) * sizeof(float);

    struct Method {
        VolumeStep step;
        int a, b, c; // filter type and window, or coherence algorithm, shape and width
    };
    std::vector<Method> methods = {{VolumeStep::EdgeDetection, 0, 0, 0}};
    for (int type = 1; type <= 3; ++type)
        for (int window : {7, 19, 27})
            methods.push_back({VolumeStep::Filter, type, window, 0});
    for (int algorithm = 0; algorithm <= 2; ++algorithm)
        for (int shape = 0; shape <= 4; ++shape)
            methods.push_back({VolumeStep::Coherence, algorithm, shape, 1 + (algorithm + shape) % 3});
    for (const Method& m : methods) {
        SCOPED_TRACE(int(m.step) * 1000 + m.a * 100 + m.b * 10 + m.c);
        CVoxDoc memory = doc;
        ProcessingParams& p = memory.processing;
        p.volumeFilterType = m.a, p.volumeFilterWindow = m.b;
        p.coherenceAlgorithm = m.a, p.windowShape = m.b;
        p.windowWidth[std::size_t(std::clamp(m.b, 0, 4))] = m.c;
        ASSERT_TRUE(RunVolumeStep(memory, m.step).ok());
        const std::string want = dir.file("memory.grd");
        ASSERT_EQ(WriteGridFile(want, memory.grid.Header(), memory.grid.values.data()), GridOk);
        std::string wantBytes, gotBytes;
        ASSERT_EQ(ReadFileBytes(want, wantBytes), 0);
        long long computed = 0;
        for (float v : memory.grid.values)
            computed += v < float(kNoValue);

        for (std::uint64_t budget : {std::uint64_t(1), std::uint64_t(40 * plane)}) {
            SlabOnlyStore slabs(h, doc.grid.values);
            StreamStepFigures f;
            const std::string got = dir.file("streamed.grd");
            ASSERT_TRUE(ProcessStoreStreaming(slabs, got, m.step, p, budget, f).ok());
            EXPECT_GT(slabs.reads, 1);
            ASSERT_EQ(ReadFileBytes(got, gotBytes), 0);
            EXPECT_TRUE(gotBytes == wantBytes) << "budget " << budget;
            EXPECT_EQ(f.computed, computed);
            EXPECT_EQ(f.resultMin, memory.undo.resultMin);
            EXPECT_EQ(f.resultMax, memory.undo.resultMax);
        }
    }
    EXPECT_EQ(dir.names().size(), 2u); // the two outputs, no scratch file left

    // Stopped on the call's own progress object, between slabs: the output
    // as it was, no scratch file, nothing on the window's indicator.
    RecordingUi ui;
    const std::string kept = dir.file("streamed.grd");
    std::string keptBytes, afterBytes;
    ASSERT_EQ(ReadFileBytes(kept, keptBytes), 0);
    for (int at : {1, 2}) {
        SlabOnlyStore slabs(h, doc.grid.values);
        RecordingProgress own;
        own.cancelAtPoll = at;
        StreamStepFigures f;
        const ProcessingParams p;
        EXPECT_TRUE(ProcessStoreStreaming(slabs, kept, VolumeStep::EdgeDetection, p, 1, f, &own, true).cancelled());
        EXPECT_EQ(slabs.reads, at - 1);
        EXPECT_TRUE(own.cancellable());
        EXPECT_EQ(own.captions(), std::vector<std::string>{"计算中..."});
        EXPECT_EQ(own.ends(), own.begins());
    }
    ASSERT_EQ(ReadFileBytes(kept, afterBytes), 0);
    EXPECT_TRUE(afterBytes == keptBytes);
    EXPECT_EQ(dir.names().size(), 2u);
    EXPECT_EQ(ui.progressRec.begins(), 0);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(StoreSlices, SlabsGiveTheImageOfTheWholeArray)
{
    // Layers of 2^20 nodes and more: four layers per slab, two slabs.
    CVoxDoc doc;
    GridHeader h = Header(1024, 1024, 6);
    h.xMax = 1023, h.yMax = 1023, h.zMax = 5;
    doc.grid.SetHeader(h);
    doc.grid.values.resize(h.NodeCount());
    for (std::size_t i = 0; i < doc.grid.values.size(); ++i)
        doc.grid.values[i] = float(i % 9973);
    const struct { int axis, index; double tilt; } cases[] = {
        {0, 17, 0}, {1, 1000, 0}, {2, 5, 0}, {0, 500, 30}, {1, 3, -45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis * 10000 + c.index);
        VolumeSlice slice(h);
        ASSERT_GT(slice.Init(c.axis, c.index), 0);
        if (c.tilt != 0)
            slice.Rotate(c.tilt * 3.14159265358979 / 180);
        const std::vector<float> whole = SliceImage(doc, slice);
        SlabOnlyStore slabs(h, doc.grid.values);
        std::vector<float> read;
        ASSERT_TRUE(SliceImage(slabs, slice, float(h.valueMin), read).ok());
        EXPECT_EQ(read, whole);
        EXPECT_GE(slabs.reads, 1);
        SlabOnlyStore failing(h, doc.grid.values, 4);
        const Result r = SliceImage(failing, slice, 0.f, read);
        if (c.axis != 2) {
            EXPECT_EQ(r.message, "读取数据块出错！");
        }
    }
}

TEST(StoreIsosurfaces, FiguresFromSlabsAreThoseOfTheBuiltMeshes)
{
    // Values in waves with blank nodes and nodes above the range among them;
    // tall enough that the build cuts it into several slabs. The figures
    // counted slab by slab must be the built meshes' for every slab depth
    // (a single cell plane, a few, the whole volume), from a store that
    // hands over its array and from one that only copies slabs out.
    const struct { int nx, ny, nz, entries; } grids[] = {{7, 5, 40, 9}, {12, 3, 17, 200}, {2, 2, 2, 3}};
    for (const auto& g : grids) {
        SCOPED_TRACE(std::to_string(g.nx) + "x" + std::to_string(g.ny) + "x" + std::to_string(g.nz));
        CVoxDoc doc;
        GridHeader h = Header(g.nx, g.ny, g.nz);
        doc.grid.SetHeader(h);
        doc.grid.values.resize(h.NodeCount());
        for (std::size_t i = 0; i < doc.grid.values.size(); ++i)
            doc.grid.values[i] = float(5 + 5 * std::sin(0.37 * double(i)) + (i % 23 == 0 ? 7 : 0));
        doc.grid.values[3] = kBlankValue;
        doc.colorScale.count = g.entries;
        doc.SpreadColorScale();
        ASSERT_TRUE(ClassifyNodes(doc).ok());
        ASSERT_TRUE(GroupClasses(doc).ok());
        ASSERT_GT(doc.GroupCount(), 0);
        ASSERT_GT(BuildIsosurfaces(doc), 0);
        std::vector<IsoMeshFigures> want;
        for (const IsoMesh& m : doc.meshes)
            want.push_back({m.classIndex, (long long)m.CornerCount(), (long long)m.PolygonCount(),
                            (long long)m.VertexCount()});

        const MemoryStore whole(h, static_cast<const float*>(doc.grid.values.data()));
        const SlabOnlyStore slabs(h, doc.grid.values);
        const std::size_t perPlane = std::size_t(g.nx) * std::size_t(g.ny) * 6;
        for (const VolumeStore* store : {static_cast<const VolumeStore*>(&whole), static_cast<const VolumeStore*>(&slabs)})
            for (std::uint64_t budget : {std::uint64_t(1), std::uint64_t(8 * perPlane), std::uint64_t(1) << 30}) {
                SCOPED_TRACE("budget " + std::to_string(budget) + (store == &whole ? " in memory" : " slabs"));
                std::vector<IsoMeshFigures> got;
                ASSERT_TRUE(IsosurfaceFiguresStreaming(*store, doc.colorScale, h.valueMin, h.valueMax, budget, got).ok());
                ASSERT_EQ(got.size(), want.size());
                for (std::size_t m = 0; m < want.size(); ++m) {
                    EXPECT_EQ(got[m].classIndex, want[m].classIndex);
                    EXPECT_EQ(got[m].corners, want[m].corners) << "class " << want[m].classIndex;
                    EXPECT_EQ(got[m].polygons, want[m].polygons) << "class " << want[m].classIndex;
                    EXPECT_EQ(got[m].vertices, want[m].vertices) << "class " << want[m].classIndex;
                }
            }
        SlabOnlyStore failing(h, doc.grid.values, g.nz - 1);
        std::vector<IsoMeshFigures> none;
        EXPECT_EQ(IsosurfaceFiguresStreaming(failing, doc.colorScale, h.valueMin, h.valueMax, 1, none).message, "读取数据块出错！");
    }
}

TEST(StoreIsosurfaces, MeshesAndGeometryThroughAStore)
{
    // The build and the vertex geometry over a memory store of the
    // document's array are those over the document; a store that cannot
    // hand over its whole array gives no geometry (every vertex outside).
    CVoxDoc doc;
    const GridHeader h = Header(6, 5, 7);
    doc.grid.SetHeader(h);
    doc.grid.values.resize(h.NodeCount());
    for (std::size_t i = 0; i < doc.grid.values.size(); ++i)
        doc.grid.values[i] = float((i * 37) % 101) / 10.f;
    doc.SpreadColorScale();
    ASSERT_TRUE(ClassifyNodes(doc).ok());
    ASSERT_TRUE(GroupClasses(doc).ok());
    const std::vector<ClassGroup> groups = doc.classes.groups;
    ASSERT_GT(BuildIsosurfaces(doc), 0);
    const std::vector<IsoMesh> plain = doc.meshes;

    const MemoryStore view(h, static_cast<const float*>(doc.grid.values.data()));
    doc.classes.groups = groups;
    ASSERT_EQ(BuildIsosurfaces(doc, view, IsoBuildOptions{}), int(plain.size()));
    const SlabOnlyStore slabs(h, doc.grid.values);
    for (std::size_t m = 0; m < plain.size(); ++m) {
        EXPECT_TRUE(std::equal(doc.meshes[m].edges.begin(), doc.meshes[m].edges.end(), plain[m].edges.begin(),
                               plain[m].edges.end()));
        EXPECT_TRUE(std::equal(doc.meshes[m].indices.begin(), doc.meshes[m].indices.end(), plain[m].indices.begin(),
                               plain[m].indices.end()));
        const std::size_t n = plain[m].VertexCount();
        std::vector<float> p0(3 * n), n0(3 * n), p1(3 * n), n1(3 * n);
        ASSERT_TRUE(MeshGeometry(doc).Compute(plain[m], p0.data(), n0.data()));
        ASSERT_TRUE(MeshGeometry(doc, view).Compute(plain[m], p1.data(), n1.data()));
        EXPECT_EQ(p0, p1);
        EXPECT_EQ(n0, n1);
        EXPECT_FALSE(MeshGeometry(doc, slabs).Compute(plain[m], p1.data(), n1.data()));
    }

    // A store of another grid, or a document whose array does not fit its grid: no meshes.
    const MemoryStore other(Header(6, 5, 8), static_cast<const float*>(doc.grid.values.data()));
    doc.classes.groups = groups;
    EXPECT_EQ(BuildIsosurfaces(doc, other, IsoBuildOptions{}), 0);
    doc.grid.values.pop_back();
    doc.classes.groups = groups;
    EXPECT_EQ(BuildIsosurfaces(doc), 0);
}

// A real chunked store through the interface: bricks of 16 nodes, a volume
// of several bricks per axis with partial edge bricks.
TEST(StoreCoherence, SlabsGiveTheBitsOfTheWholeArray)
{
    // Coherence from a store that hands over copies of slabs (several slabs
    // on one thread and on three) writes the bits of the run on the whole
    // array, also for a range of layers; blank nodes included. A slab that
    // cannot be read fails the run with the store's message.
    RecordingUi ui;
    const GridHeader h = Header(12, 10, 61);
    std::mt19937 rng(99);
    std::vector<float> v(h.NodeCount());
    for (float& x : v)
        x = std::uniform_real_distribution<float>(-1, 1)(rng);
    for (int b = 0; b < 8; ++b)
        v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)] = kBlankValue;
    const std::size_t layer = std::size_t(h.nx) * std::size_t(h.ny);
    for (int algorithm = 0; algorithm < 3; ++algorithm)
        for (int shape : {0, 4}) {
            SCOPED_TRACE("algorithm " + std::to_string(algorithm) + ", shape " + std::to_string(shape));
            CoherenceRun run(algorithm, shape, 2);
            ASSERT_TRUE(run.Allocate(std::size_t(h.nz)));
            std::vector<float> whole(v.size(), kNotComputed);
            run.Run(v.data(), whole.data(), h.nx, h.ny, h.nz, nullptr);
            for (int threads : {1, 3}) {
                SetParallelThreads(threads);
                CoherenceRun slabbed(algorithm, shape, 2);
                ASSERT_TRUE(slabbed.Allocate(std::size_t(h.nz)));
                SlabOnlyStore store(h, v);
                std::vector<float> out(v.size(), kNotComputed);
                ASSERT_TRUE(slabbed.Run(store, 0, h.nz, out.data(), &ui.progress()).ok());
                EXPECT_GT(store.reads, 1) << threads;
                EXPECT_EQ(std::memcmp(out.data(), whole.data(), out.size() * sizeof(float)), 0) << threads;
                // Layers 20 .. 44 alone, out[0] being layer 20's first node.
                std::vector<float> part(layer * 25, kNotComputed);
                ASSERT_TRUE(slabbed.Run(store, 20, 45, part.data(), nullptr).ok());
                EXPECT_EQ(std::memcmp(part.data(), whole.data() + layer * 20, part.size() * sizeof(float)), 0) << threads;
                SetParallelThreads(0);
            }
        }
    EXPECT_EQ(ui.progressRec.begins(), ui.progressRec.ends());
    CoherenceRun run(1, 0, 2);
    ASSERT_TRUE(run.Allocate(std::size_t(h.nz)));
    SlabOnlyStore broken(h, v, 40);
    std::vector<float> out(v.size(), kNotComputed);
    const Result r = run.Run(broken, 0, h.nz, out.data(), &ui.progress());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.message, "读取数据块出错！");
    EXPECT_EQ(ui.progressRec.begins(), ui.progressRec.ends());
}

TEST(StoreZarr, ClassesAndSlicesOfAChunkedStore)
{
    test::TempDir dir;
    CVoxDoc doc;
    GridHeader h = Header(37, 21, 45);
    h.xMax = 36, h.yMax = 20, h.zMax = 44;
    doc.grid.SetHeader(h);
    doc.grid.values.resize(h.NodeCount());
    for (std::size_t i = 0; i < doc.grid.values.size(); ++i)
        doc.grid.values[i] = float((i * 31) % 1200) / 100.f;
    doc.grid.values[7] = kBlankValue;
    doc.SpreadColorScale();
    ZarrWriteOptions options;
    options.chunk = 16;
    const std::string path = dir.file("v.zarr");
    ASSERT_TRUE(WriteZarrStore(path, h, doc.grid.values.data(), options).ok());
    ZarrStore zarr;
    ASSERT_TRUE(zarr.Open(path, 1 << 20).ok());
    const ZarrVolumeStore chunked(zarr, 0);
    ASSERT_EQ(chunked.NodeCount(), doc.NodeCount());
    EXPECT_EQ(chunked.data(), nullptr);

    ZSlab slab;
    ASSERT_TRUE(chunked.ReadSlab(15, 17, 2, slab).ok());
    EXPECT_EQ(slab.first, 13);
    EXPECT_EQ(slab.layers, 6);
    EXPECT_EQ(slab.at(36, 20, 18, h.nx, h.ny), doc.grid.values[36 + 37 * (20 + 21 * 18)]);
    EXPECT_EQ(chunked.SlabAlignment(), 16);

    // Opened by its path, as a streaming pass opens it: the same slabs, in whole bricks.
    std::unique_ptr<VolumeStore> opened;
    ASSERT_TRUE(OpenVolumeStore(path, opened).ok());
    EXPECT_EQ(opened->SlabAlignment(), 16);
    ZSlab again;
    ASSERT_TRUE(opened->ReadSlab(15, 17, 2, again).ok());
    EXPECT_EQ(std::vector<float>(again.data, again.data + std::size_t(again.layers) * 37 * 21),
              std::vector<float>(slab.data, slab.data + std::size_t(slab.layers) * 37 * 21));

    ASSERT_TRUE(ClassifyNodes(doc).ok());
    std::vector<int> whole(doc.NodeCount());
    for (std::size_t i = 0; i < whole.size(); ++i)
        whole[i] = doc.classes.classOfNode[i];
    ASSERT_TRUE(ClassifyNodes(doc, chunked).ok());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < whole.size(); ++i)
        differ += doc.classes.classOfNode[i] != whole[i];
    EXPECT_EQ(differ, 0u);

    VolumeSlice slice(h);
    ASSERT_GT(slice.Init(1, 9), 0);
    std::vector<float> image;
    ASSERT_TRUE(SliceImage(chunked, slice, float(h.valueMin), image).ok());
    EXPECT_EQ(image, SliceImage(doc, slice));
}

} // namespace
} // namespace vox
