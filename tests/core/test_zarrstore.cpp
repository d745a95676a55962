// The chunked multiscale store: what is written reads back node for node at
// every level, the brick cache stays within its bytes, damaged stores are
// refused with the format message and leave the caller's volume untouched,
// and memory sizes parse as the batch tool takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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
    for (float& x : want)
        x = IsBlank(x) ? kBlankValue : x;

    // Through the registry, as every command reads a volume.
    VolumeData v;
    ASSERT_TRUE(OpenVolumeFile(path, {}, v).ok());
    EXPECT_EQ(v.header, h);
    EXPECT_EQ(v.values, want);

    // Regions through a cache of three bricks: the same nodes, never more held.
    ZarrStore s;
    const std::uint64_t brick = 8 * 8 * 8 * sizeof(float);
    ASSERT_TRUE(s.Open(path, 3 * brick).ok());
    ASSERT_EQ(s.LevelCount(), 1); // 30 nodes at most: level 0 is already coarse enough
    EXPECT_TRUE(s.Stats().known);
    EXPECT_EQ(s.Stats().blank, 2);
    for (int pass = 0; pass < 2; ++pass)
        for (int z = 0; z < h.nz; z += 7) {
            const int z1 = std::min(z + 7, int(h.nz));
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
        std::function<void(const fs::path&)> damage;
    };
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
        TempDir dir;
        const std::string path = WriteSmallStore(dir.path);
        c.damage(path);
        VolumeData v;
        v.header.nx = 77; // what the caller held stays
        v.values = {1, 2, 3};
        const Result r = OpenVolumeFile(path, {}, v);
        EXPECT_FALSE(r.ok());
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
    h.nx = 300;
    h.ny = 3;
    h.nz = 129;
    std::vector<float> v(h.NodeCount(), 2.0f);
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
    const std::vector<std::pair<const char*, std::uint64_t>> good = {
        {"512M", 512ull << 20}, {"4G", 4ull << 30}, {"1.5G", 3ull << 29}, {"65536", 65536},
        {"2GiB", 2ull << 30},   {"64k", 64ull << 10}, {"1T", 1ull << 40}, {"100MB", 100ull << 20},
    };
    for (const auto& [text, bytes] : good) {
        std::uint64_t b = 0;
        EXPECT_TRUE(ParseMemorySize(text, b)) << text;
        EXPECT_EQ(b, bytes) << text;
    }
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
        bool Cancelled() override { return steps > 0; }
    };
    TempDir dir;
    GridHeader h = SmallHeader();
    h.nz = 200;
    std::vector<float> v(h.NodeCount(), 1.0f);
    StopAfterFirst stop;
    ZarrWriteOptions o;
    o.chunk = 8;
    o.progress = &stop;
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
    auto gridBytes = [&](const GridHeader& head, const char* magic) {
        const std::vector<std::uint8_t> bytes = EncodeGridHeader(head, magic);
        std::string s(bytes.begin(), bytes.end());
        s.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
        return s;
    };
    ZarrWriteOptions o;
    o.chunk = 8;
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
        EXPECT_EQ(got.valueMax, h.valueMax);
        std::vector<float> back(v.size());
        ASSERT_TRUE(s.ReadRegion(0, 0, h.nx, 0, h.ny, 0, h.nz, back.data()).ok());
        for (std::size_t n = 0; n < v.size(); ++n)
            ASSERT_EQ(back[n], IsBlank(v[n]) ? kBlankValue : v[n]) << n;
    }

    GridHeader nanExtent = h, oneLayer = h;
    nanExtent.yMax = std::nan("");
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
            if (++steps == at)
                cut = ::truncate(path.c_str(), kGridHeaderSize + 4 * 23 * 9 * 6) == 0;
            return steps;
        }
        void End() override {}
    };
    for (const int at : {1, 251, 1000}) {
        const fs::path grid = dir.path / "cut.grd", store = dir.path / "cut.zarr";
        WriteText(grid, good);
        Cutter cutter;
        cutter.path = grid.string();
        cutter.at = at;
        ZarrWriteOptions co = o;
        co.progress = &cutter;
        const Result r = ConvertGridFileToZarr(grid.string(), store.string(), co);
        EXPECT_TRUE(cutter.cut) << at;
        EXPECT_EQ(r.code, GridBadFormat) << at;
        EXPECT_EQ(r.message, "文件格式不对！") << at;
        EXPECT_FALSE(fs::exists(store)) << at;
    }
    EXPECT_EQ(ConvertGridFileToZarr((dir.path / "missing.grd").string(), (dir.path / "m.zarr").string(), o).code,
              GridOpenError);
    EXPECT_EQ(ConvertGridFileToZarr(dir.path.string(), (dir.path / "m.zarr").string(), o).code, GridOpenError);
}

