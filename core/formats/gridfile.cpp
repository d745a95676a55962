#include "core/base/largepages.h"
#include "core/formats/gridfile.h"
#include "core/formats/slabwriting.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/atomicfile.h"
#include "core/base/binio.h"
#include "core/base/inputfile.h"
#include "core/base/mappedfile.h"
#include "core/base/parallel.h"
#include "core/store/budget.h"

namespace vox {

void CopyGridValues(const float* from, float* to, std::size_t n)
{
    // In runs of a fixed length, which the compiler turns into vector code.
    constexpr std::size_t kRun = 64;
    const auto mark = [](float x) { return x > float(kNoValue) ? kBlankValue : x; };
    std::size_t i = 0;
    for (; i + kRun <= n; i += kRun)
        for (std::size_t k = 0; k < kRun; ++k)
            to[i + k] = mark(from[i + k]);
    for (; i < n; ++i)
        to[i] = mark(from[i]);
}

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
    // Only a regular file can be a grid file (InputFile refuses anything else).
    InputFile in(path);
    if (!in.ok())
        return Result::Fail(GridOpenError, "打开文件出错！");

    std::uint8_t raw[kGridHeaderSize];
    const std::size_t got = in.ReadAt(0, raw, sizeof raw);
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
    const std::uint64_t end = std::uint64_t(kGridHeaderSize) + 4ull * n;
    if (in.size() < end)
        return Result::Fail(GridBadFormat, kBad);

    // Read into a new array, so that a read error never costs what the caller holds.
    std::vector<float> values;
    try {
        ResizeOnLargePages(values, n);
    } catch (const std::bad_alloc&) {
        return Result::Fail(GridNoMemory, "分配内存失败！");
    }

    // The values are copied out of a read-only mapping of the file where
    // their layout is this machine's (little-endian floats), else read with
    // pread. Behind the copy the file's pages are let go of, so that the
    // open holds the file once: the mapping's pages always, and the page
    // cache's when they were not there before (another program's, or an
    // earlier read's, stay) or when the file is too large to be held twice
    // (more than a quarter of the memory available).
    MappedFile map;
    const bool mapped = std::endian::native == std::endian::little && map.Map(in.fd(), end);
    const bool dropAll = mapped && end > DefaultMemoryBudget() / 2;

