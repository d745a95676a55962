// The chunked multiscale store: what is written reads back node for node at
// every level, the brick cache stays within its bytes, damaged stores are
// refused with the format message and leave the caller's volume untouched,
// and memory sizes parse as the batch tool takes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/base/blank.h"
#include "core/formats/gridfile.h"
#include "core/formats/registry.h"
#include "core/store/zarrstore.h"

namespace fs = std::filesystem;
using namespace vox;

namespace {

// A folder of its own for each object, removed with everything in it at the end. The process id
// keeps test processes running at the same time apart, and the counter does so for several objects
// within one process.
struct TempDir {
    fs::path path;
    TempDir() : path(fs::temp_directory_path() / ("vox-zarr-" + std::to_string(::getpid()) + "-" +
                                                   std::to_string(counter++)))
    {
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    static inline int counter = 0;
};

// No axis is a multiple of the chunk size 8, so the store has partly filled chunks at every far
// side: 3 along x, 2 along y and 4 along z. The extents give a spacing of 1 on each axis.
GridHeader SmallHeader()
{
    GridHeader h;
    h.nx = 23;
    h.ny = 9;
    h.nz = 30;
    h.xMin = 1;
    h.xMax = 23;
    h.yMin = -4;
    h.yMax = 4;
    h.zMin = 0;
    h.zMax = 29;
    h.valueMin = -1;
    h.valueMax = 1000;
    return h;
}

std::vector<float> SmallValues(const GridHeader& h)
{
    std::vector<float> v(h.NodeCount());
    // The pattern repeats only after 997 nodes, which fits neither rows nor chunks, so nodes put
    // in the wrong place show up. Steps of 0.5 are exact in a float, and the largest value is 498.
    for (std::size_t n = 0; n < v.size(); ++n)
        v[n] = float(n % 997) * 0.5f;
    v[5] = kBlankValue;
    v[100] = 3e10f; // a file's "no value"
    return v;
}

std::string WriteSmallStore(const fs::path& dir, int chunk = 8)
{
    const GridHeader h = SmallHeader();
    const std::vector<float> v = SmallValues(h);
    const std::string path = (dir / "s.zarr").string();
    ZarrWriteOptions o;
    o.chunk = chunk;
    // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function that returns
    // void.
    EXPECT_TRUE(WriteZarrStore(path, h, v.data(), o).ok());
    return path;
}

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteText(const fs::path& p, const std::string& s)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << s;
}

// Replaces the first match only. The assertion catches text that is not there, for instance after
// a change in how the JSON is laid out; otherwise the store would stay undamaged without notice.
void Replace(const fs::path& p, const std::string& from, const std::string& to)
{
    std::string s = ReadText(p);
    const auto at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
    WriteText(p, s);
}

} // namespace

