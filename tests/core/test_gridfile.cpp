/*
 * Tests the path a volume takes from a grid file into a CVoxDoc and on to classes and groups.
 * Hand-built bytes go through ReadGridFile while a RecordingUi collects messages and progress, and
 * refused or cancelled reads must leave the earlier grid in the document. The writer is checked by
 * reading its file back. The classification tests fill the document in memory, where order
 * matters: the value range is set, the colour scale is spread over it, the nodes are classified,
 * and cutting or grouping comes last.
 */
#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/volume/classify.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/model/voxdoc.h"
#include "core/volume/cutting.h"
#include "core/base/binio.h"
#include "core/base/recording.h"

using namespace vox;
namespace fs = std::filesystem;

namespace {

// Builds the bytes of a grid file by hand, independently of the writer.
std::vector<std::uint8_t> GridBytes(const char* magic, int nx, int ny, int nz, const std::vector<float>& values,
                                    double vmin = 0, double vmax = 24)
{
    // The header takes 4 + 3 * 4 + 8 * 8 = 80 bytes. The counts are not compared with
    // values.size(), which lets a test build a header that contradicts its data.
    BinWriter w;
    w.bytes(magic, 4);
    w.i32(nx);
    w.i32(ny);
    w.i32(nz);
    // The six bounds all differ, so a reader that swaps two fields gives a wrong xMin (1) or zMax
    // (6).
    for (double d : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, vmin, vmax})
        w.f64(d);
    for (float v : values)
        w.f32(v);
    return w.data();
}

class GridFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Returns the path to hand to ReadGridFile. Tests reuse a name from case to case, so a write
    // has to replace the earlier content.
    std::string Put(const std::string& name, const std::vector<std::uint8_t>& bytes) { return dir.write(name, bytes); }
};

// Multiples of 0.5 are exact in a float at the sizes used here, so values can be compared with ==
// after a read. 24 values end at 11.5, inside the default range 0..24.
std::vector<float> Ramp(std::size_t n)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = float(i) * 0.5f;
    return v;
}

} // namespace

TEST_F(GridFileTest, ReadsHeaderValuesAndMarksBlanks)
{
    std::vector<float> v = Ramp(2 * 3 * 4);
    v[5] = 1.5e10f;  // above 1e10: stored as -1e10
    v[6] = 1.0e10f;  // exactly 1e10: kept
    v[7] = -1.0e10f;
    for (const char* magic : {"DSGD", "DSBB"}) {
        // The recorder is not passed to ReadGridFile, yet messages and progress are read from it,
        // so it has to exist before the call.
        RecordingUi ui;
        CVoxDoc doc;
        ASSERT_EQ(ReadGridFile(doc, Put("a.grd", GridBytes(magic, 2, 3, 4, v)), false), GridOk) << magic;
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(doc.grid.nx, 2);
        EXPECT_EQ(doc.grid.ny, 3);
        EXPECT_EQ(doc.grid.nz, 4);
        EXPECT_EQ(doc.grid.xMin, 1.0);
        EXPECT_EQ(doc.grid.zMax, 6.0);
        EXPECT_EQ(doc.grid.valueMax, 24.0);
        ASSERT_EQ(doc.grid.values.size(), v.size());
        EXPECT_EQ(doc.grid.values[4], 2.0f);
        EXPECT_EQ(doc.grid.values[5], -1.0e10f);
        EXPECT_EQ(doc.grid.values[6], 1.0e10f);
        EXPECT_EQ(doc.grid.values[7], -1.0e10f);
        EXPECT_EQ(doc.grid.values[23], 11.5f);
        // The scale is spread over the file's range 0..24: entry e holds e.
        for (int e = 0; e < 25; ++e)
            EXPECT_FLOAT_EQ(doc.colorScale.values[e], float(e));
    }
}

TEST_F(GridFileTest, ProgressStepsOncePerThousandValuesFirstBeforeTheFirst)
{
    // Steps are the node count over 1000, rounded up: 1000 nodes give 1, 7 * 11 * 13 = 1001 give
    // 2, and 64^3 = 262144 give 263.
    const struct { int nx, ny, nz, steps; } cases[] = {
        {2, 2, 2, 1}, {10, 10, 10, 1}, {7, 11, 13, 2}, {20, 10, 10, 2}, {64, 64, 64, 263},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        CVoxDoc doc;
        // The cast comes first so that the whole product is computed in std::size_t and not in
        // int.
        const std::size_t n = std::size_t(c.nx) * c.ny * c.nz;
        ASSERT_EQ(ReadGridFile(doc, Put("p.grd", GridBytes("DSGD", c.nx, c.ny, c.nz, Ramp(n))), false), GridOk);
        EXPECT_EQ(ui.progressRec.steps(), c.steps) << n;
        EXPECT_EQ(ui.progressRec.begins(), 1);
        EXPECT_EQ(ui.progressRec.ends(), 1);
        EXPECT_EQ(ui.progressRec.captions(), std::vector<std::string>{"读入数据..."});
    }
}