    NullProgress none;
    bool readOk = true, cancelled = false;
    {
        ProgressScope progress(options.progress ? *options.progress : none, "读入数据...", 0, static_cast<int>(n), 1000);
        if (options.cancellable)
            progress.AllowCancel();
        // The file is taken in pieces of four blocks of 1 MiB (page-aligned in
        // the file, so that letting go of one never touches its neighbours'
        // pages), several pieces at once: a copy out of the page cache runs at
        // the speed of one core's memory bandwidth, so one reader cannot keep
        // up with the memory. The "no value" marks are set in the same pass,
        // a block at a time while it is in the cache. A mapped piece is let go
        // of as a whole (each unmapping interrupts every core the program runs
        // on), a block whose page cache is dropped at once (the disk is the
        // slow part then). The indicator steps once per 1000 values, between
        // pieces, as they finish; Cancel is looked for before the first piece
        // and after each step (up to the last: a read cancelled then is
        // dropped all the same).
        constexpr std::uint64_t kBlockBytes = std::uint64_t(1) << 20, kPieceBytes = 4 * kBlockBytes;
        const std::size_t pieces = std::size_t((end + kPieceBytes - 1) / kPieceBytes);
        // Which blocks the page cache holds is asked before anything is read:
        // once reading starts, the kernel's read-ahead fills the cache beyond
        // the blocks being read.
        std::vector<char> cached;
        if (mapped && !dropAll)
            cached = map.CachedBlocks(kBlockBytes);
        const auto keep = [&](std::uint64_t at) { return !dropAll && cached[std::size_t(at / kBlockBytes)]; };
        std::atomic<bool> failed{false};
        std::size_t stepped = 0;
        try {
            StopIfCancelled(progress, options.cancellable);
            ParallelFor(
                pieces,
                [&](std::size_t p, std::size_t) {
                    if (failed.load(std::memory_order_relaxed))
                        return;
                    const std::uint64_t from = std::max<std::uint64_t>(kGridHeaderSize, p * kPieceBytes);
                    const std::uint64_t to = std::min<std::uint64_t>(end, (p + 1) * kPieceBytes);
                    if (mapped) {
                        // What is not in the page cache yet is read from the disk in large requests.
                        bool inCache = true;
                        for (std::uint64_t at = from; inCache && at < to; at += kBlockBytes)
                            inCache = keep(at);
                        if (!inCache)
                            map.WillNeed(from, to - from);
                    }
                    for (std::uint64_t at = from; at < to;) {
                        const std::uint64_t next = std::min(to, (at / kBlockBytes + 1) * kBlockBytes);
                        float* dst = values.data() + (at - kGridHeaderSize) / 4;
                        const std::size_t count = std::size_t(next - at) / 4;
                        if (mapped) {
                            if (!map.Populate(at, next - at)) {
                                failed = true;
                                return;
                            }
                            CopyGridValues(reinterpret_cast<const float*>(map.data() + at), dst, count);
                            if (!keep(at))
                                map.Release(at, next - at, true);
                        } else {
                            if (in.ReadAt(at, dst, std::size_t(next - at)) != std::size_t(next - at)) {
                                failed = true;
                                return;
                            }
                            SwapLittleEndianFloats(dst, count);
                            CopyGridValues(dst, dst, count);
                        }
                        at = next;
                    }
                    if (mapped)
                        map.Release(from, to - from, false);
                },
                [&](std::size_t done) {
                    for (const std::size_t upTo = std::min<std::uint64_t>(n, done * (kPieceBytes / 4)); stepped < upTo;
                         stepped += 1000)
                        progress.Step();
                    StopIfCancelled(progress, options.cancellable);
                });
        } catch (const WorkCancelled&) {
            cancelled = true;
        }
        // A file cut short while it was read: the blocks read before the cut
        // and those after may not be of one file.
        struct stat now {};
        readOk = !failed && !map.Shrank() && fstat(in.fd(), &now) == 0 && std::uint64_t(now.st_size) >= end;
    }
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
    if (!values)
        return GridWriteError;
    const Result r = WriteGridStore(path, MemoryStore(h, values), progress, magic);
    return r ? GridOk : r.cancelled() ? GridCancelled : GridWriteError;
}

Result WriteGridStore(const std::string& path, const VolumeStore& store, ProgressReporter* progress, const char magic[4])
{
    const Result failed = Result::Fail(GridWriteError, "写入GRD文件出错！");
    const GridHeader& h = store.header();
    if (!GridCountsUsable(h.nx, h.ny, h.nz) || !GeometryUsable(h))
        return failed;
    const std::vector<std::uint8_t> head = EncodeGridHeader(h, magic);
    const std::size_t n = h.NodeCount();

    AtomicFile out(path);
    if (!out.ok() || !out.write(head.data(), head.size()))
        return failed;
    // In blocks of the whole volume's values, so that the indicator moves and
    // a stop is heard at the same places whatever the slabs.
    constexpr std::size_t kBlock = std::size_t(1) << 24;
    NullProgress none;
    ProgressScope scope(progress ? *progress : none, "写入数据...", 0, int((n + kBlock - 1) / kBlock), 1);
    if (progress)
        scope.AllowCancel();
    std::vector<float> swapped;
    const Result walked = ForEachValueRun(store, WriterSlabLayers(store), kBlock, scope, progress != nullptr, failed,
                                          [&](const float* values, std::size_t count) {
                                              if constexpr (std::endian::native != std::endian::little) {
                                                  swapped.assign(values, values + count);
                                                  SwapLittleEndianFloats(swapped.data(), count);
                                                  values = swapped.data();
                                              }
                                              return out.write(values, count * sizeof(float));
                                          });
    if (!walked)
        return walked;
    if (Result r = store.Status(); !r) // a file read in place that shrank meanwhile
        return r;
    return out.commit() ? Result::Ok() : failed;
}

} // namespace vox
