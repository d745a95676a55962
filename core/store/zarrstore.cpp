/*
 * Reads and writes 3D float32 volumes kept as a directory of compressed bricks with coarser levels
 * beside the full one, and converts them to and from grid files. On the read side, Open turns the
 * JSON metadata into levels_, header0_ and stats_, which the later calls depend on. ReadChunk
 * decodes one brick. ReadRegion reaches it through a mutex-guarded LRU cache, while ForEachBrick
 * goes past the cache with worker threads to serve whole-level walks. On the write side, level 0
 * is taken in bands read one ahead, compressed brick by brick and averaged into the coarser levels
 * in the same pass. The result grows in a hidden sibling folder and is renamed to the target at
 * the end.
 */
#include "core/store/zarrstore.h"
#include "core/store/gridfilestore.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <limits>
#include <new>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <blosc.h>
#include <nlohmann/json.hpp>
#include <zlib.h>
#include <zstd.h>

#include "core/base/atomicfile.h"
#include "core/base/inputfile.h"
#include "core/base/blank.h"
#include "core/base/parallel.h"
#include "core/formats/gridfile.h"

namespace vox {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kBadStore = "文件格式不对！";
constexpr const char* kOpenError = "打开文件出错！";
constexpr const char* kWriteError = "写入Zarr数据出错！";
constexpr const char* kNoMemory = "分配内存失败！";
constexpr int kCoarsestAxis = 64;           // the pyramid stops at a level whose largest axis is at most this
constexpr std::size_t kMaxChunkNodes = 1u << 26; // 256 MiB of floats: a larger brick is refused
// Node counts and chunk edges are narrowed to 32-bit integers once they have passed this bound.
constexpr std::int64_t kMaxAxis = std::numeric_limits<std::int32_t>::max();

// Blank nodes take this form on disk and in the coarse planes being averaged; ReadChunk turns it
// back into kBlankValue for readers.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A whole small file (metadata, one chunk) of at most `limit` bytes. false
// when it cannot be read; `missing` tells a file that is not there.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::vector<char>& out, bool* missing = nullptr)
{
    InputFile file;
    const InputFile::Status status = file.Open(path);
    // errno has to be looked at straight after Open, before another call can overwrite it. With
    // `missing`, callers tell an absent file, which may be legal, from one that is there but
    // unreadable.
    if (missing)
        *missing = status == InputFile::Status::CannotOpen && errno == ENOENT;
    // The size is tested before the buffer is allocated, so an oversized file costs no memory.
    if (status != InputFile::Status::Ok || file.size() > limit)
        return false;
    out.resize(std::size_t(file.size()));
    const std::size_t got = file.ReadAt(0, out.data(), out.size());
    out.resize(got);
    // A file that yields fewer bytes than its size said counts as unreadable, and no caller goes
    // on to use the partial content.
    return got == std::size_t(file.size()) && !file.failed();
}

// False covers both an unreadable file and text that is not JSON. `missing` is set for the absent
// file alone, so false with `missing` false means something is there that cannot be used.
bool ReadJson(const std::string& path, json& out, bool* missing = nullptr)
{
    std::vector<char> text;
    if (!ReadSmallFile(path, 16u << 20, text, missing))
        return false;
    // The last argument turns exceptions off: bad text gives a discarded value, tested on the next
    // line.
    out = json::parse(text.begin(), text.end(), nullptr, false);
    return !out.is_discarded();
}

// Creates or truncates the file and loops until `size` bytes are written, because write may take
// only part of them. False can leave a partial file behind; in the store writer that lies in the
// temporary folder, which is then removed.
bool WriteWholeFile(const std::string& path, const void* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(fd, p + done, size - done);
        // A write of zero bytes is treated as a failure too, otherwise the loop could spin without
        // progress. An interrupted call is repeated from the same offset.
        if (w <= 0) {
            if (w < 0 && errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        done += std::size_t(w);
    }
    // Start the write-back now, so that the final sync of the store has little left to wait for.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // Some file systems report a delayed write error only on close, so its result decides too. The
    // write-back request above is a mere hint and its result is ignored; WriteZarrStore does the
    // real sync.
    return ::close(fd) == 0;
}

bool WriteJson(const std::string& path, const json& j)
{
    const std::string text = j.dump(2) + "\n";
    return WriteWholeFile(path, text.data(), text.size());
}

// A path inside the store as the metadata names it: relative, no "..".
bool SafeRelativePath(const std::string& p)
{
    if (p.empty() || p.front() == '/' || p.size() > 256)
        return false;
    // The loop runs while start <= size, so that a trailing slash is caught: for "a/" the second
    // round starts at 2, finds no slash and gets an empty part, which is refused. "0/1" gives the
    // parts "0" and "1" and passes.
    std::size_t start = 0;
    while (start <= p.size()) {
        const std::size_t end = std::min(p.find('/', start), p.size());
        const std::string part = p.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    // The cast to unsigned char is needed because isalnum is undefined for negative char values,
    // which bytes above 127 can be.
    for (char c : p)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/'))
            return false;
    return true;
}

// Maps the fill_value of the metadata to a float. Null, which ParseArray also passes when the key
// is absent, becomes NaN, and ReadChunk then shows it as blank.
float ParseFill(const json& f)
{
    if (f.is_null())
        return kNaN;
    if (f.is_number())
        return f.get<float>();
    if (f.is_string()) {
        const std::string s = f.get<std::string>();
        if (s == "Infinity")
            return std::numeric_limits<float>::infinity();
        if (s == "-Infinity")
            return -std::numeric_limits<float>::infinity();
    }
    return kNaN; // "NaN" and anything else a float array cannot hold
}

// One array's metadata; false when it is not a 3D float32 array this reader takes.
bool ParseArray(const json& a, ZarrLevel& level)
{
    if (!a.is_object() || a.value("zarr_format", 0) != 2)
        return false;
    const json& shape = a["shape"];
    const json& chunks = a["chunks"];
    if (!shape.is_array() || shape.size() != 3 || !chunks.is_array() || chunks.size() != 3)
        return false;
    for (int d = 0; d < 3; ++d) {
        if (!shape[d].is_number_integer() || !chunks[d].is_number_integer())
            return false;
        // Both numbers are read as 64-bit and range-checked before the chunk edge is narrowed to
        // int. Index 0 is z, 1 is y and 2 is x throughout.
        const std::int64_t s = shape[d].get<std::int64_t>(), c = chunks[d].get<std::int64_t>();
        if (s < 1 || s > kMaxAxis || c < 1 || c > kMaxAxis)
            return false;
        level.shape[d] = s;
        level.chunks[d] = int(c);
    }
    if (std::uint64_t(level.chunks[0]) * std::uint64_t(level.chunks[1]) * std::uint64_t(level.chunks[2]) > kMaxChunkNodes)
        return false;
    // Bricks a level may have (a petabyte in 64^3 bricks): beyond it the counts cannot be right.
    unsigned __int128 bricks = 1;
    // Bricks per axis are rounded up: 100 nodes in chunks of 64 take (100 + 63) / 64 = 2. The
    // product is held in 128 bits because three counts of up to 2^31 would overflow 64.
    for (int d = 0; d < 3; ++d)
        bricks *= (unsigned __int128)((level.shape[d] + level.chunks[d] - 1) / level.chunks[d]);
    // The limit also keeps a linear brick index below bit 58, where CachedChunk puts the level.
    if (bricks > ((unsigned __int128)1 << 32))
        return false;
    // Decoded bytes are used directly as floats with x running fastest, with no byte swap or
    // transposition afterwards, so other types and orders must be refused here.
    if (a.value("dtype", std::string()) != "<f4" || a.value("order", std::string("C")) != "C")
        return false;
    // A null or empty filter list leaves the bytes as they are; any real filter would have to be
    // undone after decompression, which ReadChunk does not do.
    if (a.contains("filters") && !a["filters"].is_null() && !(a["filters"].is_array() && a["filters"].empty()))
        return false;
    const std::string sep = a.value("dimension_separator", std::string("."));
    if (sep != "." && sep != "/")
        return false;
    level.separator = sep[0];
    // An absent compressor is handled like an explicit null: the bricks are raw floats.
    const json& c = a.contains("compressor") ? a["compressor"] : json();
    if (c.is_null())
        level.codec = ZarrCodec::None;
    else if (!c.is_object() || !c.contains("id") || !c["id"].is_string())
        return false;
    else {
        const std::string id = c["id"].get<std::string>();
        if (id == "zstd")
            level.codec = ZarrCodec::Zstd;
        else if (id == "blosc")
            level.codec = ZarrCodec::Blosc;
        else if (id == "zlib")
            level.codec = ZarrCodec::Zlib;
        else
            return false;
    }
    level.fill = ParseFill(a.contains("fill_value") ? a["fill_value"] : json());
    return true;
}

// Shapes of the pyramid, (z, y, x), finest first.
std::vector<std::array<std::int64_t, 3>> PyramidShapes(std::int64_t nz, std::int64_t ny, std::int64_t nx)
{
    // Each axis is halved, rounding up, until the largest is at most kCoarsestAxis. For (100, 200,
    // 300) the levels are (50, 100, 150), (25, 50, 75) and (13, 25, 38), and it stops since 38 <=
    // 64. An axis of one node stays at one.
    std::vector<std::array<std::int64_t, 3>> s{{nz, ny, nx}};
    while (std::max({s.back()[0], s.back()[1], s.back()[2]}) > kCoarsestAxis) {
        // `p` refers into `s`; the new shape is computed in full before push_back can move the
        // storage.
        const auto& p = s.back();
        s.push_back({(p[0] + 1) / 2, (p[1] + 1) / 2, (p[2] + 1) / 2});
    }
    return s;
}

// Distance between neighbouring nodes: 0 to 300 over 4 nodes gives 100. A single node or an axis
// without extent gets 1.0, which avoids a division by zero and a zero scale.
double AxisScale(double lo, double hi, std::int64_t n) { return n > 1 && hi != lo ? (hi - lo) / double(n - 1) : 1.0; }

// Metadata of one level, with cubic chunks. It has to stay within what ParseArray accepts, and the
// "." separator has to match the file names from ChunkName.
json ArrayJson(const std::array<std::int64_t, 3>& shape, int chunk, int zstdLevel)
{
    return json{{"zarr_format", 2},
                {"shape", {shape[0], shape[1], shape[2]}},
                {"chunks", {chunk, chunk, chunk}},
                {"dtype", "<f4"},
                {"compressor", {{"id", "zstd"}, {"level", zstdLevel}}},
                {"fill_value", "NaN"},
                {"order", "C"},
                {"filters", nullptr},
                {"dimension_separator", "."}};
}

// The writer calls this twice: first without `stats`, so the growing store has its attributes,
// then with the counts gathered in the pass. Axis lists go z, y, x, the reverse of the header's
// order.
json AttributesJson(const std::string& name, const GridHeader& h, const std::vector<std::array<std::int64_t, 3>>& shapes,
                    const ZarrStats* stats)
{
    json datasets = json::array();
    for (std::size_t l = 0; l < shapes.size(); ++l) {
        const auto& s = shapes[l];
        datasets.push_back(
            {{"path", std::to_string(l)},
             {"coordinateTransformations",
              {{{"type", "scale"},
                {"scale", {AxisScale(h.zMin, h.zMax, s[0]), AxisScale(h.yMin, h.yMax, s[1]), AxisScale(h.xMin, h.xMax, s[2])}}},
               {{"type", "translation"}, {"translation", {h.zMin, h.yMin, h.xMin}}}}}});
    }
    json ms = {{"version", "0.4"},
               {"name", name},
               {"axes", {{{"name", "z"}, {"type", "space"}}, {{"name", "y"}, {"type", "space"}}, {{"name", "x"}, {"type", "space"}}}},
               {"datasets", datasets},
               {"type", "mean"},
               {"metadata", {{"description", "each node of a level is the mean of the non-blank nodes of the 2x2x2 block "
                                             "of the level before it; blank (NaN) when all of them are blank"}}}};
    // The exact header goes into the program's own block. Open takes it back only if nx, ny and nz
    // still match level 0.
    json v = {{"nx", h.nx}, {"ny", h.ny}, {"nz", h.nz}, {"xMin", h.xMin}, {"xMax", h.xMax}, {"yMin", h.yMin},
              {"yMax", h.yMax}, {"zMin", h.zMin}, {"zMax", h.zMax}, {"valueMin", h.valueMin}, {"valueMax", h.valueMax}};
    // Without stats the "blank" key is left out, and Open then leaves stats_.known unset. An
    // all-blank volume gets null for min and max, which Open reads as known but without any value.
    if (stats) {
        v["blank"] = stats->blank;
        v["min"] = stats->anyValue ? json(stats->min) : json(nullptr);
        v["max"] = stats->anyValue ? json(stats->max) : json(nullptr);
    }
    return json{{"multiscales", {ms}}, {"voxmira", v}};
}

// Per-thread scratch of the writer.
struct Scratch {
    // Made on first use by CompressAndWrite and reused for the thread's later bricks.
    ZSTD_CCtx* cctx = nullptr;
    std::vector<float> chunk;
    std::vector<float> region;
    std::vector<char> packed;
    // The count and the range below are filled by GatherRow, thus from level 0 nodes; averaged
    // levels do not enter them. The writer merges them over all threads at the end.
    long long blank = 0;
    // The inverted start means min <= max holds only once a value has been taken in, which the
    // final merge relies on.
    double min = INFINITY, max = -INFINITY;
    Scratch() = default;
    // A copy would free the same compression context twice.
    Scratch(const Scratch&) = delete;
    ~Scratch() { ZSTD_freeCCtx(cctx); }
};

#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "no-trapping-math")
// The helpers below are built to go several nodes at a time (calls into
// functions built otherwise are not inlined here: no std::min).
inline bool Blank(float v) { return (v == kBlankValue) | !(v < float(kNoValue)); } // IsBlank without a branch

// A row of level 0 into a brick: blanks as NaN, counted, the others taken
// into the value range. Both loops go several nodes at a time: the range is
// taken on the bits as integers of the same order as the floats, where the
// quiet NaN of a blank sorts above every value (and, shifted, below them).
void GatherRow(const float* src, float* dst, int n, Scratch& s)
{
    int blank = 0;
    for (int x = 0; x < n; ++x) {
        const float v = src[x];
        const bool b = Blank(v);
        blank += b ? 1 : 0;
        dst[x] = b ? kNaN : v;
    }
    s.blank += blank;
    // An all-blank row must leave the range alone: `lo` would otherwise end as the key of a NaN
    // and spoil s.min.
    if (blank == n)
        return;
    constexpr std::uint32_t kShift = 0x00400000u; // takes the quiet NaN's key to the lowest integer
    std::int32_t lo = std::numeric_limits<std::int32_t>::max(), hi = std::numeric_limits<std::int32_t>::min();
    for (int x = 0; x < n; ++x) {
        std::int32_t bits;
        std::memcpy(&bits, dst + x, sizeof bits);
        // For negative floats the lower 31 bits are flipped, which makes integer order equal float
        // order. -1.0f (0xBF800000) gets key 0xC07FFFFF and -2.0f (0xC0000000) gets 0xBFFFFFFF,
        // which is smaller as it should be. Positive floats keep their bits.
        const std::int32_t key = bits ^ ((bits >> 31) & 0x7fffffff);
        // The NaN key 0x7FC00000 plus the shift wraps to 0x80000000, the lowest integer, so blanks
        // cannot win the maximum. The largest finite float, 0x7F7FFFFF, becomes 0x7FBFFFFF and
        // does not wrap. The addition is unsigned because signed overflow is undefined.
        const std::int32_t up = std::int32_t(std::uint32_t(key) + kShift);
        lo = key < lo ? key : lo;
        hi = up > hi ? up : hi;
    }
    // The same XOR undoes the key, since it leaves the sign bit as it was. `hi` was taken on
    // shifted keys and has to be shifted back first.
    auto value = [](std::int32_t key) { return std::bit_cast<float>(key ^ ((key >> 31) & 0x7fffffff)); };
    s.min = std::min(s.min, double(value(lo)));
    s.max = std::max(s.max, double(value(std::int32_t(std::uint32_t(hi) - kShift))));
}

#pragma GCC pop_options

// Compresses s.chunk as one frame and writes it to `file`. The frame header carries the raw size,
// which ReadChunk compares with the brick size before it decompresses.
bool CompressAndWrite(Scratch& s, int level, const std::string& file)
{
    if (!s.cctx)
        s.cctx = ZSTD_createCCtx();
    const std::size_t raw = s.chunk.size() * sizeof(float);
    // Sized for the worst case so that compression cannot run out of room; only the `n` bytes
    // actually used are written.
    s.packed.resize(ZSTD_compressBound(raw));
    const std::size_t n = ZSTD_compressCCtx(s.cctx, s.packed.data(), s.packed.size(), s.chunk.data(), raw, level);
    if (ZSTD_isError(n))
        return false;
    return WriteWholeFile(file, s.packed.data(), n);
}

// File name of a brick, z index first, e.g. "0.2.5" for cz 0, cy 2, cx 5.
std::string ChunkName(std::int64_t cz, std::int64_t cy, std::int64_t cx)
{
    return std::to_string(cz) + "." + std::to_string(cy) + "." + std::to_string(cx);
}

// Steps a progress bar of `total` pieces (at most 1000 steps shown).
class Steps {
public:
    // A null reporter is allowed and turns the methods into no-ops. The total is raised to at
    // least 1 because Done divides by it.
    Steps(ProgressReporter* p, const char* caption, std::uint64_t total, bool cancellable)
        : p_(p), total_(std::max<std::uint64_t>(total, 1)), cancellable_(cancellable)
    {
        if (p_) {
            p_->Begin(caption, 0, 1000, 1);
            if (cancellable_)
                p_->AllowCancel();
        }
    }
    // Ending the bar here covers early returns and exceptions as well as the normal way out.
    ~Steps()
    {
        if (p_)
            p_->End();
    }
    // `done` is the running total, not an increment. With a total of 8, done = 3 brings the bar to
    // 3 * 1000 / 8 = 375, and the loop steps from what was shown before; a smaller number than
    // last time does nothing.
    void Done(std::uint64_t done)
    {
        if (!p_)
            return;
        const std::uint64_t to = std::min<std::uint64_t>(1000, done * 1000 / total_);
        for (; shown_ < to; ++shown_)
            p_->Step();
    }
    bool Cancelled() const { return cancellable_ && p_ && p_->Cancelled(); }

private:
    ProgressReporter* p_;
    std::uint64_t total_, shown_ = 0;
    bool cancellable_;
};

// Rows per band of level 0: a multiple of the chunk (of two chunks for an odd
// one), as many as two bands (one being read while the other is compressed)
// allow in half the budget.
int BandRows(const GridHeader& h, int chunk, std::uint64_t budget)
{
    // Bytes one row costs across the `chunk` layers of a band, doubled for the two bands. With
    // chunk 64, nx 1000 and a 1 GiB budget that is 512000; half the budget holds 1048 rows,
    // rounded down to 16 chunks = 1024.
    const std::uint64_t perRow = std::uint64_t(chunk) * std::uint64_t(h.nx) * sizeof(float) * 2;
    std::uint64_t rows = budget / 2 / std::max<std::uint64_t>(perRow, 1);
    rows = std::max<std::uint64_t>(rows / std::uint64_t(chunk), 1) * std::uint64_t(chunk);
    // ny rounded up to whole chunks, so the result can exceed ny and callers clip the last band.
    // When it all fits, one band covers every row and the even-start rule below does not matter.
    const std::uint64_t all = (std::uint64_t(h.ny) + chunk - 1) / chunk * chunk;
    if (rows >= all)
        return int(all);
    // Bands that split the rows start on even rows, so that no 2x2 block of
    // the next level straddles two of them.
    const std::uint64_t step = std::uint64_t(chunk) * (chunk % 2 ? 2 : 1);
    // At least one step is returned even if it exceeds the budget, as a band cannot be smaller.
    // With an odd chunk of 5 the step is 10, so bands begin at rows 0, 10, 20.
    return int(std::min(all, std::max(rows / step, std::uint64_t(1)) * step));
}

// Threads the writer may use within a quarter of the budget.
std::size_t WriterThreads(int chunk, std::uint64_t budget)
{
    // For a chunk of 64 this is 1 MiB times 11; a 1 GiB budget then allows 256 / 11 = 23 threads.
    // The result is at least one, however small the budget.
    const std::uint64_t perThread = std::uint64_t(chunk) * chunk * chunk * sizeof(float) * 11; // region, brick, packed
    return std::size_t(std::max<std::uint64_t>(1, budget / 4 / perThread));
}

#pragma GCC push_options
#pragma GCC optimize("tree-vectorize", "no-trapping-math")
// One coarse row: node i the mean of the non-blank nodes among fine columns
// 2i, 2i+1 of the `R` fine rows (taken in that order, as the 2x2x2 block's
// z, y order), blank when all are. The sum runs in the same order for every
// node, so the compiler may take several nodes at once.
template <int R>
void AverageRow(const float* const* rows, std::int64_t fnx, float* out)
{
    const std::int64_t pairs = fnx / 2;
    const float* r0 = rows[0];
    // Rows the block does not have are pointed at row 0 merely to have a valid pointer; the `if
    // constexpr` tests below keep them from being read.
    const float* r1 = R > 1 ? rows[1] : rows[0];
    const float* r2 = R > 2 ? rows[2] : rows[0];
    const float* r3 = R > 2 ? rows[3] : rows[0];
    // A blank adds zero to both the sum and the count, which avoids a branch. The values 1, blank,
    // 3, 5 in a single row give the means 1 and 4.
    auto take = [](float v, double& sum, double& n) {
        const bool ok = !Blank(v);
        sum += ok ? double(v) : 0.0;
        n += ok ? 1.0 : 0.0;
    };
    for (std::int64_t i = 0; i < pairs; ++i) {
        double sum = 0, n = 0;
        take(r0[2 * i], sum, n);
        take(r0[2 * i + 1], sum, n);
        if constexpr (R > 1) {
            take(r1[2 * i], sum, n);
            take(r1[2 * i + 1], sum, n);
        }
        if constexpr (R > 2) {
            take(r2[2 * i], sum, n);
            take(r2[2 * i + 1], sum, n);
            take(r3[2 * i], sum, n);
            take(r3[2 * i + 1], sum, n);
        }
        // Dividing by 1 when nothing was counted avoids 0/0 without a branch; the next line then
        // picks NaN for that node.
        const double mean = sum / (n != 0 ? n : 1.0);
        out[i] = n != 0 ? float(mean) : kNaN;
    }
    // An odd row length leaves one column without a partner: with fnx = 5 the pairs give nodes 0
    // and 1, and node 2 is the mean over column 4 alone.
    if (fnx % 2) {
        double sum = 0, n = 0;
        for (int r = 0; r < R; ++r)
            take(rows[r][fnx - 1], sum, n);
        out[pairs] = n != 0 ? float(sum / n) : kNaN;
    }
}

// `count` is 1, 2 or 4, because a block cut off at a face loses a whole plane or a row from each
// plane. Two rows may thus be neighbours in y or in z; the mean is the same either way.
void AverageRow(const float* const* rows, int count, std::int64_t fnx, float* out)
{
    switch (count) {
    case 1: AverageRow<1>(rows, fnx, out); break;
    case 2: AverageRow<2>(rows, fnx, out); break;
    default: AverageRow<4>(rows, fnx, out); break;
    }
}

#pragma GCC pop_options

// A coarser level being built while level 0 is read: the planes of its
// current chunk layer (every row), plus, for an odd chunk, the few planes of
// the next layer that the finer level's last layer already gave; and a finer
// plane left over when a 2x2x2 block straddles two layers of the finer level.
struct PendingLevel {
    std::int64_t nz = 0, ny = 0, nx = 0;
    std::vector<float> planes; // capacity planes of ny * nx
    // A multiple of the chunk edge: flush starts it at 0 and moves it by whole chunk layers until
    // the last one.
    std::int64_t base = 0;     // the first plane held
    std::int64_t filled = 0;   // planes [base, filled) are complete
    std::vector<float> carry;  // the finer level's plane 2k of a block whose plane 2k + 1 comes next
    // `z` counts from the level's first plane and must be at least `base` and within the capacity;
    // there is no check. Pointers from here go stale once flush moves the planes forward.
    float* Plane(std::int64_t z) { return planes.data() + std::size_t(z - base) * std::size_t(ny * nx); }
};

// Coarse planes and rows made from the finer planes [fa, fb) with rows
// [ya, yb) of a finer level (nz, ny, nx), `fineRow(z, y)` giving a finer row,
// the carry holding plane fa - 1 when fa is odd. Rows are split over threads.
// The carry takes plane fb - 1 when fb is odd and not the last plane.
void AverageInto(PendingLevel& coarse, std::int64_t fnz, std::int64_t fny, std::int64_t fnx, std::int64_t fa, std::int64_t fb,
                 std::int64_t ya, std::int64_t yb, const std::function<const float*(std::int64_t z, std::int64_t y)>& fineRow,
                 std::size_t threads)
{
    // Traced for chunk 5 and fnz = 12: planes [0, 5) make coarse planes 0 and 1 and leave plane 4
    // in the carry; [5, 10) makes 2, 3 and 4, where 2 joins the carried plane 4 with 5; [10, 12)
    // makes plane 5.
    const std::int64_t first = fa / 2;
    // At the end of the level the count rounds up, so a lone last plane forms a block of its own.
    // The callers set `filled` with the same formula, and the two must stay in step.
    const std::int64_t last = fb == fnz ? (fb + 1) / 2 : fb / 2;
    // `ya` has to be even, or the block it cuts would be averaged from half its rows. BandRows
    // sees to that for level 0, and flush passes all rows at once.
    const std::int64_t ja = ya / 2, jb = yb == fny ? (yb + 1) / 2 : yb / 2;
    const bool carried = fa % 2 != 0;
    auto row = [&](std::int64_t z, std::int64_t y) -> const float* {
        if (carried && z == fa - 1)
            return coarse.carry.data() + std::size_t(y) * std::size_t(fnx);
        return fineRow(z, y);
    };
    const std::int64_t perPlane = jb - ja;
    if (last > first && perPlane > 0)
        ParallelFor(
            std::size_t((last - first) * perPlane),
            [&](std::size_t item, std::size_t) {
                // One item is one coarse row. Items write separate rows, so the threads need no
                // lock.
                const std::int64_t k = first + std::int64_t(item) / perPlane, j = ja + std::int64_t(item) % perPlane;
                const float* rows[4];
                int count = 0;
                // The limits at fnz and fny drop the missing half of a block at the far faces,
                // leaving 1, 2 or 4 rows.
                for (std::int64_t z = 2 * k; z < std::min(2 * k + 2, fnz); ++z)
                    for (std::int64_t y = 2 * j; y < std::min(2 * j + 2, fny); ++y)
                        rows[count++] = row(z, y);
                AverageRow(rows, count, fnx, coarse.Plane(k) + std::size_t(j) * std::size_t(coarse.nx));
            },
            {}, threads);
    // The plane has to be copied because the caller's memory for it is reused before the next
    // layer arrives. With bands this fills rows [ya, yb) at a time, and the carry is complete
    // after the layer's last band.
    if (fb % 2 != 0 && fb < fnz) {
        if (coarse.carry.empty())
            coarse.carry.resize(std::size_t(fny * fnx));
        for (std::int64_t y = ya; y < yb; ++y)
            std::memcpy(coarse.carry.data() + std::size_t(y * fnx), fineRow(fb - 1, y), std::size_t(fnx) * sizeof(float));
    }
}

// Owns the folder a store is written into: unless keep() was called, the destructor deletes it
// with its contents, so each failed or cancelled return cleans up by itself. keep() belongs after
// the rename has succeeded.
class TempStore {
public:
    explicit TempStore(std::string path) : path_(std::move(path)) {}
    ~TempStore()
    {
        if (!kept_) {
            // The error code overload keeps the destructor from throwing if the folder cannot be
            // removed.
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

// A folder beside `path` for the store being written or the one it
// replaces: a short hidden name in the same folder, so that any name the
// file system takes for the store leaves room for it.
std::string SiblingName(const std::string& path, const char* what)
{
    // The counter separates stores written by one process, the process id those of processes
    // running side by side.
    static std::atomic<int> counter{0};
    std::string base = path;
    // Trailing slashes go first, otherwise the new folder would land inside the target:
    // "/data/vol/" has to give a name in "/data/". A bare name without a slash gives one relative
    // to the current directory.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::size_t slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    return folder + ".~vox" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "." + what;
}

// Refuses a target that exists and is anything but a store (or an empty folder).
bool TargetReplaceable(const std::string& path)
{
    std::error_code ec;
    // The link itself is examined, not what it points to, so a symbolic link is refused as
    // something that is not a directory.
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st))
        return true;
    if (!fs::is_directory(st))
        return false;
    return IsZarrStore(path) || fs::is_empty(path, ec);
}

// Moves the finished store to its name. An existing target is first renamed aside, since rename
// cannot replace a folder that has contents, and is deleted only once the new store is in place.
bool PutInPlace(const std::string& temp, const std::string& path)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        fs::rename(temp, path, ec);
        return !ec;
    }
    const std::string old = SiblingName(path, "old");
    fs::rename(path, old, ec);
    if (ec)
        return false;
    fs::rename(temp, path, ec);
    if (ec) {
        // If the second rename fails, the old store is put back under its name. A separate error
        // code is used as the outcome is failure regardless.
        std::error_code back;
        fs::rename(old, path, back);
        return false;
    }
    // An error while deleting the old store is ignored: the new one already has the name, so the
    // write has succeeded.
    fs::remove_all(old, ec);
    return true;
}

} // namespace

// Looks just for a directory with one of the two marker files; their content is left for Open to
// judge. Links are followed here.
bool IsZarrStore(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return ::access((path + "/.zgroup").c_str(), F_OK) == 0 || ::access((path + "/.zarray").c_str(), F_OK) == 0;
}

// ---------------------------------------------------------------------------
// Reading

Result ZarrStore::Open(const std::string& path, std::uint64_t cacheBytes)
{
    // Everything from an earlier Open is reset first, so an object can be opened again. A
    // cacheBytes of 0 switches the cache off, since no brick fits in it.
    path_ = path;
    levels_.clear();
    headerKnown_ = false;
    stats_ = {};
    cacheLimit_ = cacheBytes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lru_.clear();
        index_.clear();
        cacheHeld_ = 0;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Result::Fail(-1, kOpenError);

    // The JSON accessors throw when a value has the wrong type; the handler below reports that as
    // a bad store, so the parsing need not test every type itself.
    try {
        json attrs;
        bool missing = false;
        const bool haveAttrs = ReadJson(path + "/.zattrs", attrs, &missing);
        // Absent attributes are fine, as a plain array has none, but attributes that are there and
        // cannot be parsed fail the store.
        if (!haveAttrs && !missing)
            return Result::Fail(-3, kBadStore);

        std::vector<std::string> paths;
        json root;
        // An array right at the root is a store of one level, with an empty path.
        if (ReadJson(path + "/.zarray", root)) {
            paths.push_back("");
        } else {
            json group;
            if (!ReadJson(path + "/.zgroup", group) || !group.is_object() || group.value("zarr_format", 0) != 2)
                return Result::Fail(-3, kBadStore);
            if (haveAttrs && attrs.contains("multiscales") && attrs["multiscales"].is_array() &&
                !attrs["multiscales"].empty()) {
                // Just the first multiscale entry is used. A missing "datasets" key gives null
                // here, which then fails the array test.
                const json& ds = attrs["multiscales"][0]["datasets"];
                if (!ds.is_array() || ds.empty())
                    return Result::Fail(-3, kBadStore);
                for (const json& d : ds) {
                    if (!d.is_object() || !d.contains("path") || !d["path"].is_string())
                        return Result::Fail(-3, kBadStore);
                    const std::string p = d["path"].get<std::string>();
                    // The path comes from the file and is joined to the store's folder, so it must
                    // not lead out of it.
                    if (!SafeRelativePath(p))
                        return Result::Fail(-3, kBadStore);
                    paths.push_back(p);
                }
            } else {
                // A group without multiscale data is expected to keep its array in "0".
                paths.push_back("0");
            }
        }
        // Levels keep the order of the list, and the first one supplies the header. One unusable
        // level fails the whole store.
        for (const std::string& p : paths) {
            ZarrLevel level;
            json a;
            if (!ReadJson(path + (p.empty() ? "" : "/" + p) + "/.zarray", a) || !ParseArray(a, level))
                return Result::Fail(-3, kBadStore);
            level.path = p;
            levels_.push_back(level);
        }

        // There is at least one level here, as both branches above add a path. Until better data
        // is found, coordinates are node indices (0 to n - 1) and the value range is 0 to 1.
        const ZarrLevel& l0 = levels_[0];
        header0_ = {};
        header0_.nx = std::int32_t(l0.nx());
        header0_.ny = std::int32_t(l0.ny());
        header0_.nz = std::int32_t(l0.nz());
        header0_.xMax = double(l0.nx() - 1);
        header0_.yMax = double(l0.ny() - 1);
        header0_.zMax = double(l0.nz() - 1);
        header0_.valueMin = 0;
        header0_.valueMax = 1;
        if (haveAttrs && attrs.contains("voxmira") && attrs["voxmira"].is_object()) {
            const json& v = attrs["voxmira"];
            // Leaves `out` untouched when the key is absent, not a number or not finite, so the
            // default stays in force.
            auto num = [&](const char* k, double& out) {
                if (v.contains(k) && v[k].is_number() && std::isfinite(v[k].get<double>()))
                    out = v[k].get<double>();
            };
            // Extents are collected in a copy and adopted only if the recorded counts equal the
            // array's; a block that describes another shape is ignored as a whole, statistics
            // included.
            GridHeader h = header0_;
            num("xMin", h.xMin); num("xMax", h.xMax);
            num("yMin", h.yMin); num("yMax", h.yMax);
            num("zMin", h.zMin); num("zMax", h.zMax);
            const bool counts = v.value("nx", -1) == h.nx && v.value("ny", -1) == h.ny && v.value("nz", -1) == h.nz;
            if (counts) {
                header0_ = h;
                if (v.contains("valueMin") && v["valueMin"].is_number() && v.contains("valueMax") && v["valueMax"].is_number()) {
                    header0_.valueMin = v["valueMin"].get<double>();
                    header0_.valueMax = v["valueMax"].get<double>();
                    // Both ends must be finite, or the range falls back to 0 to 1. headerKnown_
                    // then tells Header, ReadLevel and SettleValueRange whether the range still
                    // has to come from elsewhere.
                    headerKnown_ = std::isfinite(header0_.valueMin) && std::isfinite(header0_.valueMax);
                    if (!headerKnown_) {
                        header0_.valueMin = 0;
                        header0_.valueMax = 1;
                    }
                }
                // The blank count marks the statistics as known; min and max are taken as a pair
                // and may be missing for a volume without values.
                if (v.contains("blank") && v["blank"].is_number_integer()) {
                    stats_.known = true;
                    stats_.blank = v["blank"].get<long long>();
                    if (v.contains("min") && v["min"].is_number() && v.contains("max") && v["max"].is_number()) {
                        stats_.anyValue = true;
                        stats_.min = v["min"].get<double>();
                        stats_.max = v["max"].get<double>();
                    }
                }
            }
        }
    } catch (const json::exception&) {
        // No levels are left behind, so LevelCount() no longer admits any level index.
        levels_.clear();
        return Result::Fail(-3, kBadStore);
    } catch (const std::bad_alloc&) {
        levels_.clear();
        return Result::Fail(-4, kNoMemory);
    }
    return Result::Ok();
}

// Header of one level: its own node counts over the extents of level 0. The level must exist,
// there is no check. If the stored header had no value range, the one from the statistics is used
// when there is one.
GridHeader ZarrStore::Header(int level) const
{
    GridHeader h = header0_;
    const ZarrLevel& l = levels_[std::size_t(level)];
    h.nx = std::int32_t(l.nx());
    h.ny = std::int32_t(l.ny());
    h.nz = std::int32_t(l.nz());
    if (!headerKnown_ && stats_.anyValue) {
        h.valueMin = stats_.min;
        h.valueMax = stats_.max;
    }
    return h;
}

// Size of the level as plain floats, not its size on disk. Widening comes before multiplying, so
// large levels do not overflow 32 bits.
std::uint64_t ZarrStore::LevelBytes(int level) const
{
    const ZarrLevel& l = levels_[std::size_t(level)];
    return std::uint64_t(l.nx()) * std::uint64_t(l.ny()) * std::uint64_t(l.nz()) * sizeof(float);
}

// The separator comes from the level's metadata: brick (0, 2, 5) of level "1" is "1/0.2.5" with a
// dot and "1/0/2/5" with a slash.
std::string ZarrStore::ChunkPath(int level, std::int64_t cz, std::int64_t cy, std::int64_t cx) const
{
    const ZarrLevel& l = levels_[std::size_t(level)];
    const char s = l.separator;
    return path_ + (l.path.empty() ? "" : "/" + l.path) + "/" + std::to_string(cz) + s + std::to_string(cy) + s +
           std::to_string(cx);
}

// Reads and decodes one brick without touching the cache or other shared state, which lets
// ForEachBrick call it from many threads. `out` gets the full chunk size even at the far faces, so
// callers have to clip the padding.
Result ZarrStore::ReadChunk(int level, std::int64_t cz, std::int64_t cy, std::int64_t cx, std::vector<float>& out) const
{
    const ZarrLevel& l = levels_[std::size_t(level)];
    const std::size_t nodes = l.ChunkNodes(), raw = nodes * sizeof(float);
    try {
        out.resize(nodes);
        std::vector<char> packed;
        bool missing = false;
        // A compressed brick larger than its raw size plus a little is damaged.
        if (!ReadSmallFile(ChunkPath(level, cz, cy, cx), raw + raw / 8 + 4096, packed, &missing)) {
            // A brick file that is there but unreadable or too large is an error; an absent one
            // stands for a brick filled with the fill value.
            if (!missing)
                return Result::Fail(-3, kBadStore);
            // The blank forms are converted here because this path returns before the loop at the
            // end that does it for decoded bricks.
            const float fill = std::isnan(l.fill) || IsBlank(l.fill) ? kBlankValue : l.fill;
            std::fill(out.begin(), out.end(), fill);
            return Result::Ok();
        }
        bool good = false;
        switch (l.codec) {
        case ZarrCodec::None:
            good = packed.size() == raw;
            if (good)
                std::memcpy(out.data(), packed.data(), raw);
            break;
        case ZarrCodec::Zstd: {
            // The size in the frame header must equal the brick's before anything is decompressed.
            // The library's codes for an unknown size or a bad header are huge numbers that cannot
            // match, so those frames are refused too.
            const unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
            if (size == raw) {
                const std::size_t n = ZSTD_decompress(out.data(), raw, packed.data(), packed.size());
                good = !ZSTD_isError(n) && n == raw;
            }
            break;
        }
        case ZarrCodec::Blosc: {
            // The buffer must hold at least the 16-byte header, pass the library's check and
            // announce exactly the brick's size. The _ctx call uses no global state, and one
            // internal thread is enough as the bricks themselves are read in parallel.
            std::size_t nbytes = 0;
            if (packed.size() >= 16 && blosc_cbuffer_validate(packed.data(), packed.size(), &nbytes) == 0 && nbytes == raw)
                good = blosc_decompress_ctx(packed.data(), out.data(), raw, 1) == int(raw);
            break;
        }
        case ZarrCodec::Zlib: {
            // On entry `len` is the room in `out`, afterwards the bytes produced; a stream that
            // ends early is caught by comparing it with `raw`.
            uLongf len = uLongf(raw);
            good = ::uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                                reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) == Z_OK &&
                   len == raw;
            break;
        }
        }
        if (!good)
            return Result::Fail(-3, kBadStore);
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, kNoMemory);
    }
    // Readers meet a single blank form: NaN and other blank values become kBlankValue.
    for (float& v : out)
        if (std::isnan(v) || IsBlank(v))
            v = kBlankValue;
    return Result::Ok();
}

