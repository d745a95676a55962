/*
 * Runs a processing step in two passes, because the final mapping needs the smallest and largest
 * raw result of the whole volume, known only after the last slab. The first pass reads slabs with
 * their margins, runs the kernel and appends the raw planes to a scratch file while `range`
 * gathers the extremes. The second reads that file back, maps the values and writes a chunked
 * store or a grid file. The output is first opened in the second pass, so a failure or stop before
 * it leaves the output alone.
 */
#include "core/store/streamprocess.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

#include "core/base/atomicfile.h"
#include "core/base/blank.h"
#include "core/base/inputfile.h"
#include "core/base/progress.h"
#include "core/formats/gridfile.h"
#include "core/formats/registry.h"
#include "core/store/budget.h"
#include "core/store/openstore.h"
#include "core/store/zarrstore.h"

namespace vox {

namespace {

// The raw results beside the output, written plane after plane and read back
// by the second pass; removed whatever happens.
struct ScratchFile {
    std::string path;
    std::FILE* file = nullptr;
    ~ScratchFile()
    {
        if (file)
            std::fclose(file);
        // An empty path means no file was created. When fdopen fails the path stays set, so the
        // file just made is still removed.
        if (!path.empty())
            ::unlink(path.c_str());
    }
    bool Create(const std::string& outPath)
    {
        std::string base = outPath;
        // A trailing slash would put the scratch file inside the output: "out.zarr/" has to give
        // "out.zarr.raw-123", not "out.zarr/.raw-123".
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        path = base + ".raw-" + std::to_string(::getpid());
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            path.clear();
            return false;
        }
        file = ::fdopen(fd, "wb");
        if (!file)
            ::close(fd);
        return file != nullptr;
    }
};

} // namespace

