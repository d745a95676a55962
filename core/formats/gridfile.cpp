#include "core/base/largepages.h"
#include "core/formats/gridfile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "core/base/atomicfile.h"
#include "core/base/binio.h"
#include "core/base/inputfile.h"

namespace vox {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void ToLittleEndian(float* v, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t u;
            std::memcpy(&u, &v[i], 4);
            u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
            std::memcpy(&v[i], &u, 4);
        }
    } else {
        (void)v;
        (void)n;
    }
}

} // namespace

bool ParseGridHeader(const void* bytes, std::size_t n, GridFileHeader& out)
{
    if (n < std::size_t(kGridHeaderSize))
        return false;
    BinReader r(static_cast<const std::uint8_t*>(bytes), std::size_t(kGridHeaderSize));
    GridFileHeader f;
    r.bytes(f.magic, 4);
    GridHeader& h = f.header;
    h.nx = r.i32();
    h.ny = r.i32();
    h.nz = r.i32();
    h.xMin = r.f64();
    h.xMax = r.f64();
    h.yMin = r.f64();
    h.yMax = r.f64();
    h.zMin = r.f64();
    h.zMax = r.f64();
    h.valueMin = r.f64();
    h.valueMax = r.f64();
    if (!r.ok())
        return false;
    out = f;
    return true;
}

bool GridCountsUsable(std::int32_t nx, std::int32_t ny, std::int32_t nz)
{
    if (nx < 2 || ny < 2 || nz < 2)
        return false;
    // Each count is below 2^31, so the product of three fits in 93 bits:
    // check the two-count product first so that nothing overflows int64.
    const std::int64_t nxy = std::int64_t(nx) * ny;
    if (nxy > std::numeric_limits<std::int32_t>::max())
        return false;
    return nxy * nz <= std::numeric_limits<std::int32_t>::max();
}

bool ExtentsUsable(double first, double last, std::int64_t nodes)
{
    if (!std::isfinite(first) || !std::isfinite(last) || !std::isfinite(last - first))
        return false;
    if (nodes < 2 || first == last)
        return true;
    const double spacing = std::fabs(last - first) / double(nodes - 1);
    return spacing >= std::numeric_limits<double>::min();
}

bool GeometryUsable(const GridHeader& h)
{
    return ExtentsUsable(h.xMin, h.xMax, h.nx) && ExtentsUsable(h.yMin, h.yMax, h.ny) &&
           ExtentsUsable(h.zMin, h.zMax, h.nz) && std::isfinite(h.valueMin) && std::isfinite(h.valueMax) &&
           std::isfinite(h.valueMax - h.valueMin);
}