TEST(ZarrStore, LevelZeroAndCachedRegionsEqualTheValues)
{
    TempDir dir;
    const std::string path = WriteSmallStore(dir.path);
    const GridHeader h = SmallHeader();
    std::vector<float> want = SmallValues(h);
    // The store brings every blank back as kBlankValue, so the 3e10 at node 100 is expected in
    // that form.
    for (float& x : want)
        x = IsBlank(x) ? kBlankValue : x;

    // Through the registry, as every command reads a volume.
    VolumeData v;
    ASSERT_TRUE(OpenVolumeFile(path, {}, v).ok());
    EXPECT_EQ(v.header, h);
    EXPECT_EQ(v.values, want);

    // Regions through a cache of three bricks: the same nodes, never more held.
    ZarrStore s;
    // One full brick of floats is 2048 bytes, so the cache may hold 6144.
    const std::uint64_t brick = 8 * 8 * 8 * sizeof(float);
    ASSERT_TRUE(s.Open(path, 3 * brick).ok());
    ASSERT_EQ(s.LevelCount(), 1); // 30 nodes at most: level 0 is already coarse enough
    EXPECT_TRUE(s.Stats().known);
    // The nodes 5 and 100 set by SmallValues.
    EXPECT_EQ(s.Stats().blank, 2);
    // The second pass asks again for bricks that have been pushed out meanwhile. Slabs of 7 layers
    // do not line up with bricks of 8: layers 7 to 13 touch two of them in z and x from 2 to 21
    // touches three, so that one read needs six bricks while the cache holds three.
    for (int pass = 0; pass < 2; ++pass)
        for (int z = 0; z < h.nz; z += 7) {
            // The last slab has only the layers 28 and 29.
            const int z1 = std::min(z + 7, int(h.nz));
            // Upper bounds are exclusive: y from 3 to 8 is 5 rows and x from 2 to 22 is 20 nodes.
            // The region is packed tightly with x fastest.
            std::vector<float> got(std::size_t(z1 - z) * 5 * 20);
            ASSERT_TRUE(s.ReadRegion(0, 2, 22, 3, 8, z, z1, got.data()).ok());
            for (int k = z; k < z1; ++k)
                for (int j = 3; j < 8; ++j)
                    for (int i = 2; i < 22; ++i)
                        ASSERT_EQ(got[std::size_t(((k - z) * 5 + (j - 3)) * 20 + (i - 2))],
                                  want[std::size_t(i + h.nx * (j + h.ny * k))]);
            EXPECT_LE(s.CacheBytesHeld(), 3 * brick);
        }
    // A region read again at once comes from the cache.
    std::vector<float> one(1);
    ASSERT_TRUE(s.ReadRegion(0, 0, 1, 0, 1, 0, 1, one.data()).ok());
    // Taken after the first read, which may itself miss; only the repeat must add nothing.
    const std::uint64_t misses = s.CacheMisses();
    ASSERT_TRUE(s.ReadRegion(0, 0, 1, 0, 1, 0, 1, one.data()).ok());
    EXPECT_EQ(s.CacheMisses(), misses);
    // Outside the level is refused, not read.
    EXPECT_FALSE(s.ReadRegion(0, 0, h.nx + 1, 0, 1, 0, 1, one.data()).ok());
}

TEST(ZarrStore, DamagedStoresAreRefused)
{
    struct Case {
        const char* what;
        // Gets the path of a complete store and spoils one thing in it.
        std::function<void(const fs::path&)> damage;
    };
    // Chunk files are named by their z, y and x index, so 1.0.2 is the second in z and the third
    // in x. The texts to replace include the line breaks and indentation of the written JSON.
    const std::vector<Case> cases = {
        {"truncated chunk", [](const fs::path& p) { fs::resize_file(p / "0" / "1.0.2", fs::file_size(p / "0" / "1.0.2") / 2); }},
        {"empty chunk", [](const fs::path& p) { fs::resize_file(p / "0" / "0.0.0", 0); }},
        {"chunk of another size", [](const fs::path& p) { Replace(p / "0" / ".zarray", "\"chunks\": [\n    8,", "\"chunks\": [\n    4,"); }},
        {"chunk that is a folder", [](const fs::path& p) { fs::remove(p / "0" / "2.1.0"); fs::create_directory(p / "0" / "2.1.0"); }},
        {".zarray not JSON", [](const fs::path& p) { WriteText(p / "0" / ".zarray", "{\"zarr_format\": 2, "); }},
        {".zarray missing", [](const fs::path& p) { fs::remove(p / "0" / ".zarray"); }},
        {"wrong dtype", [](const fs::path& p) { Replace(p / "0" / ".zarray", "<f4", "<i2"); }},
        {"Fortran order", [](const fs::path& p) { Replace(p / "0" / ".zarray", "\"order\": \"C\"", "\"order\": \"F\""); }},
        {"negative shape", [](const fs::path& p) { Replace(p / "0" / ".zarray", "\"shape\": [\n    30", "\"shape\": [\n    -30"); }},
        {"shape of text", [](const fs::path& p) { Replace(p / "0" / ".zarray", "\"shape\": [\n    30", "\"shape\": [\n    \"30\""); }},
        {"absurd shape", [](const fs::path& p) {
             // Multiplied out to bytes, this shape exceeds 64 bits, so a size calculated without
             // an overflow check would wrap to a small number.
             Replace(p / "0" / ".zarray", "\"shape\": [\n    30,\n    9,\n    23", "\"shape\": [\n    2147483647,\n    2147483647,\n    23");
         }},
        {"zarr format 3", [](const fs::path& p) { Replace(p / "0" / ".zarray", "\"zarr_format\": 2", "\"zarr_format\": 3"); }},
        {"filters", [](const fs::path& p) { Replace(p / "0" / ".zarray", "\"filters\": null", "\"filters\": [{\"id\": \"delta\"}]"); }},
        {"dataset outside the store", [](const fs::path& p) { Replace(p / ".zattrs", "\"path\": \"0\"", "\"path\": \"../../etc\""); }},
        {".zattrs not JSON", [](const fs::path& p) { WriteText(p / ".zattrs", "multiscales"); }},
    };
    const GridHeader h = SmallHeader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case damages a new store, so the faults do not add up.
        TempDir dir;
        const std::string path = WriteSmallStore(dir.path);
        c.damage(path);
        VolumeData v;
        v.header.nx = 77; // what the caller held stays
        v.values = {1, 2, 3};
        const Result r = OpenVolumeFile(path, {}, v);
        EXPECT_FALSE(r.ok());
        // The message is the same whatever the damage.
        EXPECT_EQ(r.message, "文件格式不对！");
        EXPECT_EQ(v.header.nx, 77);
        EXPECT_EQ(v.values, (std::vector<float>{1, 2, 3}));
        // Converting it into a grid file writes nothing.
        const fs::path grd = dir.path / "out.grd";
        EXPECT_FALSE(ConvertZarrToGridFile(path, grd.string(), 1 << 20).ok());
        EXPECT_FALSE(fs::exists(grd));
    }
    (void)h;
}

