// process: the whole-volume steps of "数据处理" on NumPy arrays, as
// `voxmira-cli process` runs them, and the block kernels of the distributed engine.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/base/blank.h"
#include "core/base/parallel.h"
#include "core/model/processing.h"
#include "core/volume/coherence.h"
#include "core/volume/processing.h"
#include "python/src/api.h"

namespace vox::py {

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

pyb::array_t<float> NewVolume(pyb::ssize_t nz, pyb::ssize_t ny, pyb::ssize_t nx)
{
    try {
        return pyb::array_t<float>({nz, ny, nx});
    } catch (const pyb::error_already_set&) {
        throw Failure{"内存不足，该操作无法完成！"};
    }
}

void FillNan(float* p, std::size_t n)
{
    ParallelFor((n + 65535) / 65536, [&](std::size_t b, std::size_t) {
        std::fill(p + b * 65536, p + std::min(n, (b + 1) * 65536), kNan);
    });
}

// The kernel of `op` from `in` into `out` (NaN where not computed), as
// RunVolumeStep runs it. Edge detection and the filters run in slabs of z
// layers so that progress can be reported (every node depends on its own
// window only, so the result is the same); coherence reports per layer.
void RunKernel(const Operation& op, const float* in, float* out, int nx, int ny, int nz, CallProgress* progress)
{
    if (op.kind == 2) {
        CoherenceRun run(op.a, op.b, std::max(op.c, 1));
        if (!run.Allocate(std::size_t(std::max<long long>(nz - 2LL * run.Width(), 0))))
            throw Failure{"内存不足！"};
        run.Run(in, out, nx, ny, nz, progress);
        return;
    }
    const std::size_t sxy = std::size_t(nx) * std::size_t(ny);
    const int interior = nz - 2;
    if (interior <= 0)
        return;
    const int slabs = std::min(interior, 64);
    const char* caption = op.kind == 0 ? "边缘检测..." : "滤波...";
    if (progress)
        progress->Begin(caption, 0, slabs, 1);
    for (int s = 0; s < slabs; ++s) {
        // Interior layers z0 .. z1 - 1 with one layer below and above.
        const int z0 = 1 + int((long long)interior * s / slabs), z1 = 1 + int((long long)interior * (s + 1) / slabs);
        const float* src = in + std::size_t(z0 - 1) * sxy;
        float* dst = out + std::size_t(z0 - 1) * sxy;
        if (op.kind == 0)
            EdgeDetectVolume(src, dst, nx, ny, z1 - z0 + 2);
        else
            FilterVolume(src, dst, nx, ny, z1 - z0 + 2, op.a, op.b);
        if (progress)
            progress->Step();
    }
    if (progress)
        progress->End();
}

// The range and count of the computed (not NaN) nodes of p[0 .. n): the
// figures the rescale maps from; +inf, -inf and 0 without any.
struct Figures {
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
    long long count = 0;
};

Figures ComputedFigures(const float* p, std::size_t n)
{
    Figures f;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(p[i])) {
            f.lo = std::min(f.lo, double(p[i]));
            f.hi = std::max(f.hi, double(p[i]));
            ++f.count;
        }
    return f;
}

} // namespace

Operation ParseOperation(bool edge, pyb::handle filter, pyb::handle coherence)
{
    const int chosen = int(edge) + int(!filter.is_none()) + int(!coherence.is_none());
    if (chosen != 1)
        throw pyb::value_error("give exactly one of edge=True, filter=(type, window) and coherence=(algorithm, shape, width)");
    Operation op;
    if (!filter.is_none()) {
        const auto f = NumberTuple<int>(filter, 2, "filter is (type, window) with type 1..3 and window 7, 19 or 27");
        if (f[0] < 1 || f[0] > 3 || (f[1] != 7 && f[1] != 19 && f[1] != 27))
            throw pyb::value_error("filter is (type, window) with type 1..3 and window 7, 19 or 27");
        op.kind = 1, op.a = f[0], op.b = f[1];
    } else if (!coherence.is_none()) {
        const auto c = NumberTuple<int>(coherence, 3, "coherence is (algorithm, shape, width) with algorithm 0..2, shape 0..4 and a whole width");
        if (c[0] < 0 || c[0] > 2 || c[1] < 0 || c[1] > 4)
            throw pyb::value_error("coherence is (algorithm, shape, width) with algorithm 0..2, shape 0..4 and a whole width");
        if (c[2] < 1)
            throw pyb::value_error("coherence needs a width of at least 1 (a window of 2w + 1 samples)");
        ProcessingParams p;
        p.windowShape = c[1];
        p.windowWidth[std::size_t(c[1])] = c[2];
        op.kind = 2, op.a = c[0], op.b = c[1], op.c = p.Width();
    }
    return op;
}