// Gives a brick from the cache or reads and keeps it. `out` shares ownership, so a brick stays
// valid for its holder even after it has been evicted.
Result ZarrStore::CachedChunk(int level, std::int64_t cz, std::int64_t cy, std::int64_t cx, Chunk& out)
{
    const ZarrLevel& l = levels_[std::size_t(level)];
    // The level goes into the top bits and the brick's linear index below. With 4 bricks in y and
    // 5 in x, brick (2, 3, 1) has index (2 * 4 + 3) * 5 + 1 = 56.
    const std::uint64_t key = (std::uint64_t(level) << 58) ^
                              ((std::uint64_t(cz) * std::uint64_t(l.ChunkCount(1)) + std::uint64_t(cy)) *
                                   std::uint64_t(l.ChunkCount(2)) +
                               std::uint64_t(cx));
    const std::uint64_t bytes = l.ChunkNodes() * sizeof(float);
    if (cacheLimit_ >= bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = index_.find(key);
        if (it != index_.end()) {
            // Moving the entry to the front marks it as most recently used; splice keeps the
            // iterators in index_ valid.
            lru_.splice(lru_.begin(), lru_, it->second);
            out = it->second->chunk;
            return Result::Ok();
        }
    }
    // The file is read without the lock, so other threads can use the cache meanwhile. Two threads
    // may therefore read the same brick at once.
    auto chunk = std::make_shared<std::vector<float>>();
    Result r = ReadChunk(level, cz, cy, cx, *chunk);
    if (!r)
        return r;
    out = chunk;
    std::lock_guard<std::mutex> lock(mutex_);
    ++misses_;
    // If another thread stored the brick in the meantime, its entry stays and this copy goes to
    // the caller alone. Inserting again would leave a second list entry under one key and count
    // its bytes twice.
    if (cacheLimit_ < bytes || index_.count(key))
        return Result::Ok();
    // The least recently used bricks leave from the back. A single brick is known to fit the limit
    // here, so at worst the list empties and the new one goes in.
    while (cacheHeld_ + bytes > cacheLimit_ && !lru_.empty()) {
        cacheHeld_ -= lru_.back().chunk->size() * sizeof(float);
        index_.erase(lru_.back().key);
        lru_.pop_back();
    }
    lru_.push_front({key, out});
    index_[key] = lru_.begin();
    cacheHeld_ += bytes;
    return Result::Ok();
}

