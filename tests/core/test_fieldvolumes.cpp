// SEG-Y, NetCDF and GOCAD Voxet readers on damaged and hostile files: each
// is refused with a message, nothing aborts (libsegyio asserts on some
// headers, so ours are checked first) and the volume handed in is left as it
// was. Also: revision 2 additional trace headers, Cancel, and the registry's
// entries (identified by content, dialog filters).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <netcdf.h>

#include "core/base/blank.h"
#include "core/base/recording.h"
#include "core/formats/netcdffile.h"
#include "core/formats/registry.h"
#include "core/formats/segyfile.h"
#include "core/formats/voxetfile.h"
#include "tests/support/tempdir.h"

namespace vox {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The y range stays -6..0 whatever ny is, so the default of 4 levels gives a y step of 2, while x
// and z step by 1. The default grid has 3 * 4 * 2 = 24 nodes. Each count must be at least 2 for
// the steps to be defined.
GridHeader SmallHeader(int nx = 3, int ny = 4, int nz = 2)
{
    GridHeader h;
    h.nx = nx; h.ny = ny; h.nz = nz;
    h.xMin = 10; h.xMax = 10 + (nx - 1);
    h.yMin = -6; h.yMax = 0;
    h.zMin = 1; h.zMax = nz;
    h.valueMin = 0; h.valueMax = 1;
    return h;
}

// Every node gets its own value, from -3 at node 0 to 8.5 at node 23 of the default grid, so a
// reader that swaps axes or shifts samples cannot pass. Steps of 0.5 are exact in a float, which
// lets the tests compare with == after a round trip.
std::vector<float> Ramp(const GridHeader& h)
{
    std::vector<float> v(h.NodeCount());
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = float(i) * 0.5f - 3.0f;
    return v;
}

// Binary mode keeps line-end bytes as they are on Windows. A file that cannot be opened gives an
// empty vector and no error, so callers compare the size or go on to a check that fails.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Writes the low `width` bytes of v with the most significant first: 0xFFFB in width 2 becomes FF
// FB, which a signed 16-bit field reads as -5. Nothing is grown or range-checked, so b must
// already hold at + width bytes.
void PutBe(Bytes& b, std::size_t at, std::uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * (width - 1 - i)));
}

// A volume as a reader is handed it before the call: what a refusal must keep.
VolumeData Sentinel()
{
    // The 7 * 7 * 7 header matches none of the files under test, and 343 values of 42 fill it
    // exactly, so even a partial write to the header, the values or the description shows up in
    // ExpectUntouched.
    VolumeData d;
    d.header = SmallHeader(7, 7, 7);
    d.values.assign(343, 42.0f);
    d.description = "before";
    return d;
}

// Rebuilds the expected state by hand; the counts, the 42 and the text must stay in step with
// Sentinel.
void ExpectUntouched(const VolumeData& d)
{
    EXPECT_EQ(d.header, SmallHeader(7, 7, 7));
    EXPECT_EQ(d.values, std::vector<float>(343, 42.0f));
    EXPECT_EQ(d.description, "before");
}

// One way to spoil a good file: `change` edits a copy of its bytes in place and may resize it, and
// `says` is a piece of the message the refusal must contain, so a file refused for some other
// reason fails the case.
struct Damage {
    const char* name;
    std::function<void(Bytes&)> change;
    const char* says;
};