TEST(ZarrStore, PyramidHalvesEveryAxisDownToSixtyFour)
{
    TempDir dir;
    GridHeader h = SmallHeader();
    // Each level halves the axes, rounding up, until none exceeds 64. Along x that is 300, 150,
    // 75, 38: 75 is still too long, so a fourth level follows. The y axis goes 3, 2, 1 and then
    // stays at 1.
    h.nx = 300;
    h.ny = 3;
    h.nz = 129;
    std::vector<float> v(h.NodeCount(), 2.0f);
    // The row length is even, so the blanks fall on the even x in every row and each pair along x
    // keeps one value of 2. If blanks went into the mean, the coarse nodes would not be exactly 2.
    for (std::size_t n = 0; n < v.size(); n += 2)
        v[n] = kBlankValue; // every other node along x: a coarse node is the mean of the rest
    const std::string path = (dir.path / "p.zarr").string();
    ASSERT_TRUE(WriteZarrStore(path, h, v.data(), {}).ok());
    ZarrStore s;
    ASSERT_TRUE(s.Open(path).ok());
    const std::vector<std::vector<std::int64_t>> shapes = {{129, 3, 300}, {65, 2, 150}, {33, 1, 75}, {17, 1, 38}};
    ASSERT_EQ(s.LevelCount(), int(shapes.size()));
    for (int l = 0; l < s.LevelCount(); ++l) {
        EXPECT_EQ((std::vector<std::int64_t>{s.Level(l).nz(), s.Level(l).ny(), s.Level(l).nx()}), shapes[std::size_t(l)]);
        if (l == 0)
            continue;
        // The size of a level is given in bytes, so dividing by the size of a float gives its node
        // count.
        std::vector<float> got(std::size_t(s.LevelBytes(l) / sizeof(float)));
        ASSERT_TRUE(s.ReadRegion(l, 0, s.Level(l).nx(), 0, s.Level(l).ny(), 0, s.Level(l).nz(), got.data()).ok());
        for (float x : got)
            ASSERT_EQ(x, 2.0f);
        // Every level spans the volume's box.
        const GridHeader lh = s.Header(l);
        EXPECT_EQ(lh.xMin, h.xMin);
        EXPECT_EQ(lh.xMax, h.xMax);
    }
}