Result ProcessStoreStreaming(const VolumeStore& in, const std::string& outPath, VolumeStep step,
                             const ProcessingParams& p, std::uint64_t memoryBudget, StreamStepFigures& figures,
                             ProgressReporter* reporter, bool cancellable)
{
    const std::uint64_t budget = memoryBudget ? memoryBudget : MemoryBudget();
    const GridHeader h = in.header();
    const int nx = h.nx, ny = h.ny, nz = h.nz;
    if (nx < 2 || ny < 2 || nz < 2)
        return Result::Fail(-3, "文件格式不对！");
    const bool toStore = ExtensionOf(outPath) == "zarr";
    if (!toStore && ExtensionOf(outPath) != "grd")
        return Result::Fail(-5, "不支持的文件类型！");

    VolumeKernel kernel(step, p);
    const int margin = kernel.Margin();
    const std::size_t layer = std::size_t(nx) * std::size_t(ny);
    const std::uint64_t plane = std::uint64_t(layer) * sizeof(float);
    // Output planes per slab: the slab, its margins and its results within half the budget.
    const std::uint64_t fit = budget / 2 / plane;
    // Input and result planes share what fits, hence the halving once both margins are off. With 4
    // MB planes and a 1 GB budget 125 fit, and a margin of 1 gives (125 - 2) / 2 = 61. When the
    // margins alone use up the fit, work still goes on one plane at a time.
    const int depth = int(std::clamp<std::uint64_t>(fit > std::uint64_t(2 * margin) ? (fit - 2 * margin) / 2 : 1, 1,
                                                    std::uint64_t(nz)));
    if (!kernel.Allocate(std::min(nz, depth + 2 * margin)))
        return Result::Fail(-4, "内存不足！");

    // Pass 1: the raw results into a scratch file beside the output.
    ScratchFile scratch;
    if (!scratch.Create(outPath))
        return Result::Fail(-5, "写入文件出错！");
    ResultRange range;
    try {
        ZSlab slab;
        std::vector<float> out;
        NullProgress none;
        ProgressScope progress(reporter ? *reporter : static_cast<ProgressReporter&>(none), "计算中...", 0, nz, 1);
        if (cancellable)
            progress.AllowCancel();
        for (int z0 = 0; z0 < nz; z0 += depth) {
            if (cancellable && progress.Cancelled())
                return Result::Cancelled(); // the scratch file goes, OUT is not touched
            const int z1 = std::min(nz, z0 + depth);
            if (Result r = in.ReadSlab(z0, z1, margin, slab); !r)
                return r;
            // Refilled for each slab, so a node the kernel skips reads as not computed instead of
            // keeping the previous slab's result.
            out.assign(std::size_t(slab.layers) * layer, kNotComputed);
            kernel.Run(slab, nx, ny, out.data());
            // Passes over the lower margin: with z0 61 and a slab starting at plane 60, one layer
            // is skipped. Writing just z0 to z1 - 1 puts each plane in the file once and in order,
            // which the offsets of the second pass rely on.
            const float* res = out.data() + std::size_t(z0 - slab.first) * layer;
            const std::size_t count = std::size_t(z1 - z0) * layer;
            range.Add(res, count);
            if (std::fwrite(res, sizeof(float), count, scratch.file) != count)
                return Result::Fail(-5, "写入文件出错！");
            for (int z = z0; z < z1; ++z)
                progress.Step();
        }
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "分配内存失败！");
    }
    if (Result status = in.Status(); !status)
        return status;
    // The last planes may still sit in the stdio buffer while the file is read back through a
    // second handle, so the flush must come first; the size check then catches a short file.
    const bool written = std::fflush(scratch.file) == 0 && !std::ferror(scratch.file);
    InputFile results;
    if (!written || results.Open(scratch.path) != InputFile::Status::Ok || results.size() != std::uint64_t(nz) * plane)
        return Result::Fail(-5, "写入文件出错！");
    figures.computed = range.count;
    figures.resultMin = range.any ? range.lo : h.valueMin;
    figures.resultMax = range.any ? range.hi : h.valueMax;

    // Pass 2: the results mapped onto the value range, as the in-memory step maps them.
    auto mapped = [&](int z0, int z1, int y0, int y1, float* buf) -> Result {
        // Fills buf with the full x rows y0 to y1 - 1 of each plane, packed without gaps. With nx
        // 100 and ny 50 a plane takes 20000 bytes, so z 3 and y0 10 start at byte 64000.
        const std::size_t rows = std::size_t(y1 - y0), bytes = rows * std::size_t(nx) * sizeof(float);
        for (int z = z0; z < z1; ++z) {
            float* dst = buf + std::size_t(z - z0) * rows * std::size_t(nx);
            if (results.ReadAt(std::uint64_t(z) * plane + std::uint64_t(y0) * std::uint64_t(nx) * sizeof(float), dst,
                               bytes) != bytes)
                return Result::Fail(-5, "写入文件出错！");
        }
        MapOntoRange(buf, std::size_t(z1 - z0) * rows * std::size_t(nx), range.lo, range.hi, h.valueMin, h.valueMax);
        return Result::Ok();
    };
    if (toStore) {
        ZarrWriteOptions o;
        o.memoryBudget = budget;
        return WriteZarrStore(outPath, h, mapped, o);
    }
    AtomicFile file(outPath);
    // The input's header serves unchanged, since the results are mapped onto its own value range.
    const std::vector<std::uint8_t> head = EncodeGridHeader(h);
    if (!file.ok() || !file.write(head.data(), head.size()))
        return Result::Fail(GridWriteError, "写入GRD文件出错！");
    try {
        std::vector<float> buf;
        const int planes = std::max(1, int(std::min<std::uint64_t>(budget / 4 / plane, std::uint64_t(nz))));
        for (int z0 = 0; z0 < nz; z0 += planes) {
            const int z1 = std::min(nz, z0 + planes);
            buf.resize(std::size_t(z1 - z0) * layer);
            if (Result m = mapped(z0, z1, 0, ny, buf.data()); !m)
                return m;
            if (!file.write(buf.data(), buf.size() * sizeof(float)))
                return Result::Fail(GridWriteError, "写入GRD文件出错！");
        }
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "分配内存失败！");
    }
    return file.commit() ? Result::Ok() : Result::Fail(GridWriteError, "写入GRD文件出错！");
}

Result ProcessStoreStreaming(const std::string& storePath, const std::string& outPath, VolumeStep step,
                             const ProcessingParams& p, std::uint64_t memoryBudget, StreamStepFigures& figures,
                             ProgressReporter* progress, bool cancellable)
{
    // Owned here so that the store outlives both passes, which take it by reference.
    std::unique_ptr<VolumeStore> store;
    if (Result r = OpenVolumeStore(storePath, store); !r)
        return r;
    return ProcessStoreStreaming(*store, outPath, step, p, memoryBudget, figures, progress, cancellable);
}

} // namespace vox