// Writes one good file, then damages a fresh copy of it for each case and reads that. The offsets
// in the cases count from the start of the file: 3600 bytes of file headers, then six traces.
TEST(SegyFile, DamagedAndHostileHeadersAreRefusedWithoutAborting)
{
    test::TempDir dir;
    const GridHeader h = SmallHeader();
    const auto values = Ramp(h);
    ASSERT_TRUE(WriteSegyFile(dir.file("good.sgy"), h, values.data(), nullptr));
    const Bytes good = ReadBytes(dir.file("good.sgy"));
    // A trace is a 240-byte header and 4 samples of 4 bytes, 256 bytes in all. Samples run along y
    // and there is one trace for each x and z, 3 * 2 = 6, so the good file has 3600 + 1536 = 5136
    // bytes. The size check below guards every offset used in the cases.
    const std::size_t trace = 240 + 4 * 4; // 4 samples
    ASSERT_EQ(good.size(), 3600 + 6 * trace);

    // The cuts differ on purpose: 7 bytes less ends inside a trace, while 256 bytes less leaves
    // five whole traces for six grid positions. In the moved trace, the last one (x 12, z 2) gets
    // z 1 and so lands on the trace already at x 12, z 1.
    const Damage cases[] = {
        // What libsegyio would take for a negative count (it asserts on those).
        {"negative sample count", [](Bytes& b) { PutBe(b, 3220, 0xFFFB, 2); }, "文件长度与道长不符"},
        {"negative count in the trace header", [](Bytes& b) { PutBe(b, 3220, 0, 2); PutBe(b, 3600 + 114, 0xFFFF, 2); }, "文件长度与道长不符"},
        {"zero samples everywhere", [&](Bytes& b) {
             // The count is cleared in the file header and in all six trace headers, so no place
             // is left to take it from.
             PutBe(b, 3220, 0, 2);
             for (std::size_t t = 0; t < 6; ++t)
                 PutBe(b, 3600 + t * trace + 114, 0, 2);
         }, "采样点数为0"},
        {"revision 2, negative extended count", [](Bytes& b) { b[3500] = 2; PutBe(b, 3268, 0xFFFFFFFF, 4); }, "为负"},
        {"revision 2, huge extended count", [](Bytes& b) { b[3500] = 2; PutBe(b, 3268, 0x7FFFFFFF, 4); }, "不合理"},
        {"revision 2, first trace beyond the end", [](Bytes& b) { b[3500] = 2; PutBe(b, 3520, 1ull << 40, 8); }, "文件之外"},
        {"revision 2, countless extra trace headers", [](Bytes& b) { b[3500] = 2; PutBe(b, 3506, 0xFFFFFFFF, 4); }, "附加道头"},
        {"revision 2, trailers beyond the file", [](Bytes& b) { b[3500] = 2; PutBe(b, 3528, 0x7FFFFFFF, 4); }, "截断"},
        {"negative interval", [](Bytes& b) { PutBe(b, 3216, 0xF830, 2); }, "采样间隔为负"},
        {"format code unknown", [](Bytes& b) { PutBe(b, 3224, 0x7FFF, 2); }, "采样格式码无效"},
        {"variable extended text headers", [](Bytes& b) { PutBe(b, 3504, 0xFFFF, 2); }, "数量可变"},
        {"extended text header claimed", [](Bytes& b) { PutBe(b, 3504, 1, 2); }, "截断"},
        {"cut in a trace", [](Bytes& b) { b.resize(b.size() - 7); }, "截断"},
        {"cut at a trace", [&](Bytes& b) { b.resize(b.size() - trace); }, "缺道"},
        {"a trace moved onto another", [&](Bytes& b) { PutBe(b, 3600 + 5 * trace + 192, 1, 4); }, "重复"},
        {"empty file", [](Bytes& b) { b.clear(); }, "3600"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the good bytes each time, so that damage from one case does not carry over
        // into the next.
        Bytes b = good;
        c.change(b);
        const std::string path = dir.write("bad.sgy", b);
        VolumeData out = Sentinel();
        const Result r = ReadSegyFile(path, OpenOptions{}, out);
        EXPECT_FALSE(r.ok());
        // A cancelled read is not ok either, so a refusal has to be told apart from it.
        EXPECT_FALSE(r.cancelled());
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        ExpectUntouched(out);
    }
    VolumeData out = Sentinel();
    EXPECT_FALSE(ReadSegyFile(dir.path().string(), OpenOptions{}, out)); // a folder
    ExpectUntouched(out);
}

// Takes an ordinary file apart and puts it together again with 480 extra bytes between each
// trace's header and its samples. The volume must come out the same as the one written.
TEST(SegyFile, AdditionalTraceHeadersOfRevision2AreSteppedOver)
{
    test::TempDir dir;
    const GridHeader h = SmallHeader();
    const auto values = Ramp(h);
    ASSERT_TRUE(WriteSegyFile(dir.file("plain.sgy"), h, values.data(), nullptr));
    const Bytes plain = ReadBytes(dir.file("plain.sgy"));
    Bytes rev2(plain.begin(), plain.begin() + 3600);
    rev2[3500] = 2;
    PutBe(rev2, 3506, 2, 4); // two more 240-byte headers after each standard one
    // Each 256-byte trace grows to 240 + 480 + 16 = 736 bytes. The 0xAB filler would turn up as
    // wrong samples, or shift every later trace, if the reader did not step over it.
    for (std::size_t t = 0; t < 6; ++t) {
        const auto at = plain.begin() + 3600 + std::ptrdiff_t(t * 256);
        rev2.insert(rev2.end(), at, at + 240);
        rev2.insert(rev2.end(), 480, 0xAB);
        rev2.insert(rev2.end(), at + 240, at + 256);
    }
    VolumeData out;
    const Result r = ReadSegyFile(dir.write("rev2.sgy", rev2), OpenOptions{}, out);
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(out.values, values);
    EXPECT_EQ(out.header.nx, 3);
    // Four samples 2 apart going down from 0 end at -6, so the depth axis survived too.
    EXPECT_EQ(out.header.yMin, -6);
}

// A revision 2 file as other programs write it: little-endian (the byte
// order constant 16909060), an ASCII textual header, the sample count and
// interval only in the extended fields, crossline-sorted, lines descending.
TEST(SegyFile, RevisionTwoLittleEndianWithExtendedFields)
{
    // Everything not set below stays zero, including the ordinary interval at 3216 and sample
    // count at 3220, so the reader has only the extended fields to go by.
    Bytes b(3600, 0);
    // The counterpart of PutBe: least significant byte first, and again b must already be long
    // enough.
    auto le = [&](std::size_t at, std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i)
            b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    const std::string card = "C 1 WRITTEN BY ANOTHER PROGRAM";
    std::memset(b.data(), ' ', 3200);
    std::memcpy(b.data(), card.data(), card.size());
    le(3224, 5, 2);          // IEEE float
    le(3268, 3, 4);          // extended samples per trace
    double dt = 1500.0;      // extended interval, microseconds
    std::uint64_t bits;
    // The extended interval is a double, so its bit pattern is copied into an integer and then
    // written byte by byte in the file's order, not the machine's.
    std::memcpy(&bits, &dt, 8);
    le(3272, bits, 8);
    le(3296, 16909060, 4);   // byte order constant
    b[3500] = 2;             // major revision
    const int ils[] = {7, 5}, xls[] = {30, 20, 10};
    for (int xl : xls)
        for (int il : ils) {
            // The offset is taken before the resize, as it is the start of the new trace. The new
            // bytes are zero, so the trace's own sample count at 114 also stays 0.
            const std::size_t at = b.size();
            b.resize(at + 240 + 12, 0);
            le(at + 188, std::uint32_t(il), 4);
            le(at + 192, std::uint32_t(xl), 4);
            le(at + 108, 10, 2); // delay 10 ms
            for (int s = 0; s < 3; ++s) {
                const float v = float(il * 100 + xl + s);
                std::uint32_t f;
                std::memcpy(&f, &v, 4);
                le(at + 240 + 4 * std::size_t(s), f, 4);
            }
        }
    test::TempDir dir;
    VolumeData out;
    const Result r = ReadSegyFile(dir.write("rev2le.sgy", b), OpenOptions{}, out);
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(out.header.nx, 2);
    EXPECT_EQ(out.header.ny, 3);
    EXPECT_EQ(out.header.nz, 3);
    EXPECT_EQ(out.header.xMin, 5);
    EXPECT_EQ(out.header.xMax, 7);
    EXPECT_EQ(out.header.zMin, 10);
    EXPECT_EQ(out.header.zMax, 30);
    // The first sample lies at the 10 ms delay and the third at 10 + 2 * 1.5 = 13 ms. Depth runs
    // downward, so y is the negative of the time.
    EXPECT_DOUBLE_EQ(out.header.yMax, -10.0);
    EXPECT_DOUBLE_EQ(out.header.yMin, -13.0);
    // x runs fastest, then y, then z. Lines and crosslines come out ascending though the file has
    // them descending, and j counts up from the deepest sample, hence 2 - j. For i = 1, j = 0, k =
    // 2 the index is 1 + 2 * (0 + 3 * 2) = 13 and the value 700 + 30 + 2 = 732.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(out.values[std::size_t(i + 2 * (j + 3 * k))], float((i ? 7 : 5) * 100 + (k + 1) * 10 + (2 - j)));
    // The description starts with the card's text and a line break directly after it, so the
    // blanks that pad the header are dropped.
    EXPECT_EQ(out.description.substr(0, card.size() + 1), card + "\n");
}

// Cancels the same read at two different polls; both must give a cancelled result, an untouched
// volume and a progress that was begun once and ended once.
TEST(SegyFile, CancelLeavesTheVolumeAndEndsTheProgress)
{
    test::TempDir dir;
    const GridHeader h = SmallHeader(40, 2, 30); // 1200 traces
    const auto values = Ramp(h);
    ASSERT_TRUE(WriteSegyFile(dir.file("c.sgy"), h, values.data(), nullptr));
    for (int at : {1, 2}) { // in the header pass, in the data pass
        SCOPED_TRACE(at);
        RecordingProgress progress;
        progress.cancelAtPoll = at;
        OpenOptions o;
        o.progress = &progress;
        // Cancelling has to be allowed explicitly; with progress alone the read runs to its end.
        o.cancellable = true;
        VolumeData out = Sentinel();
        EXPECT_TRUE(ReadSegyFile(dir.file("c.sgy"), o, out).cancelled());
        ExpectUntouched(out);
        EXPECT_EQ(progress.begins(), 1);
        EXPECT_EQ(progress.ends(), 1);
        EXPECT_TRUE(progress.cancellable());
    }
}

// Runs the NetCDF and Voxet readers through the same two steps: a full read that must not poll,
// then a cancellable one stopped at its second poll.
TEST(FieldFormats, CancelLeavesTheVolumeAndEndsTheProgress)
{
    test::TempDir dir;
    const GridHeader h = SmallHeader(4, 5, 6);
    const auto values = Ramp(h);
    ASSERT_TRUE(WriteNetcdfFile(dir.file("c.nc"), h, values.data(), nullptr));
    ASSERT_TRUE(WriteVoxetFile(dir.file("c.vo"), h, values.data(), nullptr));
    using Reader = Result (*)(const std::string&, const OpenOptions&, VolumeData&);
    const std::pair<const char*, Reader> readers[] = {{"c.nc", ReadNetcdfFile}, {"c.vo", ReadVoxetFile}};
    for (const auto& [file, read] : readers) {
        SCOPED_TRACE(file);
        RecordingProgress progress;
        OpenOptions o;
        o.progress = &progress;
        VolumeData whole;
        ASSERT_TRUE(read(dir.file(file), o, whole)); // not cancellable: never polled
        EXPECT_EQ(whole.values, values);
        EXPECT_EQ(progress.polls(), 0);
        // Clears the counts of the full read, so that the single begin and end expected below
        // belong to the cancelled one.
        progress.reset();
        progress.cancelAtPoll = 2;
        o.cancellable = true;
        VolumeData out = Sentinel();
        EXPECT_TRUE(read(dir.file(file), o, out).cancelled());
        ExpectUntouched(out);
        EXPECT_EQ(progress.begins(), 1);
        EXPECT_EQ(progress.ends(), 1);
        EXPECT_TRUE(progress.cancellable());
    }
}

// A classic netCDF header written by hand: three dimensions and one float
// variable over them, its data at `begin`, the file `size` bytes long.
Bytes ClassicHeader(std::uint32_t nx, std::uint32_t ny, std::uint32_t nz, std::uint32_t begin, std::size_t size)
{
    Bytes b;
    // Appends 32 bits, most significant byte first, as the classic format stores its numbers.
    auto word = [&](std::uint32_t v) { for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i))); };
    // Length, characters, then zeros up to a multiple of 4: "x" becomes 00 00 00 01 78 00 00 00.
    // Padding by the whole size of b works because everything before a name is already a multiple
    // of 4 long.
    auto name = [&](const char* n) {
        word(std::uint32_t(std::strlen(n)));
        for (const char* p = n; *p; ++p) b.push_back(std::uint8_t(*p));
        while (b.size() % 4) b.push_back(0);
    };
    b = {'C', 'D', 'F', 1};
    word(0);
    word(0x0A); word(3);
    name("x"); word(nx);
    name("y"); word(ny);
    name("z"); word(nz);
    word(0); word(0); // no global attributes
    word(0x0B); word(1);
    // The variable lists its dimensions slowest first by their numbers, so 2, 1, 0 means v(z, y,
    // x) with x running fastest.
    name("v"); word(3); word(2); word(1); word(0);
    word(0); word(0); // no attributes
    word(NC_FLOAT);
    word(0xFFFFFFFF); // vsize: too large for 32 bits
    word(begin);
    // The header takes 112 bytes and is never cut, even for a smaller `size`; the rest of the file
    // is zeros.
    b.resize(std::max(b.size(), size), 0);
    return b;
}