std::uint64_t ZarrStore::CacheBytesHeld() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cacheHeld_;
}

// Copies the half-open box [x0, x1) x [y0, y1) x [z0, z1) of a level into `out`, packed with x
// fastest. An empty or outlying box is refused. After a failed brick, `out` holds just the bricks
// copied before it.
Result ZarrStore::ReadRegion(int level, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
                             std::int64_t z0, std::int64_t z1, float* out)
{
    if (level < 0 || level >= LevelCount())
        return Result::Fail(-3, kBadStore);
    const ZarrLevel& l = levels_[std::size_t(level)];
    if (x0 < 0 || y0 < 0 || z0 < 0 || x1 > l.nx() || y1 > l.ny() || z1 > l.nz() || x0 >= x1 || y0 >= y1 || z0 >= z1)
        return Result::Fail(-3, kBadStore);
    // Chunk edges along each axis, despite names close to those of the brick indices.
    const std::int64_t cz0 = l.chunks[0], cy0 = l.chunks[1], cx0 = l.chunks[2];
    const std::int64_t w = x1 - x0, hgt = y1 - y0;
    // The last brick is the one holding node z1 - 1: with edge 64, layers [60, 130) touch bricks
    // 0, 1 and 2.
    for (std::int64_t cz = z0 / cz0; cz <= (z1 - 1) / cz0; ++cz)
        for (std::int64_t cy = y0 / cy0; cy <= (y1 - 1) / cy0; ++cy)
            for (std::int64_t cx = x0 / cx0; cx <= (x1 - 1) / cx0; ++cx) {
                Chunk c;
                Result r = CachedChunk(level, cz, cy, cx, c);
                if (!r)
                    return r;
                // The part of the box inside this brick; in the example above brick 1 gives [64,
                // 128) and brick 2 gives [128, 130).
                const std::int64_t za = std::max(z0, cz * cz0), zb = std::min(z1, (cz + 1) * cz0);
                const std::int64_t ya = std::max(y0, cy * cy0), yb = std::min(y1, (cy + 1) * cy0);
                const std::int64_t xa = std::max(x0, cx * cx0), xb = std::min(x1, (cx + 1) * cx0);
                for (std::int64_t z = za; z < zb; ++z)
                    for (std::int64_t y = ya; y < yb; ++y) {
                        // The source index counts from the brick's corner with the chunk's
                        // strides, the target from the box's corner with the box's strides.
                        const float* src = c->data() + ((z - cz * cz0) * cy0 + (y - cy * cy0)) * cx0 + (xa - cx * cx0);
                        float* dst = out + ((z - z0) * hgt + (y - y0)) * w + (xa - x0);
                        std::memcpy(dst, src, std::size_t(xb - xa) * sizeof(float));
                    }
            }
    return Result::Ok();
}

