#include "core/store/streamprocess.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

#include "core/base/atomicfile.h"
#include "core/base/binio.h"
#include "core/base/blank.h"
#include "core/base/parallel.h"
#include "core/base/ui.h"
#include "core/formats/gridfile.h"
#include "core/formats/registry.h"
#include "core/store/openstore.h"
#include "core/store/zarrstore.h"
#include "core/volume/coherence.h"

namespace vox {

namespace {

bool PwriteAll(int fd, const void* data, std::size_t bytes, off_t at)
{
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pwrite(fd, p + done, bytes - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool PreadAll(int fd, void* data, std::size_t bytes, off_t at)
{
    char* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd, p + done, bytes - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

struct ScratchFile {
    std::string path;
    int fd = -1;
    ~ScratchFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!path.empty())
            ::unlink(path.c_str());
    }
};

} // namespace

Result ProcessStoreStreaming(const std::string& storePath, const std::string& outPath, VolumeStep step,
                             const ProcessingParams& p, std::uint64_t memoryBudget, StreamStepFigures& figures)
{
    std::unique_ptr<VolumeStore> store;
    if (Result r = OpenVolumeStore(storePath, store); !r)
        return r;
    return ProcessStoreStreaming(*store, outPath, step, p, memoryBudget, figures);
}

Result ProcessStoreStreaming(const VolumeStore& store, const std::string& outPath, VolumeStep step,
                             const ProcessingParams& p, std::uint64_t memoryBudget, StreamStepFigures& figures)
{
    const std::uint64_t budget = memoryBudget ? memoryBudget : MemoryBudget();
    Result r;
    const GridHeader h = store.header();
    const int nx = h.nx, ny = h.ny, nz = h.nz;
    if (nx < 2 || ny < 2 || nz < 2)
        return Result::Fail(-3, "文件格式不对！");
    const bool toStore = ExtensionOf(outPath) == "zarr";
    if (!toStore && ExtensionOf(outPath) != "grd")
        return Result::Fail(-5, "不支持的文件类型！");

    CoherenceRun coherence(p.coherenceAlgorithm, p.windowShape, p.Width());
    const int margin = step == VolumeStep::Coherence ? coherence.Width() : 1;
    const std::uint64_t plane = std::uint64_t(nx) * std::uint64_t(ny) * sizeof(float);
    // Output planes per slab: the slab, its margins and its results within half the budget.
    const std::uint64_t fit = budget / 2 / plane;
    const int depth = int(std::clamp<std::uint64_t>(fit > std::uint64_t(2 * margin) ? (fit - 2 * margin) / 2 : 1, 1,
                                                    std::uint64_t(nz)));

    // Pass 1: the raw results into a scratch file beside the output.
    ScratchFile scratch;
    {
        std::string base = outPath;
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        scratch.path = base + ".raw-" + std::to_string(::getpid());
        scratch.fd = ::open(scratch.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (scratch.fd < 0) {
            scratch.path.clear();
            return Result::Fail(-5, "写入文件出错！");
        }
    }
    bool any = false;
    double lo = 0, hi = 0;
    long long computed = 0;
    try {
        ZSlab slab;
        std::vector<float> out;
        ProgressScope progress(Ui::progress(), "计算中...", 0, nz, 1);
        for (int z0 = 0; z0 < nz; z0 += depth) {
            const int z1 = std::min(nz, z0 + depth);
            const int a = std::max(0, z0 - margin), b = std::min(nz, z1 + margin);
            const int planes = b - a;
            r = store.ReadSlab(z0, z1, margin, slab);
            if (!r)
                return r;
            const float* in = slab.data;
            out.assign(std::size_t(planes) * std::size_t(nx) * std::size_t(ny), kNotComputed);
            switch (step) {
            case VolumeStep::EdgeDetection: EdgeDetectVolume(in, out.data(), nx, ny, planes); break;
            case VolumeStep::Filter:
                FilterVolume(in, out.data(), nx, ny, planes, p.volumeFilterType, p.volumeFilterWindow);
                break;
            case VolumeStep::Coherence:
                if (!coherence.Allocate(std::size_t(std::max(planes - 2 * coherence.Width(), 0))))
                    return Result::Fail(-4, "内存不足！");
                coherence.Run(in, out.data(), nx, ny, planes, nullptr);
                break;
            }
            const float* res = out.data() + std::size_t(z0 - a) * std::size_t(nx) * std::size_t(ny);
            const std::size_t count = std::size_t(z1 - z0) * std::size_t(nx) * std::size_t(ny);
            for (std::size_t i = 0; i < count; ++i) {
                const float v = res[i];
                if (std::isnan(v))
                    continue;
                lo = any ? std::min(lo, double(v)) : v;
                hi = any ? std::max(hi, double(v)) : v;
                any = true;
                ++computed;
            }
            if (!PwriteAll(scratch.fd, res, count * sizeof(float), off_t(std::uint64_t(z0) * plane)))
                return Result::Fail(-5, "写入文件出错！");
            for (int z = z0; z < z1; ++z)
                progress.Step();
        }
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "分配内存失败！");
    }
    if (Result status = store.Status(); !status)
        return status;
    figures.computed = computed;
    figures.resultMin = any ? lo : h.valueMin;
    figures.resultMax = any ? hi : h.valueMax;

    // Pass 2: the results mapped onto the value range, as the in-memory step maps them.
    auto mapped = [&](int z0, int z1, int y0, int y1, float* buf) -> Result {
        const std::size_t row = std::size_t(nx), rows = std::size_t(y1 - y0);
        for (int z = z0; z < z1; ++z) {
            float* dst = buf + std::size_t(z - z0) * rows * row;
            if (!PreadAll(scratch.fd, dst, rows * row * sizeof(float),
                          off_t(std::uint64_t(z) * plane + std::uint64_t(y0) * row * sizeof(float))))
                return Result::Fail(-5, "写入文件出错！");
        }
        MapOntoRange(buf, std::size_t(z1 - z0) * rows * row, lo, hi, h.valueMin, h.valueMax);
        return Result::Ok();
    };
    if (toStore) {
        ZarrWriteOptions o;
        o.memoryBudget = budget;
        return WriteZarrStore(outPath, h, mapped, o);
    }
    AtomicFile file(outPath);
    const std::vector<std::uint8_t> head = EncodeGridHeader(h);
    if (!file.ok() || !file.write(head.data(), head.size()))
        return Result::Fail(GridWriteError, "写入GRD文件出错！");
    try {
        std::vector<float> buf;
        const int planes = std::max(1, int(std::min<std::uint64_t>(budget / 4 / plane, std::uint64_t(nz))));
        for (int z0 = 0; z0 < nz; z0 += planes) {
            const int z1 = std::min(nz, z0 + planes);
            buf.resize(std::size_t(z1 - z0) * std::size_t(nx) * std::size_t(ny));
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

} // namespace vox