TEST_F(GridFileTest, ACancelledReadLeavesTheShownVolume)
{
    RecordingUi ui;
    CVoxDoc doc;
    ASSERT_EQ(ReadGridFile(doc, Put("small.grd", GridBytes("DSGD", 2, 2, 2, Ramp(8))), false), GridOk);
    // A copy, because the comparison after the cancelled read needs the values as they were before
    // it.
    const std::vector<float> shown = doc.grid.values;
    // 64^3 values come in two blocks: the user stops the read before the second.
    ui.progressRec.cancelAtPoll = 2;
    EXPECT_EQ(ReadGridFile(doc, Put("big.grd", GridBytes("DSGD", 64, 64, 64, Ramp(64 * 64 * 64))), false), GridCancelled);
    EXPECT_TRUE(ui.progressRec.cancellable());
    EXPECT_EQ(doc.grid.values, shown);
    EXPECT_EQ(doc.grid.nx, 2);
    EXPECT_TRUE(ui.messages.empty());
    // The recorder is not reset between the reads, so this counts one end for the completed read
    // and one for the cancelled read.
    EXPECT_EQ(ui.progressRec.ends(), 2);
}

TEST_F(GridFileTest, DamagedFilesAreRefusedAndTheShownVolumeStays)
{
    const auto good = GridBytes("DSGD", 2, 2, 2, Ramp(8));
    auto truncated = good;
    // 80 header bytes and 8 floats make 112 bytes; cutting one leaves the last value incomplete.
    truncated.resize(good.size() - 1);
    auto headerOnly = good;
    // 40 bytes hold the magic and the counts but end inside the eight doubles.
    headerOnly.resize(40);
    // With showMagic the bytes found in place of the magic come as a first message, before the
    // format message. In "count of one" and "negative count" the product is still 8 and matches
    // the data, so the refusal must come from checking each count. 65536 * 65536 * 2 is 2^33,
    // which wraps to 0 in 32 bits, so the size has to be computed in a wider type.
    const struct { const char* name; std::vector<std::uint8_t> bytes; bool showMagic; std::vector<std::string> msgs; int result; } cases[] = {
        {"magic via open", GridBytes("ABCD", 2, 2, 2, Ramp(8)), false, {"文件格式不对！"}, GridBadMagic},
        {"magic via path", GridBytes("ABCD", 2, 2, 2, Ramp(8)), true, {"ABCD", "文件格式不对！"}, GridBadMagic},
        {"two bytes", {'D', 'S'}, true, {"DS", "文件格式不对！"}, GridBadMagic},
        {"empty", {}, false, {"文件格式不对！"}, GridBadMagic},
        {"empty, from File Open", {}, true, {"文件格式不对！"}, GridBadMagic}, // no empty box first
        {"short header", headerOnly, false, {"文件格式不对！"}, GridBadFormat},
        {"one value short", truncated, false, {"文件格式不对！"}, GridBadFormat},
        {"count of one", GridBytes("DSGD", 1, 8, 1, Ramp(8)), false, {"文件格式不对！"}, GridBadFormat},
        {"negative count", GridBytes("DSGD", -2, -2, 2, Ramp(8)), false, {"文件格式不对！"}, GridBadFormat},
        {"huge counts", GridBytes("DSGD", 2000, 2000, 2000, Ramp(8)), false, {"文件格式不对！"}, GridBadFormat},
        {"product overflows int32", GridBytes("DSGD", 65536, 65536, 2, Ramp(8)), false, {"文件格式不对！"}, GridBadFormat},
        // A range that is not a number would put every node into the last class.
        {"value range NaN", GridBytes("DSGD", 2, 2, 2, Ramp(8), 0, std::nan("")), false, {"文件格式不对！"}, GridBadFormat},
        {"value minimum NaN", GridBytes("DSGD", 2, 2, 2, Ramp(8), std::nan(""), 24), false, {"文件格式不对！"}, GridBadFormat},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        CVoxDoc doc;
        // The volume loaded first is 3 x 2 x 2, so nx = 3 and 12 values cannot be mistaken for
        // anything taken from the damaged 2 x 2 x 2 files.
        ASSERT_EQ(ReadGridFile(doc, Put("good.grd", GridBytes("DSGD", 3, 2, 2, Ramp(12))), false), GridOk);
        ui.messages.clear();
        EXPECT_EQ(ReadGridFile(doc, Put("bad.grd", c.bytes), c.showMagic), c.result) << c.name;
        EXPECT_EQ(ui.texts(), c.msgs) << c.name;
        EXPECT_EQ(doc.grid.nx, 3) << c.name;
        EXPECT_EQ(doc.grid.values.size(), 12u) << c.name;
        // Compares the two counts instead of fixing a number: a refusal may come before or after
        // progress begins, but whatever was begun must be ended.
        EXPECT_EQ(ui.progressRec.begins(), ui.progressRec.ends()) << c.name;
    }
    // What is not a readable regular file: the one open message, nothing else.
    fs::create_directories(dir / "folder.grd");
    for (const char* name : {"missing.grd", "folder.grd"}) {
        RecordingUi ui;
        CVoxDoc doc;
        EXPECT_EQ(ReadGridFile(doc, (dir / name).string(), true), GridOpenError) << name;
        EXPECT_EQ(ui.texts(), std::vector<std::string>{"打开文件出错！"}) << name;
    }
}

