// The slice model: untilted lines, tilting, the slice record, the document's
// slice lists, and the two export files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/service/shown.h"
#include "core/base/binio.h"
#include "core/base/recording.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/formats/slicefile.h"
#include "core/model/voxdoc.h"
#include "core/model/slice.h"
#include "tests/support/tempdir.h"

namespace vox {
namespace {

GridHeader Header(int nx, int ny, int nz, double xMax = 0, double yMax = 0, double zMax = 0)
{
    GridHeader h;
    h.nx = nx, h.ny = ny, h.nz = nz;
    h.xMax = xMax ? xMax : nx - 1;
    h.yMax = yMax ? yMax : ny - 1;
    h.zMax = zMax ? zMax : nz - 1;
    h.valueMin = 0, h.valueMax = 1;
    return h;
}

VolumeSlice Made(const GridHeader& h, int axis, int index)
{
    VolumeSlice s(h);
    EXPECT_EQ(s.Init(axis, index), axis + 1);
    return s;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(VolumeSlice, UntiltedLinesFollowTheAxisTable)
{
    const GridHeader h = Header(4, 5, 6);
    struct Case {
        int axis, n, m;
        VolumeSlice::Sample sample2; // sample i = 2 at index 3
    } cases[] = {{0, 6, 5, {3, 2}}, {1, 4, 6, {2, 3}}, {2, 5, 4, {2, 3}}};
    for (const Case& c : cases) {
        VolumeSlice s = Made(h, c.axis, 3);
        EXPECT_EQ(s.SampleCount(), c.n);
        EXPECT_EQ(s.SweepCount(), c.m);
        ASSERT_EQ(int(s.samples.size()), c.n);
        EXPECT_EQ(s.samples[2], c.sample2) << c.axis;
        EXPECT_EQ(s.samples, s.baseLine);
    }
    // The node of (sweep k, sample i): X (x, k, z), Y (x, y, k), Z (k, y, z).
    int x, y, z;
    ASSERT_TRUE(Made(h, 0, 3).Node(1, 2, x, y, z));
    EXPECT_EQ((std::array{x, y, z}), (std::array{3, 1, 2}));
    ASSERT_TRUE(Made(h, 2, 3).Node(1, 2, x, y, z));
    EXPECT_EQ((std::array{x, y, z}), (std::array{1, 2, 3}));
    VolumeSlice bad(h);
    EXPECT_EQ(bad.Init(3, 0), -1);
    EXPECT_DOUBLE_EQ(Made(h, 0, 0).sz, 2.0 / 5);
}

TEST(VolumeSlice, TiltClampsAndZeroGivesBackTheLine)
{
    // Spacing 100/11 on every axis: a whole quotient computed in world units lands below it.
    const GridHeader h = Header(12, 12, 12, 100, 100, 100);
    VolumeSlice s = Made(h, 0, 5);
    s.Rotate(0.7);
    EXPECT_NE(s.samples, s.baseLine);
    s.Rotate(0);
    EXPECT_EQ(s.samples, s.baseLine);
    s.Rotate(5);
    EXPECT_EQ(s.angle, kSliceAngleLimit);
    s.RotateBy(1);
    EXPECT_EQ(s.angle, kSliceAngleLimit);
    s.RotateBy(-4);
    EXPECT_EQ(s.angle, -kSliceAngleLimit);
    s.RotateBy(kSliceAngleLimit);
    EXPECT_EQ(s.angle, 0.0f);
    EXPECT_EQ(s.samples, s.baseLine);
}

TEST(VolumeSlice, NinetyDegreesLiesAcrossInOneRow)
{
    // X slice of a 12 x 3 x 12 grid, equal spacings 100/11: at +90 degrees
    // sample i sits at x = index + (c - i), z = c = 6, the pivot row.
    const GridHeader h = Header(12, 3, 12, 100, 2, 100);
    VolumeSlice s = Made(h, 0, 5);
    s.Rotate(90 * kSliceDegree);
    for (int i = 0; i < 12; ++i) {
        const int x = 5 + (6 - i);
        if (x >= 0 && x <= 11)
            EXPECT_EQ(s.samples[std::size_t(i)], (VolumeSlice::Sample{x, 6})) << i;
        else
            EXPECT_EQ(s.samples[std::size_t(i)], (VolumeSlice::Sample{-1, -1})) << i;
    }
    // -90 mirrors it.
    s.Rotate(-90 * kSliceDegree);
    EXPECT_EQ(s.samples[0], (VolumeSlice::Sample{-1, -1}));
    EXPECT_EQ(s.samples[11], (VolumeSlice::Sample{10, 6}));
    // At 45 degrees with unequal spacings the step across is scaled by
    // their ratio (dz/dx = 10); -0.6 truncates to 0, 27.7 falls outside.
    const GridHeader wide = Header(21, 3, 5, 10, 2, 20);
    VolumeSlice t = Made(wide, 0, 10);
    t.Rotate(M_PI / 4);
    const std::vector<VolumeSlice::Sample> expected = {{-1, -1}, {20, 1}, {13, 2}, {6, 2}, {0, 3}};
    EXPECT_EQ(t.samples, expected);
}

TEST(VolumeSlice, AnAxisWithoutExtentKeepsTheUntiltedLine)
{
    GridHeader h = Header(5, 5, 5);
    h.xMax = h.xMin; // X without extent: X and Y slices cannot tilt into or along it
    VolumeSlice s = Made(h, 0, 2);
    s.Rotate(0.5);
    EXPECT_EQ(s.samples, s.baseLine);
    EXPECT_FLOAT_EQ(s.angle, 0.5f);
    VolumeSlice z = Made(h, 2, 2);
    z.Rotate(0.5);
    EXPECT_NE(z.samples, z.baseLine);
}

TEST(VolumeSlice, RecordRoundTripsAndBadRecordsAreRefused)
{
    GridHeader h = Header(6, 7, 8, 10, 20, 30);
    VolumeSlice s = Made(h, 1, 4);
    s.Rotate(0.6);
    BinWriter w;
    EXPECT_EQ(s.SaveSlice(w), 1);
    EXPECT_EQ(w.data().size(), std::size_t(4 + 12 + 96 + 4 + 4 + 8 * 6));

    GridHeader loader = h;
    loader.valueMin = -5, loader.valueMax = 9;
    VolumeSlice back(loader);
    BinReader r(w.data());
    ASSERT_EQ(back.LoadSlice(r, loader), 1);
    EXPECT_EQ(back.axis, 1);
    EXPECT_EQ(back.index, 4);
    EXPECT_EQ(back.angle, s.angle);
    EXPECT_EQ(back.samples, s.samples);
    EXPECT_EQ(back.baseLine, s.baseLine);
    EXPECT_EQ(back.valueMin, -5);
    EXPECT_EQ(r.remaining(), 0u);

    // Byte offsets in the record: axis 0, nx 4, index 112, first sample 120.
    auto patched = [&](std::size_t offset, std::int32_t v) {
        std::vector<std::uint8_t> b = w.data();
        std::memcpy(&b[offset], &v, 4);
        return b;
    };
    const std::vector<std::uint8_t> bad[] = {
        patched(0, 3), patched(4, 7), patched(112, 7), patched(112, -1),
        patched(120, 6), patched(124, -2),
        std::vector<std::uint8_t>(w.data().begin(), w.data().end() - 4),
    };
    for (std::size_t c = 0; c < std::size(bad); ++c) {
        VolumeSlice t(h);
        BinReader br(bad[c]);
        EXPECT_EQ(t.LoadSlice(br, h), -1) << c;
    }
    // A sample outside the grid stays outside.
    VolumeSlice out(h);
    const std::vector<std::uint8_t> outside = patched(120, -1);
    BinReader ok(outside);
    ASSERT_EQ(out.LoadSlice(ok, h), 1);
    EXPECT_EQ(out.samples[0], (VolumeSlice::Sample{-1, -1}));
}

TEST(SliceSet, AddRemoveSelectAndOccupancy)
{
    CVoxDoc doc;
    doc.grid.SetHeader(Header(4, 5, 6));
    doc.ResetSliceState();
    SliceSet& set = doc.slices;
    EXPECT_EQ(set.occupied[2].size(), 6u);

    EXPECT_EQ(set.Add(0, 2, doc.grid), 1);
    EXPECT_EQ(set.Add(0, 2, doc.grid), 0); // taken
    EXPECT_EQ(set.Add(0, 4, doc.grid), 0); // outside 0..3
    EXPECT_EQ(set.Add(0, -1, doc.grid), 0);
    EXPECT_EQ(set.Add(0, 3, doc.grid), 1);
    EXPECT_EQ(set.Add(2, 5, doc.grid), 1);
    EXPECT_EQ(set.count(0), 2);
    EXPECT_EQ(set.occupied[0], (std::vector<std::int32_t>{0, 0, 1, 1}));

    ASSERT_TRUE(set.Select(0, 1));
    EXPECT_TRUE(set.lists[0][1].highlighted);
    ASSERT_TRUE(set.Select(2, 0)); // the highlight moves across axes
    EXPECT_FALSE(set.lists[0][1].highlighted);
    EXPECT_TRUE(set.lists[2][0].highlighted);
    EXPECT_FALSE(set.Select(1, 0));
    EXPECT_EQ(set.Selected(), &set.lists[2][0]);

    ASSERT_TRUE(set.Remove(0, 0)); // later slices move up; the selection goes
    EXPECT_EQ(set.lists[0][0].index, 3);
    EXPECT_EQ(set.Selected(), nullptr);
    EXPECT_FALSE(set.lists[2][0].highlighted);
    EXPECT_EQ(set.occupied[0][2], 0);
    EXPECT_EQ(set.Add(0, 2, doc.grid), 1); // free again

    set.playback.descending = true;
    set.playback.delay = 40;
    doc.ClearVolume();
    EXPECT_EQ(set.total(), 0);
    EXPECT_EQ(set.selectedPosition, -1);
    doc.ResetSliceState();
    EXPECT_EQ(set.occupied[0].size(), 0u);
    EXPECT_FALSE(set.playback.descending);
    EXPECT_EQ(set.playback.delay, 1000);
}

TEST(SliceSet, LoadingAGridResetsTheSlices)
{
    RecordingUi ui;
    test::TempDir dir;
    CVoxDoc doc;
    const GridHeader h = Header(3, 4, 5);
    const std::vector<float> values(60, 0.5f);
    ASSERT_EQ(WriteGridFile(dir.file("g.grd"), h, values.data()), GridOk);
    ASSERT_EQ(ReadGridFile(doc, dir.file("g.grd"), true), GridOk);
    doc.slices.Add(1, 3, doc.grid);
    doc.slices.Select(1, 0);
    doc.slices.playback.delay = 5;
    ASSERT_EQ(ReadGridFile(doc, dir.file("g.grd"), true), GridOk);
    EXPECT_EQ(doc.slices.total(), 0);
    EXPECT_EQ(doc.slices.selectedPosition, -1);
    EXPECT_EQ(doc.slices.occupied[1], std::vector<std::int32_t>(4, 0));
    EXPECT_EQ(doc.slices.playback.delay, 1000);
}

TEST(SliceSet, SliceFieldsRoundTripAndOccupancyComesFromTheSlices)
{
    const GridHeader h = Header(5, 6, 7);
    SliceSet set;
    set.Reset(h);
    set.Add(0, 1, h);
    set.Add(0, 4, h);
    set.Add(2, 6, h);
    set.lists[0][1].Rotate(-0.4);
    BinWriter w;
    set.Write(w);
    // Claim every x index taken in the file's occupancy array.
    for (int i = 0; i < 5; ++i)
        std::memcpy(&w.data()[12 + 4 * std::size_t(i)], "\1\0\0\0", 4);

    SliceSet back;
    BinReader r(w.data());
    ASSERT_EQ(back.Read(r, h), 3);
    EXPECT_EQ(back.occupied[0], (std::vector<std::int32_t>{0, 1, 0, 0, 1}));
    EXPECT_EQ(back.lists[0][1].samples, set.lists[0][1].samples);
    EXPECT_EQ(back.lists[2][0].index, 6);

    // Two slices at one index, or a slice in the wrong list, are refused.
    SliceSet twice;
    twice.Reset(h);
    twice.Add(0, 1, h);
    twice.lists[0].push_back(twice.lists[0][0]);
    BinWriter w2;
    twice.Write(w2);
    BinReader r2(w2.data());
    EXPECT_EQ(back.Read(r2, h), -1);
    EXPECT_EQ(back.total(), 0);
    const GridHeader other = Header(5, 6, 8);
    BinReader r3(w.data());
    EXPECT_EQ(back.Read(r3, other), -1);
}

TEST(SliceExport, GridFileAndTable)
{
    RecordingUi ui;
    test::TempDir dir;
    VolumeGrid g;
    g.SetHeader(Header(10, 8, 5, 18, 70, 4));
    g.valueMin = -1, g.valueMax = 2;
    g.values.resize(g.NodeCount());
    for (std::size_t n = 0; n < g.values.size(); ++n)
        g.values[n] = float(n) * 0.25f;
    g.values[0 + 10 * (1 + 8 * 2)] = kBlankValue; // node (0, 1, 2)

    // Z slice at z = 2 of a 10 x 8 x 5 grid: 8 columns (samples along y), 10 rows (x).
    const VolumeSlice s = Made(g, 2, 2);
    ASSERT_EQ(WriteSliceGrid(dir.file("z.grd"), s, g), 1);
    const std::string bytes = ReadAll(dir.file("z.grd"));
    ASSERT_EQ(bytes.size(), 4 + 4 + 48 + 80 * 4u);
    BinReader r(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    char magic[4];
    r.bytes(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "DSBB");
    EXPECT_EQ(r.i16(), 8);
    EXPECT_EQ(r.i16(), 10);
    const double ranges[6] = {0, 70, 0, 18, -1, 2};
    for (double d : ranges)
        EXPECT_EQ(r.f64(), d);
    EXPECT_EQ(r.f32(), g.values[0 + 10 * (0 + 8 * 2)]); // row x = 0, column y = 0
    EXPECT_EQ(r.f32(), float(kSurferBlank));                   // y = 1: the blank node
    r.skip(4 * 8 * 3 + 4 * 5);                          // to row 3, column 7
    EXPECT_EQ(r.f32(), g.values[3 + 10 * (7 + 8 * 2)]);

    ASSERT_EQ(WriteSliceTable(dir.file("z.txt"), s, g), 1);
    const std::string table = ReadAll(dir.file("z.txt"));
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 79);
    char first[64];
    std::snprintf(first, sizeof first, "0.000000,0.000000,%f\n", double(g.values[160]));
    EXPECT_EQ(table.substr(0, std::strlen(first)), first);
    EXPECT_EQ(table.find("\n0.000000,10.000000,"), std::string::npos); // the blank node is left out
    EXPECT_TRUE(ui.messages.empty());

    // A slice of another grid is refused with the format's message, and nothing is written.
    const VolumeSlice foreign = Made(Header(3, 3, 3), 0, 0);
    EXPECT_EQ(WriteSliceGrid(dir.file("f.grd"), foreign, g), -1);
    EXPECT_EQ(WriteSliceTable(dir.file("f.txt"), foreign, g), -1);
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"写入文件失败！", "写入文件出错！"}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("f.grd")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("f.txt")));
}

} // namespace
} // namespace vox
