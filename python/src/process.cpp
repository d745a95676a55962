// process: the whole-volume steps of "数据处理" on NumPy arrays, as
// `voxmira-cli process` runs them, and the block kernels of the distributed engine.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/base/blank.h"
#include "core/base/parallel.h"
#include "core/model/processing.h"
#include "core/store/volumestore.h"
#include "core/volume/coherence.h"
#include "core/volume/processing.h"
#include "python/src/api.h"

namespace vox::py {

namespace {

// Marks a node without a result in the arrays handed to Python, where the program's own files use
// a blank value instead.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

pyb::array_t<float> NewVolume(pyb::ssize_t nz, pyb::ssize_t ny, pyb::ssize_t nx)
{
    try {
        // NumPy reports a failed allocation as a Python exception; it is replaced by a Failure so
        // that callers see the module's own error. Creating an array needs the GIL, so this is
        // called before it is released.
        return pyb::array_t<float>({nz, ny, nx});
    } catch (const pyb::error_already_set&) {
        throw Failure{"内存不足，该操作无法完成！"};
    }
}

void FillNan(float* p, std::size_t n)
{
    // Rounds up to whole chunks of 65536 values. For n = 100000 there are two: 0 to 65535, and
    // 65536 to 99999, where std::min cuts off the second. For n = 0 there are none.
    ParallelFor((n + 65535) / 65536, [&](std::size_t b, std::size_t) {
        std::fill(p + b * 65536, p + std::min(n, (b + 1) * 65536), kNan);
    });
}

// The program's kernel of `op`, with the processing parameters it stands for.
VolumeKernel KernelOf(const Operation& op)
{
    // Edge detection is the starting choice and needs no parameters; kinds 1 and 2 replace it and
    // fill in their own fields.
    ProcessingParams p;
    VolumeStep step = VolumeStep::EdgeDetection;
    if (op.kind == 1) {
        step = VolumeStep::Filter;
        p.volumeFilterType = op.a;
        p.volumeFilterWindow = op.b;
    } else if (op.kind == 2) {
        step = VolumeStep::Coherence;
        p.coherenceAlgorithm = op.a;
        p.windowShape = op.b;
        // Each window shape has its own width slot, so the width goes into the slot of the chosen
        // shape.
        p.windowWidth[std::size_t(op.b)] = op.c;
    }
    return VolumeKernel(step, p);
}

// The kernel of `op` from `in` into `out` (NaN where not computed), as
// RunVolumeStep runs it: the whole volume as one slab, progress "计算中..."
// on `progress` (a stop there throws WorkCancelled).
void RunKernel(const Operation& op, const float* in, float* out, int nx, int ny, int nz, CallProgress* progress)
{
    // An empty volume has nothing to compute and is not an error; out is left as the caller filled
    // it.
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return;
    VolumeKernel kernel = KernelOf(op);
    if (!kernel.Allocate(nz))
        throw Failure{"内存不足！"};
    // The header carries only the node counts; the kernel gets its values through the store and
    // needs neither extents nor value range here.
    GridHeader h;
    h.nx = nx, h.ny = ny, h.nz = nz;
    const MemoryStore values(h, in);
    ZSlab slab;
    // Asks for all layers from 0 to nz at once, with the margin the kernel requires. Allocate
    // comes before this and Run after it.
    if (const Result r = values.ReadSlab(0, nz, kernel.Margin(), slab); !r)
        throw Failure{r.message};
    kernel.Run(slab, nx, ny, out, progress, progress != nullptr);
}

// The range and count of the computed (not NaN) nodes of p[0 .. n), as the
// rescale gathers them; +inf, -inf and 0 without any.
struct Figures {
    // Starting from the reversed infinities means any real value replaces them, and an empty range
    // is easy to recognise by lo > hi.
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
    long long count = 0;
};

Figures ComputedFigures(const float* p, std::size_t n)
{
    ResultRange range;
    range.Add(p, n);
    Figures f;
    if (range.any)
        f.lo = range.lo, f.hi = range.hi, f.count = range.count;
    return f;
}

} // namespace

Operation ParseOperation(bool edge, pyb::handle filter, pyb::handle coherence)
{
    // Counts the choices given: edge=True together with a filter makes 2, none at all makes 0, and
    // both are refused.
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
        // The width goes through ProcessingParams and is read back with Width(), so op.c holds
        // what the kernel's parameters report and not simply the raw argument. KernelOf later
        // stores it in the same slot.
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
    // Edge detection and the filters reach one node each way; even the 27-node window is 3 x 3 x
    // 3. For coherence, the width sets the reach in z and the window shape the reach in y and x.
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
    // Allocated while the GIL is still held; the work below then uses only the raw pointer.
    pyb::array_t<float> result = NewVolume(h.nz, h.ny, h.nx);
    float* out = result.mutable_data();
    const std::size_t n = h.NodeCount();
    // If no node can be computed, info reports the volume's own value range and a count of 0.
    double rmin = h.valueMin, rmax = h.valueMax;
    long long computed = 0;
    {
        pyb::gil_scoped_release release;
        ClearMessages();
        ThreadScope scope(threads);
        CallProgress reporter(std::move(progress), true);
        // The kernel leaves nodes it cannot compute untouched, so they must be NaN beforehand or
        // the result would contain uninitialised memory.
        FillNan(out, n);
        try {
            RunKernel(op, v.data(), out, h.nx, h.ny, h.nz, &reporter);
        } catch (const WorkCancelled&) {
            throw Stopped{};
        }
        // Catches a stop that did not surface as WorkCancelled from the kernel, before a result is
        // built from it.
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
        // The null progress means no reporting. The raw results are returned unmapped, because
        // their range over the whole volume is known only once the blocks have been gathered.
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
        // The scan runs over the flat data, so the block may have any number of dimensions.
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
    // Copying an array_t only adds a reference, so the first branch reuses the converted array
    // without copying its data. Otherwise in is the caller's own array, which must not change, and
    // a new one of the same shape is made.
    pyb::array_t<float> result = own ? pyb::array_t<float>(in) : pyb::array_t<float>(shape);
    const std::size_t n = std::size_t(in.size());
    {
        pyb::gil_scoped_release release;
        if (!own)
            std::copy(in.data(), in.data() + n, result.mutable_data());
        // Works in place on result, which by now holds the values in both cases. lo and hi come
        // from the caller, so every block is mapped by the same rule.
        MapOntoRange(result.mutable_data(), n, lo, hi, valueMin, valueMax, kNan);
    }
    return result;
}

} // namespace vox::py