// Gathers files spoilt in three ways: well-formed ones with unsuitable variables made by the
// library, handmade headers whose counts do not fit the file, and bytes that break off early.
TEST(NetcdfFile, DamagedAndHostileFilesAreRefused)
{
    test::TempDir dir;
    // Written through the library: a rank-4 variable, a text variable, a single level.
    auto make = [&](const char* file, std::function<void(int)> define) {
        // A new file starts in define mode, so `define` can add dimensions and variables at once;
        // nc_close ends that mode and writes the file. No values are written, so refusing must
        // rest on the definitions alone.
        int nc;
        EXPECT_EQ(nc_create(dir.file(file).c_str(), NC_CLOBBER | NC_NETCDF4, &nc), NC_NOERR);
        define(nc);
        EXPECT_EQ(nc_close(nc), NC_NOERR);
        return dir.file(file);
    };
    // Appends the new ids in the order given, which is the order nc_def_var then takes them in,
    // slowest first.
    auto dims = [](int nc, std::vector<std::pair<const char*, std::size_t>> d, std::vector<int>& ids) {
        for (auto& [n, l] : d) {
            int id;
            nc_def_dim(nc, n, l, &id);
            ids.push_back(id);
        }
    };
    const std::string rank4 = make("r4.nc", [&](int nc) {
        std::vector<int> ids;
        dims(nc, {{"time", 2}, {"z", 2}, {"y", 2}, {"x", 2}}, ids);
        int v;
        nc_def_var(nc, "v", NC_FLOAT, 4, ids.data(), &v);
    });
    const std::string text = make("txt.nc", [&](int nc) {
        std::vector<int> ids;
        dims(nc, {{"z", 2}, {"y", 2}, {"x", 2}}, ids);
        int v;
        nc_def_var(nc, "v", NC_CHAR, 3, ids.data(), &v);
    });
    // The names x and lon both count as an X axis, which leaves this rank-3 variable without a Y.
    const std::string twoX = make("xx.nc", [&](int nc) {
        std::vector<int> ids;
        dims(nc, {{"x", 2}, {"lon", 2}, {"z", 2}}, ids);
        int v;
        nc_def_var(nc, "v", NC_FLOAT, 3, ids.data(), &v);
    });
    struct Case { const char* name; std::string path; const char* says; };
    // The handmade files are 300 bytes long with data from byte 200, so 100 bytes of data are
    // there. 20 * 20 * 20 floats need 32000, and 0x7FFFFFFF cubed is about 2^93, beyond 64 bits.
    // The header cut short announces nine dimensions and ends.
    const Case cases[] = {
        {"a variable of rank 4", rank4, "没有三维变量（变量：v（4维））"},
        {"a text variable", text, "不是数值"},
        {"two X axes", twoX, "都是X轴"},
        {"counts whose product overflows", dir.write("huge.nc", ClassicHeader(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 200, 300)), "文件格式不对"},
        {"data beyond the end", dir.write("short.nc", ClassicHeader(20, 20, 20, 200, 300)), "截断"},
        // Found by fuzzing: a variable named "v\0\0" (the library reads "v") over 402 million
        // nodes in a 197-byte file, which the library would have read as fill values.
        {"a name with zero bytes", VOX_TEST_DATA "/../fuzz/corpus/netcdffile/oom-4a53ff2e59e4332a1dbd51a11f55995c6bcb13d5", "截断"},
        {"a header cut short", dir.write("cut.nc", Bytes{'C', 'D', 'F', 1, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 0, 0, 9}), "文件格式不对"},
        {"HDF5 magic and nothing else", dir.write("h5.nc", Bytes{0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n', 0, 0}), "文件格式不对"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeData out = Sentinel();
        const Result r = ReadNetcdfFile(c.path, OpenOptions{}, out);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.cancelled());
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        ExpectUntouched(out);
    }
    // Naming the variable leads to another message: it tells the rank of the chosen one instead of
    // saying that no variable with three dimensions was found.
    OpenOptions chosen;
    chosen.var = "v";
    VolumeData out = Sentinel();
    const Result r = ReadNetcdfFile(rank4, chosen, out);
    EXPECT_NE(r.message.find("变量v是4维的"), std::string::npos) << r.message;
    ExpectUntouched(out);
}

// Edits one entry at a time in the text header of a good voxet and reads the result from the same
// folder, where the property file it names still lies.
TEST(VoxetFile, DamagedAndHostileHeadersAreRefused)
{
    test::TempDir dir;
    const GridHeader h = SmallHeader();
    const auto values = Ramp(h);
    ASSERT_TRUE(WriteVoxetFile(dir.file("m.vo"), h, values.data(), nullptr));
    std::string good;
    {
        std::ifstream f(dir.file("m.vo"));
        good.assign(std::istreambuf_iterator<char>(f), {});
    }
    // Works on a copy of the good text. If the writer's wording changes, the missing text is
    // reported and std::string::replace throws, so an undamaged header cannot slip through as a
    // case.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    struct Case { const char* name; std::string text; const char* says; };
    // AXIS_N lists x, z, y, hence 3 2 4 for a grid of 3 * 4 * 2. 4000000000 cubed is 6.4e28, past
    // what 64 bits hold, and the offset of 9000000000000 is far beyond the 24 * 4 = 96 bytes of
    // values.
    const Case cases[] = {
        {"counts beyond memory", replace("AXIS_N 3 2 4", "AXIS_N 4000000000 4000000000 4000000000"), "太大"},
        {"negative count", replace("AXIS_N 3 2 4", "AXIS_N -3 2 4"), "至少需要2个节点"},
        {"no counts", replace("AXIS_N 3 2 4", ""), "AXIS_N"},
        {"counts that are no numbers", replace("AXIS_N 3 2 4", "AXIS_N 3 two 4"), "节点数无效"},
        {"a vector that is no number", replace("AXIS_U 1 0 0", "AXIS_U nan 0 0"), "三个数无效"},
        {"a zero axis", replace("AXIS_W 0 0 1", "AXIS_W 0 0 0"), "长度为零"},
        {"data offset beyond the file", replace("PROP_OFFSET 1 0", "PROP_OFFSET 1 9000000000000"), "太短"},
        {"negative data offset", replace("PROP_OFFSET 1 0", "PROP_OFFSET 1 -8"), "偏移无效"},
        {"integer elements", replace("PROP_ETYPE 1 IEEE", "PROP_ETYPE 1 Octet"), "4字节IEEE"},
        {"no property file", replace("PROP_FILE 1 m_value@@", ""), "PROP_FILE"},
        {"uneven axes", replace("AXIS_TYPE even even even", "AXIS_TYPE even uneven even"), "非等间距"},
        {"another file", "GOCAD TSurf 1\nEND\n", "不是GOCAD Voxet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeData out = Sentinel();
        const Result r = ReadVoxetFile(dir.write("bad.vo", c.text), OpenOptions{}, out);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.cancelled());
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        ExpectUntouched(out);
    }
    // The unedited header still reads back exactly, so the refusals above came from the edits and
    // not from the property file.
    VolumeData back;
    ASSERT_TRUE(ReadVoxetFile(dir.file("m.vo"), OpenOptions{}, back));
    EXPECT_EQ(back.values, values);
}

// Follows each format through the registry: found by id, chosen by extension for writing,
// recognized by content after a rename, and listed in both dialog filters.
TEST(FieldFormats, RegisteredAndToldByContent)
{
    test::TempDir dir;
    const GridHeader h = SmallHeader();
    const auto values = Ramp(h);
    struct Case { const char* id; const char* file; const char* filter; };
    const Case cases[] = {
        {"segy", "a.sgy", "SEG-Y地震数据(*.sgy;*.segy)|*.sgy;*.segy"},
        {"netcdf", "a.nc", "NetCDF文件(*.nc)|*.nc"},
        {"voxet", "a.vo", "GOCAD Voxet(*.vo)|*.vo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const FormatEntry* e = FormatById(c.id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Filter(), c.filter);
        // Entries are compared by address: each lookup must return the registry's own entry and
        // not an equal copy.
        EXPECT_EQ(FormatForWriting(dir.file(c.file), Holds::Volume), e);
        ASSERT_TRUE(WriteVolumeFile(dir.file(c.file), h, values.data()));
        // Renamed to another extension, the content still tells it.
        std::filesystem::rename(dir.file(c.file), dir.file(std::string(c.file) + ".dat"));
        EXPECT_EQ(IdentifyFile(dir.file(std::string(c.file) + ".dat")), e);
        // Listed in the window's File Open and Save As filters.
        EXPECT_NE(std::string(DialogFilter(Dialog::FileOpen)).find(c.filter), std::string::npos);
        EXPECT_NE(std::string(DialogFilter(Dialog::SaveAs)).find(c.filter), std::string::npos);
    }
    // Short files: a SEG-Y file cut in its headers is still SEG-Y; a short text starting "C 1" is not.
    const Bytes ebcdicCut = {0xC3, 0x40, 0xF1, 0x40, 0x40};
    // Five bytes are far fewer than the 3600 of the file headers, yet they must be enough to name
    // the format, so that a damaged file gets a SEG-Y message.
    EXPECT_EQ(IdentifyFile(dir.write("cut.sgy", ebcdicCut)), FormatById("segy"));
    EXPECT_NE(IdentifyFile(dir.write("points.dat", std::string_view("C 1 x y z\n1 2 3\n"))), FormatById("segy"));
    // The voxet's property file stays under its own name.
    VolumeData out;
    std::filesystem::rename(dir.file("a.vo.dat"), dir.file("a.vo"));
    ASSERT_TRUE(OpenVolumeFile(dir.file("a.vo"), OpenOptions{}, out));
    EXPECT_EQ(out.values, values);
    EXPECT_EQ(out.header.nx, 3);
}

} // namespace
} // namespace vox