std::size_t ZarrStore::BrickCount(int level) const
{
    const ZarrLevel& l = levels_[std::size_t(level)];
    return std::size_t(l.ChunkCount(0) * l.ChunkCount(1) * l.ChunkCount(2));
}

// Reads each brick of a level once, on several threads, without the cache. `visit` runs
// concurrently and must write to separate places or to data kept per `worker`; its brick is the
// worker's buffer, overwritten by the next one, and includes the padding at the far faces.
Result ZarrStore::ForEachBrick(int level, const BrickVisit& visit, ProgressReporter* progress, bool cancellable) const
{
    if (level < 0 || level >= LevelCount())
        return Result::Fail(-3, kBadStore);
    const ZarrLevel& l = levels_[std::size_t(level)];
    const std::int64_t ncy = l.ChunkCount(1), ncx = l.ChunkCount(2);
    const std::size_t count = BrickCount(level);
    std::vector<std::vector<float>> scratch(ParallelWorkers(count));
    std::mutex failMutex;
    Result failure;
    std::atomic<bool> failed{false};
    Steps steps(progress, "读入数据...", count, cancellable);
    try {
        ParallelFor(
            count,
            [&](std::size_t item, std::size_t worker) {
                // Once a brick has failed, the remaining items return at once.
                if (failed)
                    return;
                // Inverse of the linear order with x fastest: with ncx = 5 and ncy = 4, item 56 is
                // cx 1, cy 3, cz 2.
                const std::int64_t cx = std::int64_t(item) % ncx, cy = std::int64_t(item) / ncx % ncy,
                                   cz = std::int64_t(item) / ncx / ncy;
                std::vector<float>& c = scratch[worker];
                Result r = ReadChunk(level, cz, cy, cx, c);
                if (!r) {
                    std::lock_guard<std::mutex> lock(failMutex);
                    // The first failure is the one reported; later ones from other threads are
                    // dropped.
                    if (!failed.exchange(true))
                        failure = r;
                    return;
                }
                visit(cz, cy, cx, c, worker);
            },
            [&](std::size_t done) {
                steps.Done(done);
                // Throwing is how the progress callback stops the loop; the exception is caught
                // below and turned into a cancelled result.
                if (steps.Cancelled())
                    throw WorkCancelled{};
            });
    } catch (const WorkCancelled&) {
        return Result::Cancelled();
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, kNoMemory);
    }
    // `failure` can be read without the lock, because the parallel loop has ended.
    return failed ? failure : Result::Ok();
}