Result ReadGridData(const std::string& path, const OpenOptions& options, VolumeData& out)
{
    constexpr const char* kBad = "文件格式不对！";
    // Only a regular file can be a grid file (a folder opens for reading too).
    FilePtr f(OpenRegularForReading(path));
    struct stat st {};
    if (!f || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return Result::Fail(GridOpenError, "打开文件出错！");

    std::uint8_t raw[kGridHeaderSize];
    const std::size_t got = std::fread(raw, 1, sizeof raw, f.get());
    if (got < 4 || (std::memcmp(raw, "DSBB", 4) != 0 && std::memcmp(raw, "DSGD", 4) != 0))
        return Result::Fail(GridBadMagic, kBad);
    GridFileHeader parsed;
    if (!ParseGridHeader(raw, got, parsed))
        return Result::Fail(GridBadFormat, kBad);
    const GridHeader& h = parsed.header;

    // The counts must describe a usable grid that the file really holds, and
    // the value range must be numbers: every class is found by comparing with it.
    if (!GridCountsUsable(h.nx, h.ny, h.nz) || !GeometryUsable(h))
        return Result::Fail(GridBadFormat, kBad);
    const std::size_t n = std::size_t(h.nx) * std::size_t(h.ny) * std::size_t(h.nz);
    if (std::uint64_t(st.st_size) < std::uint64_t(kGridHeaderSize) + 4ull * n)
        return Result::Fail(GridBadFormat, kBad);

    // Read into a new array, so that a read error never costs what the caller holds.
    std::vector<float> values;
    try {
        ResizeOnLargePages(values, n);
    } catch (const std::bad_alloc&) {
        return Result::Fail(GridNoMemory, "分配内存失败！");
    }

    NullProgress none;
    bool readOk = true, cancelled = false;
    {
        ProgressScope progress(options.progress ? *options.progress : none, "读入数据...", 0, static_cast<int>(n), 1000);
        if (options.cancellable)
            progress.AllowCancel();
        // Read in large blocks; the indicator still steps once per 1000 values,
        // each time before the value whose number is a multiple of 1000.
        constexpr std::size_t kBlock = 1000 * 256;
        // Only the new array holds the values: the file is streamed into it.
        for (std::size_t start = 0; start < n && readOk; start += kBlock) {
            if (options.cancellable && progress.Cancelled()) {
                cancelled = true;
                break;
            }
            const std::size_t count = std::min(kBlock, n - start);
            for (std::size_t s = start; s < start + count; s += 1000)
                progress.Step();
            float* dst = values.data() + start;
            if (std::fread(dst, sizeof(float), count, f.get()) != count) {
                readOk = false;
                break;
            }
            ToLittleEndian(dst, count);
            for (std::size_t i = 0; i < count; ++i)
                dst[i] = dst[i] > float(kNoValue) ? kBlankValue : dst[i];
        }
    }
    f.reset();
    if (cancelled)
        return Result::Cancelled();
    if (!readOk) // the file shrank or could not be read after the size check
        return Result::Fail(GridBadFormat, kBad);

    out.header = h;
    out.values = std::move(values);
    out.description.clear();
    return Result::Ok();
}

std::vector<std::uint8_t> EncodeGridHeader(const GridHeader& h, const char magic[4])
{
    BinWriter w;
    w.bytes(magic, 4);
    w.i32(h.nx);
    w.i32(h.ny);
    w.i32(h.nz);
    for (double d : {h.xMin, h.xMax, h.yMin, h.yMax, h.zMin, h.zMax, h.valueMin, h.valueMax})
        w.f64(d);
    return w.data();
}

int WriteGridFile(const std::string& path, const GridHeader& h, const float* values, const char magic[4],
                  ProgressReporter* progress)
{
    if (!GridCountsUsable(h.nx, h.ny, h.nz) || !GeometryUsable(h) || !values)
        return GridWriteError;
    const std::vector<std::uint8_t> head = EncodeGridHeader(h, magic);
    const std::size_t n = std::size_t(h.nx) * std::size_t(h.ny) * std::size_t(h.nz);

    AtomicFile out(path);
    if (!out.ok() || !out.write(head.data(), head.size()))
        return GridWriteError;
    if constexpr (std::endian::native == std::endian::little) {
        // In large blocks, so that the indicator moves and a stop is heard.
        constexpr std::size_t kBlock = std::size_t(1) << 24;
        NullProgress none;
        ProgressScope scope(progress ? *progress : none, "写入数据...", 0, int((n + kBlock - 1) / kBlock), 1);
        if (progress)
            scope.AllowCancel();
        for (std::size_t start = 0; start < n; start += kBlock) {
            if (progress && scope.Cancelled())
                return GridCancelled;
            scope.Step();
            if (!out.write(values + start, std::min(kBlock, n - start) * sizeof(float)))
                return GridWriteError;
        }
    } else {
        std::vector<float> block;
        for (std::size_t start = 0; start < n; start += 65536) {
            const std::size_t count = std::min<std::size_t>(65536, n - start);
            block.assign(values + start, values + start + count);
            ToLittleEndian(block.data(), count);
            if (!out.write(block.data(), count * sizeof(float)))
                return GridWriteError;
        }
    }
    return out.commit() ? GridOk : GridWriteError;
}

} // namespace vox