std::tuple<int, int, int> Halo(bool edge, pyb::handle filter, pyb::handle coherence)
{
    const Operation op = ParseOperation(edge, filter, coherence);
    if (op.kind != 2)
        return {1, 1, 1};
    const int margin = CoherenceWindow(op.b).margin;
    return {op.c, margin, margin};
}

pyb::tuple Process(pyb::handle values, pyb::handle extents, bool edge, pyb::handle filter, pyb::handle coherence,
                   std::optional<int> threads, pyb::object progress)
{
    const Operation op = ParseOperation(edge, filter, coherence);
    const VolumeIn v = VolumeFromPython(values, extents);
    const GridHeader& h = v.header;
    pyb::array_t<float> result = NewVolume(h.nz, h.ny, h.nx);
    float* out = result.mutable_data();
    const std::size_t n = h.NodeCount();
    double rmin = h.valueMin, rmax = h.valueMax;
    long long computed = 0;
    {
        pyb::gil_scoped_release release;
        ClearMessages();
        ThreadScope scope(threads);
        CallProgress reporter(std::move(progress), true);
        FillNan(out, n);
        try {
            RunKernel(op, v.data(), out, h.nx, h.ny, h.nz, &reporter);
        } catch (const WorkCancelled&) {
            throw Stopped{};
        }
        reporter.ThrowIfStopped();
        // The rescale of RunVolumeStep, with NaN for the nodes not computed.
        const Figures f = ComputedFigures(out, n);
        computed = f.count;
        if (f.count > 0)
            rmin = f.lo, rmax = f.hi;
        MapOntoRange(out, n, f.lo, f.hi, h.valueMin, h.valueMax, kNan);
    }
    pyb::dict info;
    info["computed"] = computed;
    info["resultMin"] = rmin;
    info["resultMax"] = rmax;
    return pyb::make_tuple(result, ExtentsDict(h), info);
}

pyb::array_t<float> ProcessBlock(pyb::handle block, bool edge, pyb::handle filter, pyb::handle coherence,
                                 std::optional<int> threads)
{
    const Operation op = ParseOperation(edge, filter, coherence);
    FloatArray in = FloatArray::ensure(block);
    if (!in || in.ndim() != 3)
        throw pyb::value_error("a block is a 3-dimensional array of numbers");
    const auto nz = in.shape(0), ny = in.shape(1), nx = in.shape(2);
    pyb::array_t<float> result = NewVolume(nz, ny, nx);
    float* out = result.mutable_data();
    {
        pyb::gil_scoped_release release;
        ThreadScope scope(threads);
        FillNan(out, std::size_t(nz * ny * nx));
        if (nx > 0 && ny > 0 && nz > 0)
            RunKernel(op, in.data(), out, int(nx), int(ny), int(nz), nullptr);
    }
    return result;
}

pyb::tuple BlockFigures(pyb::handle block)
{
    FloatArray in = FloatArray::ensure(block);
    if (!in)
        throw pyb::value_error("a block is an array of numbers");
    Figures f;
    {
        pyb::gil_scoped_release release;
        f = ComputedFigures(in.data(), std::size_t(in.size()));
    }
    return pyb::make_tuple(f.lo, f.hi, f.count);
}

pyb::array_t<float> RescaleBlock(pyb::handle block, double lo, double hi, double valueMin, double valueMax)
{
    FloatArray in = FloatArray::ensure(block);
    if (!in)
        throw pyb::value_error("a block is an array of numbers");
    // A block that had to be converted (a trimmed view, another type) is
    // already a new array of our own: it is mapped in place.
    const bool own = in.ptr() != block.ptr();
    std::vector<pyb::ssize_t> shape(in.shape(), in.shape() + in.ndim());
    pyb::array_t<float> result = own ? pyb::array_t<float>(in) : pyb::array_t<float>(shape);
    const std::size_t n = std::size_t(in.size());
    {
        pyb::gil_scoped_release release;
        if (!own)
            std::copy(in.data(), in.data() + n, result.mutable_data());
        MapOntoRange(result.mutable_data(), n, lo, hi, valueMin, valueMax, kNan);
    }
    return result;
}

} // namespace vox::py