TEST_F(GridFileTest, WriterRoundTripsAndNeverLeavesAHalfFile)
{
    RecordingUi ui;
    GridHeader h;
    h.nx = 4; h.ny = 3; h.nz = 2;
    // 1e-3 has no exact binary form, so it would come back changed if the bounds passed through
    // float on the way.
    h.xMin = -1.5; h.xMax = 7.25; h.yMin = 0; h.yMax = 1e-3; h.zMin = 100; h.zMax = 200;
    h.valueMin = -3; h.valueMax = 3;
    std::vector<float> v = Ramp(24);
    const std::string path = (dir / "w.grd").string();
    ASSERT_EQ(WriteGridFile(path, h, v.data()), GridOk);
    // Byte layout: magic, counts, eight doubles, values.
    EXPECT_EQ(fs::file_size(path), 80u + 4u * 24u);
    CVoxDoc doc;
    ASSERT_EQ(ReadGridFile(doc, path, false), GridOk);
    EXPECT_EQ(doc.grid.xMin, -1.5);
    EXPECT_EQ(doc.grid.xMax, 7.25);
    EXPECT_EQ(doc.grid.yMax, 1e-3);
    EXPECT_EQ(doc.grid.values, v);
    // A second write replaces the file whole; a write that cannot happen leaves no trace.
    EXPECT_EQ(WriteGridFile(path, doc), GridOk);
    EXPECT_EQ(WriteGridFile((dir / "no/such/dir/x.grd").string(), h, v.data()), GridWriteError);
    // The writer refuses a single line along an axis, as the reader does. Had it written the file
    // anyway, the size would be 80 + 4 * 6 = 104 bytes, which the last check would catch.
    h.nx = 1;
    EXPECT_EQ(WriteGridFile(path, h, v.data()), GridWriteError);
    // The listing also shows that the failed writes left no temporary file beside the good one.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"w.grd"});
    EXPECT_EQ(fs::file_size(path), 80u + 4u * 24u);
}