// Loads a whole level into memory. `out` is assigned at the very end, so on failure or
// cancellation it keeps what it had.
Result ZarrStore::ReadLevel(int level, VolumeData& out, ProgressReporter* progress, bool cancellable)
{
    if (level < 0 || level >= LevelCount())
        return Result::Fail(-3, kBadStore);
    GridHeader h = Header(level);
    // The counts are tested before NodeCount sizes the array, and a level too large is reported as
    // a lack of memory.
    if (!GridCountsUsable(h.nx, h.ny, h.nz))
        return Result::Fail(-4, kNoMemory);
    std::vector<float> values;
    try {
        values.resize(h.NodeCount());
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, kNoMemory);
    }
    const ZarrLevel& l = levels_[std::size_t(level)];
    // Bricks cover separate nodes of `values`, so the threads copy without a lock.
    const Result r = ForEachBrick(
        level,
        [&](std::int64_t cz, std::int64_t cy, std::int64_t cx, const std::vector<float>& c, std::size_t) {
            const std::int64_t C0 = l.chunks[0], C1 = l.chunks[1], C2 = l.chunks[2];
            // Cuts off the padding: with 100 layers and an edge of 64, brick 1 holds min(64, 100 -
            // 64) = 36 real layers.
            const std::int64_t zb = std::min<std::int64_t>(C0, h.nz - cz * C0);
            const std::int64_t yb = std::min<std::int64_t>(C1, h.ny - cy * C1);
            const std::int64_t xb = std::min<std::int64_t>(C2, h.nx - cx * C2);
            for (std::int64_t z = 0; z < zb; ++z)
                for (std::int64_t y = 0; y < yb; ++y)
                    std::memcpy(values.data() + ((cz * C0 + z) * h.ny + cy * C1 + y) * h.nx + cx * C2,
                                c.data() + (z * C1 + y) * C2, std::size_t(xb) * sizeof(float));
        },
        progress, cancellable);
    if (!r)
        return r;
    // The values are scanned only if neither the header nor the statistics gave a range. An
    // all-blank level fails lo <= hi and keeps the default of 0 to 1.
    if (!headerKnown_ && !stats_.anyValue) {
        double lo = INFINITY, hi = -INFINITY;
        for (float v : values)
            if (!IsBlank(v)) {
                lo = std::min(lo, double(v));
                hi = std::max(hi, double(v));
            }
        if (lo <= hi) {
            h.valueMin = lo;
            h.valueMax = hi;
        }
    }
    out.header = h;
    out.values = std::move(values);
    out.description.clear();
    return Result::Ok();
}

