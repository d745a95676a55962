// Volume writers fed from a store that does not hold its array: slab by slab
// within the memory budget, the bytes of the write from memory, failures of
// the store passed on; long names and kept modes for every volume writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>

#include "core/base/blank.h"
#include "core/base/recording.h"
#include "core/formats/pointtable.h"
#include "core/formats/registry.h"
#include "core/formats/slicefile.h"
#include "core/store/budget.h"
#include "core/store/volumestore.h"
#include "tests/support/tempdir.h"

namespace vox {
namespace {

namespace fs = std::filesystem;

// The values behind the store interface without whole-array access, as a
// chunked store on disk gives them: every slab a copy; the largest slab
// handed out is recorded, and a read may be made to fail.
class SlabOnlyStore final : public VolumeStore {
public:
    SlabOnlyStore(const GridHeader& h, std::vector<float> v) : header_(h), values_(std::move(v)) {}
    const GridHeader& header() const override { return header_; }
    const float* data() const override { return nullptr; }
    float* data() override { return nullptr; }
    Result ReadSlab(std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out) const override
    {
        if (failAt >= 0 && zEnd > failAt)
            return Result::Fail(-3, "文件格式不对！");
        if (!FrameSlab(header_.nz, zBegin, zEnd, margin, out))
            return Result::Fail(-1, "数据范围不对！");
        const std::size_t layer = std::size_t(header_.nx) * std::size_t(header_.ny);
        out.owned.assign(values_.begin() + std::ptrdiff_t(layer * std::size_t(out.first)),
                         values_.begin() + std::ptrdiff_t(layer * std::size_t(out.first + out.layers)));
        out.data = out.owned.data();
        largest = std::max(largest, out.layers);
        ++reads;
        return Result::Ok();
    }
    Result WriteSlab(std::int32_t, std::int32_t, const float*) override { return Result::Fail(-5, "x"); }
    // A file read in place that shrank while its slabs were used.
    Result Status() const override { return shrank ? Result::Fail(-3, "文件格式不对！") : Result::Ok(); }

    bool shrank = false;
    mutable std::int32_t largest = 0;
    mutable int reads = 0;
    std::int32_t failAt = -1;

private:
    GridHeader header_;
    std::vector<float> values_;
};

// Odd counts, blanks in every form a writer meets (kBlankValue, 1e10 and
// more, NaN), values spread over the range.
GridHeader Header()
{
    GridHeader h;
    h.nx = 7, h.ny = 5, h.nz = 13;
    h.xMin = 10, h.xMax = 70, h.yMin = -8, h.yMax = 0, h.zMin = 100, h.zMax = 124;
    h.valueMin = -2, h.valueMax = 3;
    return h;
}

std::vector<float> Values(const GridHeader& h)
{
    std::vector<float> v(h.NodeCount());
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = float(i % 23) * 0.25f - 2.0f;
    v[3] = kBlankValue;
    v[40] = 2e10f;
    v[101] = std::numeric_limits<float>::quiet_NaN();
    return v;
}

// Every file under a path (a file, or a store's folder), by relative name.
std::map<std::string, std::string> Contents(const fs::path& root)
{
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::map<std::string, std::string> out;
    if (fs::is_directory(root)) {
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file())
                out[fs::relative(e.path(), root).string()] = read(e.path());
    } else {
        out[""] = read(root);
    }
    return out;
}

// Each volume format written: the file itself and whatever it puts beside it.
std::map<std::string, std::string> Written(const test::TempDir& dir)
{
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(dir.path()))
        for (const auto& [name, bytes] : Contents(e.path()))
            all[e.path().filename().string() + "/" + name] = bytes;
    return all;
}

std::vector<const FormatEntry*> VolumeWriters()
{
    std::vector<const FormatEntry*> out;
    for (const FormatEntry& e : Formats())
        if (e.holds == Holds::Volume && e.createVolume)
            out.push_back(&e);
    return out;
}

class BudgetScope {
public:
    explicit BudgetScope(std::uint64_t bytes) { SetMemoryBudget(bytes); }
    ~BudgetScope() { SetMemoryBudget(0); }
};