TEST(VoxDoc, DefaultsAndClearVolumeKeepsSettings)
{
    CVoxDoc doc;
    const float initial[25] = {-1, 0.5, 0.7, 0.9, 1.1, 1.2, 1.25, 1.3, 1.4, 1.436, 1.50267, 1.56933, 1.636,
                               1.70267, 1.76933, 1.836, 1.90267, 1.96933, 2.036, 2.10267, 2.16933, 2.236,
                               2.30267, 2.36933, 5};
    // An assertion, since the loop below reads 25 entries.
    ASSERT_EQ(doc.colorScale.count, 25);
    for (int e = 0; e < 25; ++e)
        EXPECT_EQ(doc.colorScale.values[e], initial[e]) << e;
    EXPECT_EQ(doc.grid.nx, 0);
    EXPECT_EQ(doc.display.displayMode, 0);
    EXPECT_FLOAT_EQ(doc.display.transparency, 0.5f);
    EXPECT_EQ(doc.display.axes[1].edges, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(doc.display.axes[2].tickCount, 20);

    doc.grid.nx = doc.grid.ny = doc.grid.nz = 2;
    doc.grid.values.assign(8, 1.0f);
    doc.classes.classOfNode.Assign(std::vector<ClassIndex>(8, 0));
    doc.classes.groups.resize(1);
    doc.display.displayMode = 1;
    doc.display.scaleY = 2.5f;
    doc.colorScale.values[3] = 42.0f;
    doc.ClearVolume();
    EXPECT_EQ(doc.grid.nx, 0);
    EXPECT_TRUE(doc.grid.values.empty());
    EXPECT_TRUE(doc.classes.classOfNode.empty());
    EXPECT_EQ(doc.GroupCount(), 0);
    EXPECT_EQ(doc.display.displayMode, 1);
    EXPECT_EQ(doc.display.scaleY, 2.5f);
    EXPECT_EQ(doc.colorScale.values[3], 42.0f);
}

// Entry e is valueMin + e * (valueMax - valueMin) / (count - 1), here steps of 6 / 24 = 0.25. With
// one entry that divisor would be 0, and the entry must simply be the minimum.
TEST(VoxDoc, SpreadColorScale)
{
    CVoxDoc doc;
    doc.grid.valueMin = -1;
    doc.grid.valueMax = 5;
    doc.SpreadColorScale();
    for (int e = 0; e < 25; ++e)
        EXPECT_FLOAT_EQ(doc.colorScale.values[e], -1.0f + 0.25f * e);
    doc.colorScale.count = 1;
    doc.grid.valueMin = 3;
    doc.SpreadColorScale();
    EXPECT_EQ(doc.colorScale.values[0], 3.0f);
}

// The class array takes one byte per node while the scale has at most 127
// entries and two beyond; the classes are the same either way, the highest
// and the removed class (-100) included.
TEST(Classify, OneBytePerNodeUpTo127EntriesTwoBeyond)
{
    for (int entries : {2, 127, 128, 500}) {
        CVoxDoc doc;
        doc.grid.nx = 25; doc.grid.ny = 20; doc.grid.nz = 4;
        // Spacing is 1 on each axis, 24 / (25 - 1) for x, so a node's coordinate equals its index.
        // The 2000 nodes then carry the values 0..1999, the whole value range.
        doc.grid.xMax = 24; doc.grid.yMax = 19; doc.grid.zMax = 3;
        doc.grid.valueMin = 0;
        doc.grid.valueMax = 1999;
        doc.grid.values.resize(doc.NodeCount());
        for (std::size_t i = 0; i < doc.grid.values.size(); ++i)
            doc.grid.values[i] = float(i);
        doc.colorScale.count = entries;
        doc.SpreadColorScale();
        ASSERT_TRUE(ClassifyNodes(doc).ok()) << entries;
        EXPECT_EQ(doc.classes.classOfNode.wide(), entries > 127) << entries;
        int highest = -1;
        for (std::size_t i = 0; i < doc.NodeCount(); ++i) {
            EXPECT_EQ(doc.classes.classOfNode[i], ClassOf(doc, doc.grid.values[i])) << entries << " " << i;
            highest = std::max(highest, doc.classes.classOfNode[i]);
        }
        // The last node's value equals the range maximum and so reaches the last entry, whose
        // class is entries - 1.
        EXPECT_EQ(highest, entries - 1);
        // The box given is the part removed: node 0 lies in it, while the last node, at (24, 19,
        // 3), is outside and keeps its class.
        ASSERT_TRUE(ApplyCut(doc, 0, 10, 0, 19, 0, 3).ok());
        EXPECT_EQ(doc.classes.classOfNode.wide(), entries > 127) << entries;
        EXPECT_EQ(doc.classes.classOfNode[0], kRemovedClass) << entries;
        EXPECT_EQ(doc.classes.classOfNode[doc.NodeCount() - 1], ClassOf(doc, doc.grid.values.back())) << entries;
    }
}

TEST(Classify, NodesAtTheEdgesOfTheRange)
{
    CVoxDoc doc;
    doc.grid.nx = 2; doc.grid.ny = 2; doc.grid.nz = 2;
    doc.grid.valueMin = 0;
    doc.grid.valueMax = 24;
    doc.SpreadColorScale();
    // Entry e holds e, so a value takes the highest entry not above it: 0.5 gives 0 and 23.999
    // gives 23. The maximum itself still belongs to class 24, the next float above it is -1 (not
    // drawn), and the blank -1e10 falls into class 0.
    doc.grid.values = {0.0f, 0.5f, 1.0f, 24.0f, std::nextafter(24.0f, 100.0f), -1.0e10f, 1.0e10f, 23.999f};
    ASSERT_TRUE(ClassifyNodes(doc).ok());
    EXPECT_EQ(doc.classes.classOfNode.ToVector(), (std::vector<ClassIndex>{0, 0, 1, 24, -1, 0, -1, 23}));
    EXPECT_FALSE(doc.classes.allDrawn);

    // Entries that do not ascend: the scan stops at the first entry above the value.
    doc.colorScale.values[5] = 100.0f;
    // Entries 6 and 7 are not above 7.0, but the 100 at index 5 ends the scan first, leaving class
    // 4.
    EXPECT_EQ(ClassOf(doc, 7.0f), 4);
    doc.colorScale.values[0] = 2.0f; // first entry above the range minimum
    EXPECT_EQ(ClassOf(doc, 1.0f), -1);
}

TEST(Classify, GroupsAreSortedWithBoxesAndAClassIndex)
{
    RecordingUi ui;
    CVoxDoc doc;
    doc.grid.nx = 4; doc.grid.ny = 3; doc.grid.nz = 2;
    doc.grid.xMax = 3; doc.grid.yMax = 4; doc.grid.zMax = 10;
    doc.grid.valueMin = 0;
    doc.grid.valueMax = 24;
    doc.SpreadColorScale();
    doc.grid.values.assign(24, 1e10f); // not drawn
    // x runs fastest, then y, then z: (3, 2, 1) is element 3 + 4 * (2 + 3 * 1) = 23.
    auto at = [&](int i, int j, int k) -> float& { return doc.grid.values[std::size_t(i + 4 * (j + 3 * k))]; };
    at(3, 2, 1) = 7.5f;
    // In element order the classes turn up as 20, 7, 0, 7, so groups left in the order of
    // discovery would fail the checks below.
    at(0, 0, 0) = 20.0f;
    at(1, 1, 0) = 7.0f;
    at(2, 0, 1) = -1e10f; // blank: class 0
    ASSERT_TRUE(ClassifyNodes(doc).ok());
    RecordingProgress progress;
    ASSERT_TRUE(GroupClassesIndexed(doc, &progress).ok());
    ASSERT_EQ(doc.GroupCount(), 3);
    EXPECT_FLOAT_EQ(doc.classes.dx, 1.0f);
    EXPECT_FLOAT_EQ(doc.classes.dy, 2.0f);
    EXPECT_FLOAT_EQ(doc.classes.dz, 10.0f);
    ASSERT_EQ(doc.classes.groups[0].classIndex, 0);
    EXPECT_EQ(doc.classes.groups[1].classIndex, 7);
    EXPECT_EQ(doc.classes.groups[2].classIndex, 20);
    // Class 7 has two nodes, (1, 1, 0) and (3, 2, 1), and the box runs from the lower to the
    // higher index on each axis.
    const ClassGroup& g7 = doc.classes.groups[1];
    EXPECT_EQ((std::array<int, 6>{g7.iMin, g7.iMax, g7.jMin, g7.jMax, g7.kMin, g7.kMax}),
              (std::array<int, 6>{1, 3, 1, 2, 0, 1}));
    // One entry per scale entry; a class without nodes holds -1.
    ASSERT_EQ(doc.classes.groupOfClass.size(), 25u);
    EXPECT_EQ(doc.classes.groupOfClass[7], 1);
    EXPECT_EQ(doc.classes.groupOfClass[20], 2);
    EXPECT_EQ(doc.classes.groupOfClass[5], -1);
    EXPECT_EQ(FindGroup(doc, 3, 20), 2);
    // The second argument limits how many groups are searched: class 20 is in group 2, beyond the
    // first two.
    EXPECT_EQ(FindGroup(doc, 2, 20), -1);
    // One step per 100 nodes (24 nodes: one), one per group while sorting.
    EXPECT_EQ(progress.captions(), (std::vector<std::string>{"正在计算...", "排序中..."}));
    EXPECT_EQ(progress.steps(), 1 + 3);

    // Raw points: a group for class -1 as well, no boxes.
    doc.points.x = doc.points.y = doc.points.z = {0, 0, 0, 0};
    // Classes 3, -1, 3 and 0. Sorted, the groups are -1, 0 and 3, so class 0 moves to group 1 and
    // class 3 to group 2.
    doc.points.value = {3.0f, 30.0f, 3.5f, 0.0f};
    // The points carry their own value range; it is set equal to the grid's so that the scale
    // spread earlier still fits.
    doc.points.valueMin = doc.grid.valueMin;
    doc.points.valueMax = doc.grid.valueMax;
    ASSERT_TRUE(GroupPoints(doc).ok());
    ASSERT_EQ(doc.GroupCount(), 3);
    EXPECT_EQ(doc.classes.groups[0].classIndex, -1);
    EXPECT_EQ(doc.classes.groupOfClass[3], 2);
    EXPECT_EQ(doc.classes.groupOfClass[0], 1);
}