// Finds the value range by reading all of level 0 if Open found none, so that Header can report
// it. Once a range is found, further calls return at once; an all-blank volume is read again each
// time.
Result ZarrStore::SettleValueRange()
{
    if (headerKnown_ || stats_.anyValue || levels_.empty())
        return Result::Ok();
    const ZarrLevel& l = levels_[0];
    // One pair per worker, merged after the loop, spares a lock per node.
    std::vector<std::pair<double, double>> range(ParallelWorkers(BrickCount(0)), {INFINITY, -INFINITY});
    const Result r = ForEachBrick(0, [&](std::int64_t cz, std::int64_t cy, std::int64_t cx, const std::vector<float>& c,
                                         std::size_t worker) {
        const std::int64_t C0 = l.chunks[0], C1 = l.chunks[1], C2 = l.chunks[2];
        // Clipped to the real nodes, so that padding, which may hold any value, stays out of the
        // range.
        const std::int64_t zb = std::min<std::int64_t>(C0, l.nz() - cz * C0);
        const std::int64_t yb = std::min<std::int64_t>(C1, l.ny() - cy * C1);
        const std::int64_t xb = std::min<std::int64_t>(C2, l.nx() - cx * C2);
        auto& [lo, hi] = range[worker];
        for (std::int64_t z = 0; z < zb; ++z)
            for (std::int64_t y = 0; y < yb; ++y)
                for (std::int64_t x = 0; x < xb; ++x)
                    if (const float v = c[std::size_t((z * C1 + y) * C2 + x)]; !IsBlank(v)) {
                        lo = std::min(lo, double(v));
                        hi = std::max(hi, double(v));
                    }
    });
    if (!r)
        return r;
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& [a, b] : range) {
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
    if (lo <= hi) {
        stats_.anyValue = true;
        stats_.min = lo;
        stats_.max = hi;
    }
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Writing

Result WriteZarrStore(const std::string& path, const GridHeader& h, const ZarrSlabReader& read,
                      const ZarrWriteOptions& options)
{
    // Each band read into one of two buffers: the one being written and the next.
    std::vector<float> bands[2];
    // Flipped before use, so the calls alternate between the buffers. That works because bands are
    // asked for one at a time and in order: band b + 1 takes the buffer of band b - 1, which is
    // finished by then.
    int last = 0;
    return WriteZarrStore(
        path, h,
        [&](int z0, int z1, int y0, int y1, const float*& base, std::size_t& planeStride) -> Result {
            std::vector<float>& buf = bands[last ^= 1];
            try {
                buf.resize(std::size_t(z1 - z0) * std::size_t(y1 - y0) * std::size_t(h.nx));
            } catch (const std::bad_alloc&) {
                return Result::Fail(-4, kNoMemory);
            }
            base = buf.data();
            // The buffer holds just the band's rows, so planes lie that many values apart; a
            // lender with the whole array in place has a larger stride.
            planeStride = std::size_t(y1 - y0) * std::size_t(h.nx);
            return read(z0, z1, y0, y1, buf.data());
        },
        options);
}

// All the writing overloads end here. `lend` is called from another thread, one band at a time,
// and what it lends must stay valid until that band has been written, while the next band is
// already being fetched.
Result WriteZarrStore(const std::string& path, const GridHeader& h, const ZarrBandLender& lend,
                      const ZarrWriteOptions& options)
{
    const int C = options.chunk;
    if (C < 4 || C > 512 || h.nx < 1 || h.ny < 1 || h.nz < 1)
        return Result::Fail(-5, kWriteError);
    // Checked before any work, so that a long conversion does not end at a target it may not
    // replace.
    if (!TargetReplaceable(path))
        return Result::Fail(-5, kWriteError);
    const std::uint64_t budget = options.memoryBudget ? options.memoryBudget : MemoryBudget();
    const auto shapes = PyramidShapes(h.nz, h.ny, h.nx);
    std::string name = path;
    // With a trailing slash the file name of the path would be empty, and the store would have no
    // name.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    name = fs::path(name).filename().string();

    TempStore temp(SiblingName(path, "part"));
    std::error_code ec;
    // A folder that already exists counts as a failure, so the bricks cannot mix with those of
    // another store.
    if (!fs::create_directory(temp.path(), ec) || ec)
        return Result::Fail(-5, kWriteError);
    if (!WriteJson(temp.path() + "/.zgroup", json{{"zarr_format", 2}}) ||
        !WriteJson(temp.path() + "/.zattrs", AttributesJson(name, h, shapes, nullptr)))
        return Result::Fail(-5, kWriteError);
    for (std::size_t l = 0; l < shapes.size(); ++l) {
        const std::string dir = temp.path() + "/" + std::to_string(l);
        if (!fs::create_directory(dir, ec) || ec || !WriteJson(dir + "/.zarray", ArrayJson(shapes[l], C, options.zstdLevel)))
            return Result::Fail(-5, kWriteError);
    }

    // The coarser levels are built in the same pass: each holds its current
    // chunk layer of planes (and, for an odd chunk, what the next layer
    // already has, plus one finer plane), all rows, in memory.
    const std::size_t levels = shapes.size();
    // Entry 0 stays empty: level 0 passes through in bands and is not held here.
    std::vector<PendingLevel> pending(levels);
    std::uint64_t pendingBytes = 0;
    for (std::size_t l = 1; l < levels; ++l) {
        PendingLevel& p = pending[l];
        p.nz = shapes[l][0];
        p.ny = shapes[l][1];
        p.nx = shapes[l][2];
        // An even chunk gets exactly half a chunk of planes from each finer layer, so two fill it.
        // An odd one can overshoot: for chunk 5, up to 4 planes wait when 3 more come, and the
        // capacity is 5 + 3 = 8.
        const std::int64_t capacity = std::min<std::int64_t>(p.nz, C + (C % 2 ? (C + 1) / 2 : 0));
        pendingBytes += std::uint64_t(capacity * p.ny * p.nx) * sizeof(float);
        if (C % 2)
            pendingBytes += std::uint64_t(shapes[l - 1][1] * shapes[l - 1][2]) * sizeof(float);
    }
    // The bands get what the coarse planes leave, but not less than half of the budget.
    const int rows = BandRows(h, C, budget > 2 * pendingBytes ? budget - pendingBytes : budget / 2);
    const std::int64_t ncx = (h.nx + C - 1) / C, ncz = (h.nz + C - 1) / C;
    const std::int64_t bandsPerLayer = (h.ny + rows - 1) / rows;
    // Counts one step for each band of level 0 and one for each chunk layer of a coarser level,
    // the two places where `done` is raised.
    std::uint64_t total = std::uint64_t(ncz * bandsPerLayer);
    for (std::size_t l = 1; l < levels; ++l)
        total += std::uint64_t((shapes[l][0] + C - 1) / C);
    std::uint64_t done = 0;
    Steps steps(options.progress, "转换数据...", total, options.cancellable);
    const std::size_t threads = WriterThreads(C, budget);

    ZarrStats stats;
    stats.known = true;
    try {
        for (std::size_t l = 1; l < levels; ++l) {
            PendingLevel& p = pending[l];
            p.planes.resize(std::size_t(std::min<std::int64_t>(p.nz, C + (C % 2 ? (C + 1) / 2 : 0)) * p.ny * p.nx));
        }
        std::vector<Scratch> scratch(ParallelWorkers(std::size_t(ncx) * std::size_t(rows / C), threads));

        // Level l's complete layers: their bricks written, their planes
        // averaged into level l + 1, and so on down the pyramid.
        std::function<bool(std::size_t)> flush = [&](std::size_t l) -> bool {
            PendingLevel& p = pending[l];
            // A layer is due when a full chunk of planes is held, or when the level has received
            // its last plane and some are left, which makes the shorter final layer.
            while (p.filled - p.base >= C || (p.filled == p.nz && p.filled > p.base)) {
                const std::int64_t end = std::min<std::int64_t>(p.base + C, p.nz);
                const std::int64_t ly = (p.ny + C - 1) / C, lx = (p.nx + C - 1) / C, cz = p.base / C;
                std::atomic<bool> failed{false};
                ParallelFor(
                    std::size_t(ly * lx),
                    [&](std::size_t item, std::size_t worker) {
                        if (failed)
                            return;
                        Scratch& w = scratch[worker];
                        const std::int64_t cx = std::int64_t(item) % lx, cy = std::int64_t(item) / lx;
                        // Starting from NaN makes the nodes beyond the volume's far faces blank;
                        // bricks are stored at full size there as well.
                        w.chunk.assign(std::size_t(C) * C * C, kNaN);
                        const std::int64_t ya = cy * C, yb = std::min<std::int64_t>(ya + C, p.ny);
                        const std::int64_t xa = cx * C, xb = std::min<std::int64_t>(xa + C, p.nx);
                        for (std::int64_t z = p.base; z < end; ++z)
                            for (std::int64_t y = ya; y < yb; ++y)
                                std::memcpy(w.chunk.data() + std::size_t(((z - p.base) * C + (y - ya)) * C),
                                            p.Plane(z) + std::size_t(y * p.nx + xa), std::size_t(xb - xa) * sizeof(float));
                        const std::string file = temp.path() + "/" + std::to_string(l) + "/" + ChunkName(cz, cy, cx);
                        if (!CompressAndWrite(w, options.zstdLevel, file))
                            failed = true;
                    },
                    {}, threads);
                if (failed)
                    return false;
                if (l + 1 < levels) {
                    // Averaging comes before the planes are moved, as it reads them in place.
                    PendingLevel& q = pending[l + 1];
                    AverageInto(
                        q, p.nz, p.ny, p.nx, p.base, end, 0, p.ny,
                        [&](std::int64_t z, std::int64_t y) { return p.Plane(z) + std::size_t(y * p.nx); }, threads);
                    // Set after the averaging, since it declares those planes complete for the
                    // next flush; it must equal `last` in AverageInto.
                    q.filled = end == p.nz ? (end + 1) / 2 : end / 2;
                }
                // What the next layer already has goes to the front.
                const std::size_t plane = std::size_t(p.ny * p.nx);
                // memmove, because source and target may overlap. `base` may change only
                // afterwards, as Plane(end) is computed from the old one.
                if (p.filled > end)
                    std::memmove(p.planes.data(), p.Plane(end), std::size_t(p.filled - end) * plane * sizeof(float));
                p.base = end;
                steps.Done(++done);
                // The next level is emptied of full layers before this one adds more to it;
                // otherwise its planes could exceed the capacity.
                if (l + 1 < levels && !flush(l + 1))
                    return false;
            }
            return true;
        };

        struct Band {
            const float* base = nullptr;
            std::size_t planeStride = 0;
        } bands[2];
        // Bands run through the rows of one chunk layer before the next layer starts. With 5 bands
        // per layer, chunk 64 and 1024 rows, band 7 starts at layer 64 and row 2048.
        auto readBand = [&](std::int64_t b, Band& band) -> Result {
            const int z0 = int(b / bandsPerLayer) * C, y0 = int(b % bandsPerLayer) * rows;
            const int z1 = std::min<int>(z0 + C, h.nz), y1 = std::min<int>(y0 + rows, h.ny);
            return lend(z0, z1, y0, y1, band.base, band.planeStride);
        };
        const std::int64_t bandCount = ncz * bandsPerLayer;
        // Reading runs one band ahead of compression. `next` is declared after `bands`, so on an
        // early return it is destroyed first, and the destructor of a future from std::async waits
        // for the read still under way.
        std::future<Result> next = std::async(std::launch::async, readBand, 0, std::ref(bands[0]));
        for (std::int64_t b = 0; b < bandCount; ++b) {
            // Waits for the band and rethrows an exception raised while it was read, which the
            // handlers below then catch.
            Result r = next.get();
            if (!r)
                return r;
            // Asked before the next read is started, so cancelling does not have to wait for one
            // more band.
            if (steps.Cancelled())
                return Result::Cancelled();
            // The next band goes into the other slot, as the current one is still being used by
            // the threads below.
            if (b + 1 < bandCount)
                next = std::async(std::launch::async, readBand, b + 1, std::ref(bands[(b + 1) % 2]));
            const Band& band = bands[b % 2];
            const int z0 = int(b / bandsPerLayer) * C, y0 = int(b % bandsPerLayer) * rows;
            const int z1 = std::min<int>(z0 + C, h.nz), y1 = std::min<int>(y0 + rows, h.ny);
            const std::int64_t bandChunkRows = (y1 - y0 + C - 1) / C;
            std::atomic<bool> failed{false};
            ParallelFor(
                std::size_t(bandChunkRows * ncx),
                [&](std::size_t item, std::size_t worker) {
                    if (failed)
                        return;
                    Scratch& s = scratch[worker];
                    const std::int64_t cx = std::int64_t(item) % ncx, cyl = std::int64_t(item) / ncx;
                    s.chunk.assign(std::size_t(C) * C * C, kNaN);
                    // y0 is a multiple of the chunk edge, so ya / C below is the brick's row
                    // within the whole level, not within the band.
                    const int ya = y0 + int(cyl) * C, yb = std::min(ya + C, y1);
                    const int xa = int(cx) * C, xb = std::min<int>(xa + C, h.nx);
                    for (int z = z0; z < z1; ++z)
                        for (int y = ya; y < yb; ++y) {
                            const float* src =
                                band.base + std::size_t(z - z0) * band.planeStride + std::size_t(y - y0) * h.nx + xa;
                            float* dst = s.chunk.data() + (std::size_t(z - z0) * C + (y - ya)) * C;
                            GatherRow(src, dst, xb - xa, s);
                        }
                    const std::string file =
                        temp.path() + "/0/" + ChunkName(z0 / C, ya / C, cx);
                    if (!CompressAndWrite(s, options.zstdLevel, file))
                        failed = true;
                },
                {}, threads);
            if (failed)
                return Result::Fail(-5, kWriteError);
            // The band's 2x2x2 blocks into level 1 while it is at hand.
            if (levels > 1) {
                AverageInto(
                    pending[1], h.nz, h.ny, h.nx, z0, z1, y0, y1,
                    [&](std::int64_t z, std::int64_t y) {
                        return band.base + std::size_t(z - z0) * band.planeStride + std::size_t(y - y0) * std::size_t(h.nx);
                    },
                    threads);
                // The coarse planes are complete only when the layer's last band has added its
                // rows; flushing earlier would write bricks with unfinished rows.
                if (b % bandsPerLayer == bandsPerLayer - 1) {
                    pending[1].filled = z1 == h.nz ? (z1 + 1) / 2 : z1 / 2;
                    if (!flush(1))
                        return Result::Fail(-5, kWriteError);
                }
            }
            steps.Done(++done);
        }

        // A source read in place may have been cut short while its last band was written.
        if (options.sourceStatus)
            if (Result r = options.sourceStatus(); !r)
                return r;
        for (const Scratch& s : scratch) {
            stats.blank += s.blank;
            // Threads that met no value still have the inverted start range and are skipped.
            if (s.min <= s.max) {
                stats.min = stats.anyValue ? std::min(stats.min, s.min) : s.min;
                stats.max = stats.anyValue ? std::max(stats.max, s.max) : s.max;
                stats.anyValue = true;
            }
        }
    } catch (const std::bad_alloc&) {
        // Allocation failures from the parallel work and from the reading thread end here as well;
        // the temporary folder is removed on the way out.
        return Result::Fail(-4, kNoMemory);
    } catch (const std::system_error&) {
        // std::async reports a thread it cannot start by this exception.
        return Result::Fail(-5, kWriteError);
    }
    // Replaces the first version of the attributes, now with the blank count and the range that
    // are known after the pass.
    if (!WriteJson(temp.path() + "/.zattrs", AttributesJson(name, h, shapes, &stats)))
        return Result::Fail(-5, kWriteError);
    // Every brick on disk before the store takes the target's name.
    if (const int dir = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        // Flushes the whole file system holding the folder in one call instead of syncing each
        // brick file.
        const bool synced = ::syncfs(dir) == 0;
        ::close(dir);
        if (!synced)
            return Result::Fail(-5, kWriteError);
    }
    if (!PutInPlace(temp.path(), path))
        return Result::Fail(-5, kWriteError);
    // The folder now bears the target's name, and the destructor must not try to clean up after
    // it.
    temp.keep();
    return Result::Ok();
}

// Writes a store from an array in memory of nx * ny * nz values, x fastest. Bands are copied plane
// by plane, as a band's rows are contiguous within a plane but not across planes.
Result WriteZarrStore(const std::string& path, const GridHeader& h, const float* values, const ZarrWriteOptions& options)
{
    if (!values)
        return Result::Fail(-5, kWriteError);
    return WriteZarrStore(
        path, h,
        [&](int z0, int z1, int y0, int y1, float* out) {
            const std::size_t row = std::size_t(h.nx);
            for (int z = z0; z < z1; ++z)
                std::memcpy(out + std::size_t(z - z0) * (y1 - y0) * row,
                            values + (std::size_t(z) * h.ny + y0) * row, std::size_t(y1 - y0) * row * sizeof(float));
            return Result::Ok();
        },
        options);
}

Result ConvertGridFileToZarr(const std::string& gridPath, const std::string& storePath, const ZarrWriteOptions& options)
{
    // Larger than memory is the point here: the grid file is read in place.
    GridFileStore grid;
    // A file that is not a grid file is reported with the message for a wrong format; other errors
    // pass through as they are.
    if (Result r = grid.Open(gridPath); !r)
        return r.code == GridBadMagic ? Result::Fail(GridBadFormat, kBadStore) : r;
    const GridHeader h = grid.header();
    ZarrWriteOptions o = options;
    // The callback refers to the local `grid`, which is fine because the write below finishes
    // before this function returns.
    o.sourceStatus = [&] { return grid.Status(); };
    // Where the file is mapped, the bricks are gathered straight from it.
    if (grid.CanLend())
        return WriteZarrStore(
            storePath, h,
            [&](int z0, int z1, int y0, int y1, const float*& base, std::size_t& planeStride) {
                return grid.LendBand(z0, z1, y0, y1, base, planeStride);
            },
            o);
    return WriteZarrStore(
        storePath, h,
        [&](int z0, int z1, int y0, int y1, float* out) { return grid.ReadRegion(0, h.nx, y0, y1, z0, z1, out); }, o);
}

// Writes level 0 of a store as a grid file, one band at a time. Blank nodes arrive from ReadRegion
// as kBlankValue and are written so.
Result ConvertZarrToGridFile(const std::string& storePath, const std::string& gridPath, std::uint64_t memoryBudget,
                             ProgressReporter* progress, bool cancellable)
{
    ZarrStore store;
    // No cache: each band is fetched in one ReadRegion call, and keeping bricks would add to the
    // memory the budget is meant to bound.
    Result r = store.Open(storePath, 0);
    if (!r)
        return r;
    const GridHeader h = store.Header(0);
    if (h.nx < 2 || h.ny < 2 || h.nz < 2)
        return Result::Fail(GridWriteError, "写入GRD文件出错！");
    const std::uint64_t budget = memoryBudget ? memoryBudget : MemoryBudget();
    const ZarrLevel& l = store.Level(0);
    const int C = l.chunks[0];
    const int rows = BandRows(h, std::max(C, 1), budget * 2); // one band at a time here
    const std::int64_t bands = (h.ny + rows - 1) / rows, layers = (h.nz + C - 1) / C;

    AtomicFile out(gridPath);
    const std::vector<std::uint8_t> head = EncodeGridHeader(h);
    // The header goes through the stream and is flushed before the values are written through its
    // descriptor, so nothing buffered is left to land later.
    if (!out.ok() || !out.write(head.data(), head.size()) || std::fflush(out.handle()) != 0)
        return Result::Fail(GridWriteError, "写入GRD文件出错！");
    const int fd = fileno(out.handle());
    Steps steps(progress, "写入数据...", std::uint64_t(bands * layers), cancellable);
    std::vector<float> buf;
    std::uint64_t done = 0;
    try {
        for (std::int64_t lz = 0; lz < layers; ++lz)
            for (std::int64_t b = 0; b < bands; ++b) {
                if (steps.Cancelled())
                    return Result::Cancelled();
                const std::int64_t z0 = lz * C, z1 = std::min<std::int64_t>(z0 + C, h.nz);
                const std::int64_t y0 = b * rows, y1 = std::min<std::int64_t>(y0 + rows, h.ny);
                buf.resize(std::size_t((z1 - z0) * (y1 - y0) * h.nx));
                r = store.ReadRegion(0, 0, h.nx, y0, y1, z0, z1, buf.data());
                if (!r)
                    return r;
                for (std::int64_t z = z0; z < z1; ++z) {
                    const char* src = reinterpret_cast<const char*>(buf.data() + (z - z0) * (y1 - y0) * h.nx);
                    const std::size_t bytes = std::size_t((y1 - y0) * h.nx) * sizeof(float);
                    // Place of the band's first row of plane z in the file: with nx 50, ny 100, z
                    // 2 and y0 10 it is (2 * 100 + 10) * 50 * 4 = 42000 bytes after the header.
                    // The arithmetic is 64-bit, as the product passes 2^31 for large volumes.
                    const off_t at = off_t(kGridHeaderSize) + off_t((z * h.ny + y0) * h.nx * 4);
                    std::size_t put = 0;
                    while (put < bytes) {
                        // Positioned writes are needed because the rows of a band lie apart in the
                        // file, with other bands' rows between planes. A partial write goes on
                        // from `put`, an interrupted one is repeated.
                        const ssize_t n = ::pwrite(fd, src + put, bytes - put, at + off_t(put));
                        if (n < 0 && errno == EINTR)
                            continue;
                        if (n <= 0)
                            return Result::Fail(GridWriteError, "写入GRD文件出错！");
                        put += std::size_t(n);
                    }
                }
                steps.Done(++done);
            }
    } catch (const std::bad_alloc&) {
        return Result::Fail(GridNoMemory, kNoMemory);
    }
    // The returns before this point leave the output uncommitted, cancellation included.
    if (!out.commit())
        return Result::Fail(GridWriteError, "写入GRD文件出错！");
    return Result::Ok();
}

// Loads level 0 of a store as a volume. The cache is off since ReadLevel does not use it, and
// `out` changes only on success.
Result OpenZarrVolume(const std::string& path, const OpenOptions& options, VolumeData& out)
{
    ZarrStore store;
    Result r = store.Open(path, 0);
    if (!r)
        return r;
    VolumeData v;
    r = store.ReadLevel(0, v, options.progress, options.cancellable);
    if (!r)
        return r;
    out = std::move(v);
    return Result::Ok();
}

std::vector<std::array<std::int64_t, 3>> ZarrLevelShapes(std::int64_t nz, std::int64_t ny, std::int64_t nx)
{
    return PyramidShapes(nz, ny, nx);
}

// The same text the writer puts into .zattrs for these arguments: both use AttributesJson with an
// indent of 2 and a final newline, and should be changed together.
std::string ZarrAttributesText(const std::string& name, const GridHeader& header, const ZarrStats* stats)
{
    return AttributesJson(name, header, PyramidShapes(header.nz, header.ny, header.nx), stats).dump(2) + "\n";
}

} // namespace vox