TEST(ZarrStore, ExistingTargetThatIsNotAStoreIsKept)
{
    TempDir dir;
    const fs::path target = dir.path / "t.zarr";
    WriteText(target, "not a folder");
    const GridHeader h = SmallHeader();
    const std::vector<float> v = SmallValues(h);
    // The target is a plain file, so the writer has to refuse it and not replace it.
    EXPECT_FALSE(WriteZarrStore(target.string(), h, v.data(), {}).ok());
    EXPECT_EQ(ReadText(target), "not a folder");
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1); // no half-written folder beside it
}

TEST(MemorySize, Parses)
{
    // Units are powers of 1024, with or without a trailing B or iB and in either case. 1.5G is 3 *
    // 2^29 bytes, and a bare number is bytes.
    const std::vector<std::pair<const char*, std::uint64_t>> good = {
        {"512M", 512ull << 20}, {"4G", 4ull << 30}, {"1.5G", 3ull << 29}, {"65536", 65536},
        {"2GiB", 2ull << 30},   {"64k", 64ull << 10}, {"1T", 1ull << 40}, {"100MB", 100ull << 20},
    };
    for (const auto& [text, bytes] : good) {
        std::uint64_t b = 0;
        EXPECT_TRUE(ParseMemorySize(text, b)) << text;
        EXPECT_EQ(b, bytes) << text;
    }
    // Among these are a size below one byte, an exponent, a blank before the unit and a number
    // whose product with 2^40 does not fit in 64 bits.
    for (const char* bad : {"", "0", "-1G", "G", "1.2.3M", "12X", "1 G", "4GG", "0.0000001", "1e3M", "99999999999T"}) {
        std::uint64_t b = 0;
        EXPECT_FALSE(ParseMemorySize(bad, b)) << bad;
    }
    EXPECT_GE(DefaultMemoryBudget(), 64ull << 20);
}