TEST(StoreWriters, EveryVolumeFormatWritesAStoreInSlabsAsItWritesTheArray)
{
    const GridHeader h = Header();
    const std::vector<float> v = Values(h);
    const std::size_t layer = std::size_t(h.nx) * std::size_t(h.ny) * sizeof(float);
    ASSERT_GE(VolumeWriters().size(), 6u); // grid, vti, SEG-Y, NetCDF, voxet, store
    // Budgets for slabs of one layer, of a few layers with a short last one, and of the whole volume.
    for (const std::uint64_t budget : {std::uint64_t(2 * layer), std::uint64_t(8 * layer), std::uint64_t(1) << 30})
        for (const FormatEntry* e : VolumeWriters()) {
            SCOPED_TRACE(std::string(e->id) + " budget " + std::to_string(budget));
            const std::string file = std::string("v.") + e->extensions.front();
            test::TempDir fromMemory, fromSlabs;
            const BudgetScope scope(budget);
            ASSERT_TRUE(WriteVolumeFile(fromMemory.file(file), h, v.data()));
            SlabOnlyStore store(h, v);
            RecordingProgress progress;
            ASSERT_TRUE(WriteVolumeFile(fromSlabs.file(file), store, &progress));
            EXPECT_EQ(Written(fromMemory), Written(fromSlabs));
            EXPECT_GT(progress.steps(), 0);
            // A chunked store is written a brick layer (64 planes here) at a time.
            if (budget < (std::uint64_t(1) << 30) && std::string(e->id) != "zarr") {
                EXPECT_LT(store.largest, h.nz) << "the store was read whole";
            }
        }
}

TEST(StoreWriters, AStoreThatCannotBeReadOrShrankFailsTheSaveAndKeepsTheOldFile)
{
    const GridHeader h = Header();
    const BudgetScope scope(2 * std::uint64_t(h.nx) * std::uint64_t(h.ny) * sizeof(float));
    for (const FormatEntry* e : VolumeWriters()) {
        SCOPED_TRACE(e->id);
        test::TempDir dir;
        const std::string path = dir.file(std::string("v.") + e->extensions.front());
        ASSERT_TRUE(WriteVolumeFile(path, h, Values(h).data()));
        const auto before = Written(dir);
        for (const bool shrank : {false, true}) {
            SlabOnlyStore store(h, Values(h));
            if (shrank)
                store.shrank = true; // every slab read, but not all of them the file's
            else
                store.failAt = h.nz - 1; // the last slab's bricks went away
            const Result r = WriteVolumeFile(path, store);
            EXPECT_FALSE(r) << shrank;
            EXPECT_EQ(r.message, "文件格式不对！") << "the store's own message";
            EXPECT_EQ(Written(dir), before);
        }
    }
}

TEST(StoreWriters, EveryVolumeWriterSavesALongNameAndKeepsTheMode)
{
    const GridHeader h = Header();
    const std::vector<float> v = Values(h);
    for (const FormatEntry* e : VolumeWriters()) {
        SCOPED_TRACE(e->id);
        test::TempDir dir;
        const std::string ext = e->extensions.front();
        // 250 bytes in all: the longest names leave no room for a suffix.
        const std::string path = dir.file(std::string(250 - 1 - ext.size(), 'n') + "." + ext);
        EXPECT_TRUE(WriteVolumeFile(path, h, v.data()));
        EXPECT_TRUE(fs::exists(path));
        if (fs::is_directory(path))
            continue; // a store is a folder
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        EXPECT_TRUE(WriteVolumeFile(path, h, v.data()));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        for (const auto& f : fs::directory_iterator(dir.path()))
            EXPECT_NE(f.path().filename().string().rfind(".~vox", 0), 0u) << "left behind: " << f.path();
    }
}