// The coarser levels are built in the same pass as level 0, from bands that
// split the rows when the budget is small: odd sizes, odd chunks and budgets
// of a few rows give the same files as one band of every row, and every
// coarse node is the mean of the non-blank nodes of its block in the level
// before it (⌈n/2⌉ nodes per axis, blank when all are).
TEST(ZarrStore, PyramidOfOneBandEqualsPyramidOfRowBandsAndTheBlockMeans)
{
    GridHeader h = SmallHeader();
    h.nx = 137;
    h.ny = 45;
    h.nz = 39;
    std::vector<float> v(h.NodeCount());
    for (std::size_t n = 0; n < v.size(); ++n)
        v[n] = float((n * 7919) % 1013) * 0.25f - 40.0f;
    for (std::size_t n = 0; n < v.size(); n += 5)
        v[n] = kBlankValue;
    for (std::size_t n = 3; n < v.size(); n += 11)
        v[n] = 3e10f;
    // A block of nodes all blank: a blank node on the next levels.
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                v[(std::size_t(z) * h.ny + y) * h.nx + x] = kBlankValue;

    // The expected pyramid, (z, y, x) per level, NaN for a blank node.
    std::vector<std::vector<float>> levels{v};
    std::vector<std::array<std::int64_t, 3>> shapes{{h.nz, h.ny, h.nx}};
    for (float& x : levels[0])
        if (IsBlank(x))
            x = NAN;
    while (std::max({shapes.back()[0], shapes.back()[1], shapes.back()[2]}) > 64) {
        const auto f = shapes.back();
        const std::array<std::int64_t, 3> c{(f[0] + 1) / 2, (f[1] + 1) / 2, (f[2] + 1) / 2};
        const std::vector<float>& fine = levels.back();
        std::vector<float> coarse(std::size_t(c[0] * c[1] * c[2]));
        for (std::int64_t k = 0; k < c[0]; ++k)
            for (std::int64_t j = 0; j < c[1]; ++j)
                for (std::int64_t i = 0; i < c[2]; ++i) {
                    double sum = 0;
                    int n = 0;
                    for (std::int64_t z = 2 * k; z < std::min(2 * k + 2, f[0]); ++z)
                        for (std::int64_t y = 2 * j; y < std::min(2 * j + 2, f[1]); ++y)
                            for (std::int64_t x = 2 * i; x < std::min(2 * i + 2, f[2]); ++x) {
                                const float a = fine[std::size_t((z * f[1] + y) * f[2] + x)];
                                if (!std::isnan(a)) {
                                    sum += a;
                                    ++n;
                                }
                            }
                    coarse[std::size_t((k * c[1] + j) * c[2] + i)] = n ? float(sum / n) : NAN;
                }
        levels.push_back(std::move(coarse));
        shapes.push_back(c);
    }
    ASSERT_EQ(shapes.size(), 3u);

    auto files = [](const fs::path& store) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(store))
            if (e.is_regular_file() && e.path().filename() != ".zattrs")
                out[fs::relative(e.path(), store).string()] = ReadText(e.path());
        return out;
    };
    for (int chunk : {4, 5, 8, 9}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        TempDir dir;
        ZarrWriteOptions wide, narrow;
        wide.chunk = narrow.chunk = chunk;
        wide.memoryBudget = 1ull << 30;
        narrow.memoryBudget = 8 * 1024; // a band of one or two chunks of rows
        const std::string a = (dir.path / "wide.zarr").string(), b = (dir.path / "narrow.zarr").string();
        ASSERT_TRUE(WriteZarrStore(a, h, v.data(), wide).ok());
        ASSERT_TRUE(WriteZarrStore(b, h, v.data(), narrow).ok());
        EXPECT_TRUE(files(a) == files(b));

        ZarrStore s;
        ASSERT_TRUE(s.Open(b).ok());
        ASSERT_EQ(s.LevelCount(), int(shapes.size()));
        for (int l = 0; l < s.LevelCount(); ++l) {
            const auto& sh = shapes[std::size_t(l)];
            ASSERT_EQ((std::array<std::int64_t, 3>{s.Level(l).nz(), s.Level(l).ny(), s.Level(l).nx()}), sh);
            std::vector<float> got(std::size_t(sh[0] * sh[1] * sh[2]));
            ASSERT_TRUE(s.ReadRegion(l, 0, sh[2], 0, sh[1], 0, sh[0], got.data()).ok());
            for (std::size_t n = 0; n < got.size(); ++n) {
                const float want = levels[std::size_t(l)][n];
                if (std::isnan(want))
                    ASSERT_TRUE(IsBlank(got[n])) << "level " << l << " node " << n;
                else
                    ASSERT_EQ(got[n], want) << "level " << l << " node " << n;
            }
        }
    }
}