TEST(ZarrStore, StoppedConversionLeavesNothing)
{
    // Stops after the first band: the store is not there, nor anything beside it.
    struct StopAfterFirst : ProgressReporter {
        int steps = 0;
        void Begin(const std::string&, int, int, int) override {}
        int Step() override { return ++steps; }
        void End() override {}
        // Turns true after the first step, so the writer is stopped only once it has begun its
        // work.
        bool Cancelled() override { return steps > 0; }
    };
    TempDir dir;
    GridHeader h = SmallHeader();
    // 200 layers make 25 chunk layers, so plenty is left to write when the stop is noticed.
    h.nz = 200;
    std::vector<float> v(h.NodeCount(), 1.0f);
    StopAfterFirst stop;
    ZarrWriteOptions o;
    o.chunk = 8;
    o.progress = &stop;
    // Set along with the reporter so that the writer heeds its Cancelled answer.
    o.cancellable = true;
    const std::string path = (dir.path / "c.zarr").string();
    const Result r = WriteZarrStore(path, h, v.data(), o);
    EXPECT_TRUE(r.cancelled());
    EXPECT_GT(stop.steps, 0);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

// A grid file streamed into a store: the values read back as the file holds
// them (above 1e10 blank), and a file no grid reader takes makes no store.
TEST(ZarrStore, GridFileConvertsOrIsRefused)
{
    TempDir dir;
    const GridHeader h = SmallHeader();
    const std::vector<float> v = SmallValues(h);
    // Puts the given header in front of the same 6210 values, whatever size that header states.
    // This lets the cases below pair a wrong header with good data.
    auto gridBytes = [&](const GridHeader& head, const char* magic) {
        const std::vector<std::uint8_t> bytes = EncodeGridHeader(head, magic);
        std::string s(bytes.begin(), bytes.end());
        s.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
        return s;
    };
    ZarrWriteOptions o;
    o.chunk = 8;
    // Both magics are accepted. The second round uses the same paths, so it also converts onto a
    // store that already exists and has to succeed.
    for (const char* magic : {"DSGD", "DSBB"}) {
        const fs::path grid = dir.path / "good.grd", store = dir.path / "good.zarr";
        WriteText(grid, gridBytes(h, magic));
        ASSERT_TRUE(ConvertGridFileToZarr(grid.string(), store.string(), o).ok()) << magic;
        ZarrStore s;
        ASSERT_TRUE(s.Open(store.string()).ok());
        const GridHeader got = s.Header(0);
        EXPECT_EQ(got.nx, h.nx);
        EXPECT_EQ(got.xMin, h.xMin);
        EXPECT_EQ(got.zMax, h.zMax);
        // The stated maximum of 1000 is carried over, although the largest value that is not blank
        // is 498.
        EXPECT_EQ(got.valueMax, h.valueMax);
        std::vector<float> back(v.size());
        ASSERT_TRUE(s.ReadRegion(0, 0, h.nx, 0, h.ny, 0, h.nz, back.data()).ok());
        for (std::size_t n = 0; n < v.size(); ++n)
            ASSERT_EQ(back[n], IsBlank(v[n]) ? kBlankValue : v[n]) << n;
    }

    GridHeader nanExtent = h, oneLayer = h;
    nanExtent.yMax = std::nan("");
    // The bytes still hold 30 layers of values, so the data is not too short for this header.
    oneLayer.nz = 1;
    const std::string good = gridBytes(h, "DSGD");
    const struct {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"other magic", gridBytes(h, "DSAA"), GridBadFormat},
        {"header cut short", good.substr(0, 40), GridBadFormat},
        {"values cut short", good.substr(0, good.size() - 4), GridBadFormat},
        {"extent not a number", gridBytes(nanExtent, "DSGD"), GridBadFormat},
        {"one layer", gridBytes(oneLayer, "DSGD"), GridBadFormat},
    };
    for (const auto& c : cases) {
        const fs::path grid = dir.path / "bad.grd", store = dir.path / "bad.zarr";
        WriteText(grid, c.bytes);
        const Result r = ConvertGridFileToZarr(grid.string(), store.string(), o);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_FALSE(fs::exists(store)) << c.what;
    }
    // Cut short while its four bands are read in place (the indicator's thousandths: after the
    // first, the second, the last band): refused as damaged, and no store is made.
    struct Cutter : ProgressReporter {
        std::string path;
        int at = 1, steps = 0;
        bool cut = false;
        void Begin(const std::string&, int, int, int) override {}
        int Step() override
        {
            // Cuts the file once, when the step count reaches the chosen number, and leaves the
            // header and the first 6 of 30 layers. Even the first band of 8 layers is then
            // incomplete.
            if (++steps == at)
                cut = ::truncate(path.c_str(), kGridHeaderSize + 4 * 23 * 9 * 6) == 0;
            return steps;
        }
        void End() override {}
    };
    for (const int at : {1, 251, 1000}) {
        const fs::path grid = dir.path / "cut.grd", store = dir.path / "cut.zarr";
        // Written anew each round, because the round before left it cut short.
        WriteText(grid, good);
        Cutter cutter;
        cutter.path = grid.string();
        cutter.at = at;
        ZarrWriteOptions co = o;
        co.progress = &cutter;
        const Result r = ConvertGridFileToZarr(grid.string(), store.string(), co);
        // Shows that the chosen step was reached and the cut worked, so the refusal below belongs
        // to the shortened file.
        EXPECT_TRUE(cutter.cut) << at;
        EXPECT_EQ(r.code, GridBadFormat) << at;
        EXPECT_EQ(r.message, "文件格式不对！") << at;
        EXPECT_FALSE(fs::exists(store)) << at;
    }
    EXPECT_EQ(ConvertGridFileToZarr((dir.path / "missing.grd").string(), (dir.path / "m.zarr").string(), o).code,
              GridOpenError);
    // A folder given as the grid file counts as a failure to open, not as a wrong format.
    EXPECT_EQ(ConvertGridFileToZarr(dir.path.string(), (dir.path / "m.zarr").string(), o).code, GridOpenError);
}