TEST(StoreWriters, PointTableAndTiltedSliceFromSlabsEqualTheGrid)
{
    const GridHeader h = Header();
    const std::vector<float> v = Values(h);
    VolumeGrid grid;
    grid.SetHeader(h);
    grid.values = v;
    test::TempDir dir;
    const BudgetScope scope(2 * std::uint64_t(h.nx) * std::uint64_t(h.ny) * sizeof(float));
    SlabOnlyStore store(h, v);
    long long a = 0, b = 0;
    ASSERT_TRUE(WritePointTableData(dir.file("a.dat"), grid, a));
    ASSERT_TRUE(WritePointTableData(dir.file("b.dat"), store, b));
    EXPECT_EQ(a, (long long)h.NodeCount());
    EXPECT_EQ(b, a);
    EXPECT_LT(store.largest, h.nz);
    EXPECT_EQ(Contents(dir / "a.dat"), Contents(dir / "b.dat"));
    store.shrank = true;
    EXPECT_FALSE(WritePointTableData(dir.file("b.dat"), store, b));
    EXPECT_EQ(Contents(dir / "a.dat"), Contents(dir / "b.dat")) << "the old table stays";

    // A slice's writers from the gathered nodes give the grid's files.
    for (int axis = 0; axis < 3; ++axis)
        for (double degrees : {0.0, 35.0, -90.0}) {
            SCOPED_TRACE(std::to_string(axis) + " " + std::to_string(degrees));
            VolumeSlice s(h);
            ASSERT_GT(s.Init(axis, 2), 0);
            s.Rotate(degrees * kSliceDegree);
            SliceNodeValues nodes;
            nodes.valueMin = h.valueMin, nodes.valueMax = h.valueMax;
            nodes.values.assign(std::size_t(s.SampleCount()) * std::size_t(s.SweepCount()), kBlankValue);
            for (int k = 0; k < s.SweepCount(); ++k)
                for (int i = 0; i < s.SampleCount(); ++i) {
                    int x, y, z;
                    if (s.Node(k, i, x, y, z))
                        nodes.values[std::size_t(k * s.SampleCount() + i)] =
                            v[std::size_t(x) + std::size_t(h.nx) * (std::size_t(y) + std::size_t(h.ny) * std::size_t(z))];
                }
            for (const char* name : {"s.grd", "s.txt"}) {
                ASSERT_TRUE(WriteSliceDataByName(dir.file(std::string("g") + name), s, grid));
                ASSERT_TRUE(WriteSliceDataByName(dir.file(std::string("n") + name), s, nodes));
                EXPECT_EQ(Contents(dir / (std::string("g") + name)), Contents(dir / (std::string("n") + name)));
            }
            long long n1 = 0, o1 = 0, n2 = 0, o2 = 0;
            CountSliceNodes(s, grid, n1, o1);
            CountSliceNodes(s, nodes, n2, o2);
            EXPECT_EQ(std::make_pair(n1, o1), std::make_pair(n2, o2));
        }
}

TEST(StoreWriters, AWholeVolumeBeyondTheBudgetIsRefusedBeforeItIsRead)
{
    test::TempDir dir;
    const GridHeader h = Header();
    ASSERT_TRUE(WriteVolumeFile(dir.file("v.grd"), h, Values(h).data()));
    ASSERT_TRUE(WriteVolumeFile(dir.file("v.vti"), h, Values(h).data()));
    const std::uint64_t bytes = h.NodeCount() * sizeof(float);
    struct Case {
        const char* file;
        double need;
        std::uint64_t budget;
        bool fits;
    };
    const Case cases[] = {
        {"v.grd", 4, bytes, true},      {"v.grd", 4, bytes - 1, false}, {"v.grd", 10, 2 * bytes, false},
        {"v.grd", 0, 1, true},          // no need set (the window, a library caller): no limit
        {"v.vti", 4, bytes / 2, false}, // estimated from the file's size
        {"v.vti", 4, 4 * bytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.need) + " " + std::to_string(c.budget));
        const BudgetScope scope(c.budget);
        SetWholeVolumeNeed(c.need);
        VolumeData data;
        const Result r = OpenVolumeFile(dir.file(c.file), {}, data);
        SetWholeVolumeNeed(0);
        EXPECT_EQ(bool(r), c.fits) << r.message;
        if (!c.fits) {
            EXPECT_NE(r.message.find("内存预算"), std::string::npos) << r.message;
            EXPECT_TRUE(data.values.empty());
        }
    }
}

} // namespace
} // namespace vox
