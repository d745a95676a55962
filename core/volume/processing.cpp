#include "core/volume/processing.h"

#include "core/store/volumestore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/base/blank.h"
#include "core/base/largepages.h"
#include "core/base/parallel.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/volume/boxfilter.h"
#include "core/volume/classify.h"
#include "core/volume/coherence.h"
#include "core/volume/isosurface.h"
#include "core/volume/loading.h"
#include "core/model/slice.h"

namespace vox {

namespace {

// Runs layer(z) for z = 1 .. nz - 2 on every core; report(layers done) from the calling thread.
template <class Layer>
void InteriorLayers(int nz, Layer&& layer, const LayerReport& report)
{
    if (nz < 3)
        return;
    ParallelFor(std::size_t(nz - 2), [&](std::size_t item, std::size_t) { layer(int(item) + 1); }, report);
}

} // namespace

void EdgeDetectVolume(const float* in, float* out, int nx, int ny, int nz, const LayerReport& report)
{
    if (nx < 3 || ny < 3)
        return;
    const std::ptrdiff_t sx = 1, sy = nx, sz = std::ptrdiff_t(nx) * ny;
    InteriorLayers(nz, [&](int z) {
        for (int y = 1; y < ny - 1; ++y)
            for (int x = 1; x < nx - 1; ++x) {
                const std::ptrdiff_t node = x * sx + y * sy + z * sz;
                const float* c = in + node;
                // The operator does not read the node itself, but a blank node
                // stays blank: no value is made up where there is none.
                bool usable = true;
                for (int dz = -1; dz <= 1 && usable; ++dz)
                    for (int dy = -1; dy <= 1 && usable; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (!Usable(c[dx * sx + dy * sy + dz * sz])) {
                                usable = false;
                                break;
                            }
                if (!usable)
                    continue;
                // G along axis a: the weighted plane at +1 minus the one at -1,
                // weights (2 - |u|)(2 - |v|) over the plane's 3 x 3 nodes.
                auto gradient = [&](std::ptrdiff_t along, std::ptrdiff_t u, std::ptrdiff_t v) {
                    double plus = 0, minus = 0;
                    for (int a = -1; a <= 1; ++a)
                        for (int b = -1; b <= 1; ++b) {
                            const double weight = double((2 - std::abs(a)) * (2 - std::abs(b)));
                            plus += weight * c[along + a * u + b * v];
                            minus += weight * c[-along + a * u + b * v];
                        }
                    return plus - minus;
                };
                const double gx = gradient(sx, sy, sz), gy = gradient(sy, sx, sz), gz = gradient(sz, sx, sy);
                out[node] = float(std::fabs(gx) + std::fabs(gy) + std::fabs(gz));
            }
    }, report);
}

void FilterVolume(const float* in, float* out, int nx, int ny, int nz, int type, int window, const LayerReport& report)
{
    if (nx < 3 || ny < 3)
        return;
    if (window == 27) {
        BoxFilter27(in, out, nx, ny, nz, type, report);
        return;
    }
    // The window's offsets: |dx| + |dy| + |dz| at most 1 (7) or 2 (19).
    const int reach = window == 19 ? 2 : 1;
    const std::ptrdiff_t sx = 1, sy = nx, sz = std::ptrdiff_t(nx) * ny;
    std::ptrdiff_t offsets[19];
    int count = 0;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (std::abs(dx) + std::abs(dy) + std::abs(dz) <= reach)
                    offsets[count++] = dx * sx + dy * sy + dz * sz;
    InteriorLayers(nz, [&](int z) {
        for (int y = 1; y < ny - 1; ++y)
            for (int x = 1; x < nx - 1; ++x) {
                const std::ptrdiff_t node = x * sx + y * sy + z * sz;
                const float* c = in + node;
                double sum = 0, lo = 0, hi = 0;
                bool usable = true;
                for (int o = 0; o < count; ++o) {
                    const float v = c[offsets[o]];
                    if (!Usable(v)) {
                        usable = false;
                        break;
                    }
                    sum += v;
                    lo = o == 0 ? v : std::min(lo, double(v));
                    hi = o == 0 ? v : std::max(hi, double(v));
                }
                if (!usable)
                    continue;
                const double mean = sum / count;
                double r;
                switch (type) {
                case 2: r = hi - lo; break;
                case 3: r = mean; break;
                default: r = std::fabs(double(*c) - mean); break;
                }
                out[node] = float(r);
            }
    }, report);
}

namespace {

// The smallest and largest computed (not NaN) value of v[0 .. n) and their
// count; of equal values (0 and -0) the first. Without branches: a NaN
// fails both comparisons.
struct BlockRange {
    float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
    std::size_t count = 0;
};

BlockRange RangeOfBlock(const float* v, std::size_t n)
{
    BlockRange r;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = v[i];
        r.lo = x < r.lo ? x : r.lo;
        r.hi = x > r.hi ? x : r.hi;
        r.count += x == x;
    }
    return r;
}

} // namespace

void ResultRange::Add(const float* results, std::size_t n)
{
    constexpr std::size_t kBlock = std::size_t(1) << 16;
    std::vector<BlockRange> blocks((n + kBlock - 1) / kBlock);
    ParallelFor(blocks.size(), [&](std::size_t b, std::size_t) {
        blocks[b] = RangeOfBlock(results + b * kBlock, std::min(kBlock, n - b * kBlock));
    });
    // In order, the earlier of equal values kept, as one pass over the nodes keeps it.
    for (const BlockRange& r : blocks) {
        if (r.count == 0)
            continue;
        lo = any ? std::min(lo, double(r.lo)) : r.lo;
        hi = any ? std::max(hi, double(r.hi)) : r.hi;
        any = true;
        count += (long long)r.count;
    }
}

void RescaleToDataRange(float* out, std::size_t n, double valueMin, double valueMax, double& rmin, double& rmax)
{
    ResultRange range;
    range.Add(out, n);
    if (range.any) {
        rmin = range.lo;
        rmax = range.hi;
    }
    MapOntoRange(out, n, range.lo, range.hi, valueMin, valueMax);
}

void MapOntoRange(float* out, std::size_t n, double lo, double hi, double valueMin, double valueMax, float notComputed)
{
    const double span = hi - lo, scale = span > 0 ? (valueMax - valueMin) / span : 0.0;
    ParallelFor((n + 65535) / 65536, [&, span, scale, lo, valueMin, notComputed](std::size_t block, std::size_t) {
        float* const begin = out + block * 65536;
        float* const end = out + std::min(n, (block + 1) * 65536);
        if (span > 0) {
            for (float* v = begin; v < end; ++v)
                *v = std::isnan(*v) ? notComputed : float(valueMin + (double(*v) - lo) * scale);
        } else {
            for (float* v = begin; v < end; ++v)
                *v = std::isnan(*v) ? notComputed : float(valueMin);
        }
    });
}

VolumeKernel::VolumeKernel(VolumeStep step, const ProcessingParams& p)
    : step_(step), filterType_(p.volumeFilterType), filterWindow_(p.volumeFilterWindow),
      coherence_(p.coherenceAlgorithm, p.windowShape, p.Width())
{
}

int VolumeKernel::Margin() const { return step_ == VolumeStep::Coherence ? coherence_.Width() : 1; }

bool VolumeKernel::Allocate(int layers)
{
    if (step_ != VolumeStep::Coherence)
        return true;
    return coherence_.Allocate(std::size_t(std::max<long long>(layers - 2LL * coherence_.Width(), 0)));
}

void VolumeKernel::Run(const ZSlab& slab, int nx, int ny, float* out, ProgressReporter* progress,
                       bool cancellable) const
{
    // A slab's margins are exactly what its layers' windows reach, so the
    // kernels' interior of the slab is its layers [zBegin, zEnd), cut where
    // the volume itself ends as the volume's interior is.
    const int nz = slab.layers;
    if (step_ == VolumeStep::Coherence) {
        coherence_.Run(slab.data, out, nx, ny, nz, progress, cancellable);
        return;
    }
    NullProgress none;
    ProgressScope scope(progress ? *progress : static_cast<ProgressReporter&>(none), "计算中...", 0,
                        std::max(nz - 2, 0), 1);
    if (progress && cancellable)
        scope.AllowCancel();
    std::size_t stepped = 0;
    const LayerReport report = [&](std::size_t done) {
        for (; stepped < done; ++stepped)
            scope.Step();
        StopIfCancelled(scope, cancellable);
    };
    if (step_ == VolumeStep::EdgeDetection)
        EdgeDetectVolume(slab.data, out, nx, ny, nz, progress ? report : LayerReport{});
    else
        FilterVolume(slab.data, out, nx, ny, nz, filterType_, filterWindow_, progress ? report : LayerReport{});
}

namespace {

// The step's results for the document's values into `result` (n values,
// the nodes not computed kNoValue), mapped onto the value range; rmin and
// rmax the range before mapping. Progress "计算中..." on `progress`, one
// step per node plane; with `cancellable` "取消" is offered and
// Result::Cancelled() returned when the user stops it. Fails with the codes
// and messages of RunVolumeStep; the document is never changed.
Result ComputeStep(const CVoxDoc& doc, VolumeStep step, ProgressReporter* progress, bool cancellable,
                   std::vector<float>& result, double& rmin, double& rmax)
{
    const MemoryStore values = DocStore(doc);
    const GridHeader& g = values.header();
    const std::size_t n = g.NodeCount();
    try {
        ResizeOnLargePages(result, n); // its fresh pages are zeroed on every core, not on this one
    } catch (const std::bad_alloc&) {
        return Result::Fail(-1, kStepNoMemory);
    }
    VolumeKernel kernel(step, doc.processing);
    if (!kernel.Allocate(g.nz)) {
        std::vector<float>().swap(result);
        return Result::Fail(-2, "内存不足！");
    }
    // The whole volume as one slab: the document's own array, not a copy.
    ZSlab slab;
    if (const Result r = values.ReadSlab(0, g.nz, kernel.Margin(), slab); !r) {
        std::vector<float>().swap(result);
        return Result::Fail(-1, r.message);
    }
    float* out = result.data();
    ParallelFor((n + 65535) / 65536, [&](std::size_t block, std::size_t) {
        std::fill(out + block * 65536, out + std::min(n, (block + 1) * 65536), kNotComputed);
    });
    try {
        kernel.Run(slab, g.nx, g.ny, out, progress, cancellable);
    } catch (const WorkCancelled&) {
        std::vector<float>().swap(result);
        return Result::Cancelled();
    }
    rmin = g.valueMin;
    rmax = g.valueMax;
    RescaleToDataRange(out, n, g.valueMin, g.valueMax, rmin, rmax);
    return Result::Ok();
}

// The classes, groups and (in isosurface mode) meshes of `values` on the
// document's grid and colour scale, built in a document of their own,
// `staged`, while the document itself stays as it is. The classification
// reports on `progress` only when it may be stopped, the grouping always.
// `built` is 1, or 0 for a display mode that draws neither surfaces nor
// voxels (classes only). Fails with -1 and the message to show (empty when
// the isosurface build showed its own), or is Result::Cancelled().
Result BuildBeside(const CVoxDoc& doc, std::vector<float>&& values, ProgressReporter* progress, bool cancellable,
                   CVoxDoc& staged, int& built)
{
    built = 0;
    staged.grid.SetHeader(doc.grid.Header());
    staged.grid.values = std::move(values);
    staged.colorScale = doc.colorScale;
    staged.display.displayMode = doc.display.displayMode;
    const auto failed = [](const Result& r) { return r.cancelled() ? r : Result::Fail(-1, r.message); };
    if (const Result r = ClassifyNodes(staged, cancellable ? progress : nullptr, cancellable); !r)
        return failed(r);
    if (doc.display.displayMode == 0) {
        if (const Result r = GroupClasses(staged, progress, cancellable); !r)
            return failed(r);
        IsoBuildOptions options;
        options.cancellable = cancellable;
        options.progress = progress;
        if (const int r = BuildIsosurfaces(staged, options); r < 0)
            return r == kWorkCancelled ? Result::Cancelled() : Result::Fail(-1, kIsoOutOfMemory);
    } else if (doc.display.displayMode == 1 || doc.display.displayMode == 2) {
        if (const Result r = GroupClassesIndexed(staged, progress, cancellable); !r)
            return failed(r);
    } else {
        return Result::Ok();
    }
    built = 1;
    return Result::Ok();
}

// The staged values, classes, groups and meshes become the document's; no
// slices; the layer states start afresh.
void Commit(CVoxDoc& doc, ViewState& view, CVoxDoc& staged, int built)
{
    doc.grid.values = std::move(staged.grid.values);
    doc.classes = std::move(staged.classes);
    doc.meshes = std::move(staged.meshes);
    doc.ResetSliceState();
    if (built == 1)
        ResetLayerStates(doc, view);
    doc.Touch();
}

// The undo copy can go back: one value for every node of the document's values.
bool UndoFits(const CVoxDoc& doc)
{
    const MemoryStore values = DocStore(doc);
    return doc.undo.available && values.data() && doc.undo.values.size() == values.NodeCount();
}

// The document's values become the undo copy of `step` (the previous copy
// goes now), with the range of the step's results before the rescale.
void KeepForUndo(CVoxDoc& doc, VolumeStep step, double rmin, double rmax)
{
    doc.undo.values = std::move(doc.grid.values);
    doc.undo.available = true;
    doc.undo.resultMin = rmin;
    doc.undo.resultMax = rmax;
    if (step == VolumeStep::Coherence)
        doc.undo.coherenceDone = true;
}

} // namespace

Result RunVolumeStep(CVoxDoc& doc, VolumeStep step, ProgressReporter* progress, bool* applied)
{
    if (applied)
        *applied = false;
    if (!doc.HasVolume() || !DocStore(doc).data())
        return Result::Ok();
    std::vector<float> result;
    double rmin = 0, rmax = 0;
    if (Result r = ComputeStep(doc, step, progress, false, result, rmin, rmax); !r)
        return r;
    KeepForUndo(doc, step, rmin, rmax);
    doc.grid.values = std::move(result);
    doc.Touch();
    if (applied)
        *applied = true;
    return Result::Ok();
}

int UndoVolumeStep(CVoxDoc& doc)
{
    doc.undo.coherenceDone = false;
    if (!UndoFits(doc))
        return 0;
    MemoryStore values = DocStore(doc);
    if (!values.WriteSlab(0, values.header().nz, doc.undo.values.data()))
        return 0;
    doc.undo.available = false;
    doc.Touch();
    return 1;
}

Result ProcessVolume(CVoxDoc& doc, ViewState& view, VolumeStep step, ProgressReporter* progress, bool cancellable,
                     bool& applied)
{
    applied = false;
    if (!doc.HasVolume() || !DocStore(doc).data())
        return Result::Ok();
    std::vector<float> result;
    double rmin = 0, rmax = 0;
    if (Result r = ComputeStep(doc, step, progress, cancellable, result, rmin, rmax); !r)
        return r;
    CVoxDoc staged;
    int built = 0;
    if (Result r = BuildBeside(doc, std::move(result), progress, cancellable, staged, built); !r)
        return r; // stopped, or out of memory: the document is as it was
    KeepForUndo(doc, step, rmin, rmax);
    Commit(doc, view, staged, built);
    applied = true;
    return Result::Ok();
}

Result UndoVolume(CVoxDoc& doc, ViewState& view, ProgressReporter* progress, bool cancellable, bool& applied)
{
    applied = false;
    if (!UndoFits(doc)) {
        doc.undo.coherenceDone = false;
        return Result::Ok();
    }
    CVoxDoc staged;
    int built = 0;
    if (Result r = BuildBeside(doc, std::move(doc.undo.values), progress, cancellable, staged, built); !r) {
        // The undo copy goes back where it was (out of memory, the
        // classification may have had to let it go: then there is none).
        doc.undo.values = std::move(staged.grid.values);
        doc.undo.available = doc.undo.values.size() == DocStore(doc).NodeCount();
        if (!doc.undo.available)
            doc.undo.coherenceDone = false;
        return r;
    }
    std::vector<float>().swap(doc.undo.values);
    doc.undo.available = false;
    doc.undo.coherenceDone = false;
    Commit(doc, view, staged, built);
    applied = true;
    return Result::Ok();
}

Result RebuildAfterProcessing(CVoxDoc& doc, ViewState& view, ProgressReporter* progress, bool* rebuilt)
{
    if (rebuilt)
        *rebuilt = false;
    if (Result r = ClassifyNodes(doc); !r) {
        view.shown = Shown::Nothing;
        return r;
    }
    doc.ResetSliceState();
    if (doc.display.displayMode == 0) {
        if (Result r = GroupClasses(doc, progress); !r) {
            view.shown = Shown::Nothing;
            return r;
        }
        IsoBuildOptions options;
        options.progress = progress;
        if (BuildIsosurfaces(doc, options) < 0)
            return Result::Fail(-1, kIsoOutOfMemory);
    } else if (doc.display.displayMode == 1 || doc.display.displayMode == 2) {
        if (Result r = GroupClassesIndexed(doc, progress); !r) {
            view.shown = Shown::Nothing;
            return r;
        }
    } else {
        return Result::Ok();
    }
    ResetLayerStates(doc, view);
    if (rebuilt)
        *rebuilt = true;
    return Result::Ok();
}

// ---------------------------------------------------------------- slices

std::vector<float> SliceImage(const CVoxDoc& doc, const VolumeSlice& slice)
{
    std::vector<float> image;
    const MemoryStore values = DocStore(doc);
    if (!values.data()) // no values to read: the fill only
        return std::vector<float>(std::size_t(slice.SweepCount()) * std::size_t(slice.SampleCount()),
                                  float(doc.grid.valueMin));
    SliceImage(values, slice, float(doc.grid.valueMin), image);
    return image;
}

Result SliceImage(const VolumeStore& store, const VolumeSlice& slice, float fill, std::vector<float>& image)
{
    const GridHeader& g = store.header();
    const int m = slice.SweepCount(), n = slice.SampleCount();
    image.assign(std::size_t(m) * std::size_t(n), fill);
    const std::size_t sx = std::size_t(g.nx), sxy = sx * std::size_t(g.ny);
    // Each sample's node, or -1 where the slice leaves the grid.
    std::vector<std::int64_t> nodes(image.size(), -1);
    std::int32_t zLo = g.nz, zHi = -1;
    for (int k = 0; k < m; ++k)
        for (int i = 0; i < n; ++i) {
            int x, y, z;
            if (slice.Node(k, i, x, y, z) && x >= 0 && y >= 0 && z >= 0 && x < g.nx && y < g.ny && z < g.nz) {
                nodes[std::size_t(k) * std::size_t(n) + std::size_t(i)] =
                    std::int64_t(std::size_t(x) + sx * std::size_t(y) + sxy * std::size_t(z));
                zLo = std::min(zLo, std::int32_t(z));
                zHi = std::max(zHi, std::int32_t(z));
            }
        }
    if (const float* v = store.data()) {
        for (std::size_t s = 0; s < nodes.size(); ++s)
            if (nodes[s] >= 0)
                image[s] = v[std::size_t(nodes[s])];
        return Result::Ok();
    }
    // Slab by slab over the layers the slice crosses, the samples in node
    // order so that each slab visits only its own.
    std::vector<std::size_t> order;
    order.reserve(nodes.size());
    for (std::size_t s = 0; s < nodes.size(); ++s)
        if (nodes[s] >= 0)
            order.push_back(s);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return nodes[a] < nodes[b]; });
    const std::size_t layer = sxy;
    const std::int32_t perSlab = LayersForNodes(store.header(), std::size_t(1) << 22);
    std::size_t next = 0;
    for (std::int32_t z = zLo; z <= zHi; z += perSlab) {
        ZSlab slab;
        if (Result r = store.ReadSlab(z, std::min(zHi + 1, z + perSlab), 0, slab); !r)
            return r;
        const std::size_t begin = layer * std::size_t(slab.first), end = begin + layer * std::size_t(slab.layers);
        for (; next < order.size() && std::size_t(nodes[order[next]]) < end; ++next) {
            const std::size_t node = std::size_t(nodes[order[next]]);
            if (node >= begin)
                image[order[next]] = slab.data[node - begin];
        }
    }
    return Result::Ok();
}

namespace {

// Runs f(r, c, I) over rows r0 .. m-1-r0 and columns c0 .. n-1-c0, where
// I(dr, dc) reads the image around (r, c) and the element is computed only
// when everything read is Usable.
template <class F>
void EachElement(const std::vector<float>& image, int m, int n, int r0, int c0, std::vector<float>& out, F&& f)
{
    for (int r = r0; r < m - r0; ++r)
        for (int c = c0; c < n - c0; ++c) {
            bool usable = true;
            auto I = [&](int dr, int dc) {
                const float v = image[std::size_t(r + dr) * std::size_t(n) + std::size_t(c + dc)];
                usable &= Usable(v);
                return double(v);
            };
            // A blank element stays blank, whether the operator reads it or not.
            const double result = f(I);
            usable &= Usable(image[std::size_t(r) * std::size_t(n) + std::size_t(c)]);
            if (usable)
                out[std::size_t(r) * std::size_t(n) + std::size_t(c)] = float(result);
        }
}

} // namespace

std::vector<float> EdgeDetectImage(const std::vector<float>& image, int m, int n, const ProcessingParams& p,
                                   double valueMin, double valueMax)
{
    std::vector<float> out(image.size(), float(kNoValue));
    if (p.edgeMethod == 1) {
        EachElement(image, m, n, 1, 1, out, [](auto& I) {
            double gr = 0, gc = 0;
            for (int d = -1; d <= 1; ++d) {
                const double w = d == 0 ? 2 : 1;
                gr += w * (I(1, d) - I(-1, d));
                gc += w * (I(d, 1) - I(d, -1));
            }
            return std::fabs(gr) + std::fabs(gc);
        });
    } else if (p.derivativeOrder == 0) {
        switch (p.direction) {
        case 0: EachElement(image, m, n, 1, 0, out, [](auto& I) { return I(1, 0) - I(-1, 0); }); break;
        case 1: EachElement(image, m, n, 0, 1, out, [](auto& I) { return I(0, 1) - I(0, -1); }); break;
        default:
            EachElement(image, m, n, 1, 1, out, [](auto& I) {
                return std::fabs(I(0, 1) - I(0, -1)) + std::fabs(I(1, 0) - I(-1, 0));
            });
            break;
        }
    } else {
        switch (p.direction) {
        case 0: EachElement(image, m, n, 1, 1, out, [](auto& I) { return I(-1, 0) + I(1, 0) - 2 * I(0, 0); }); break;
        case 1: EachElement(image, m, n, 1, 1, out, [](auto& I) { return I(0, -1) + I(0, 1) - 2 * I(0, 0); }); break;
        default:
            EachElement(image, m, n, 1, 1, out, [](auto& I) {
                return std::fabs(I(0, -1) + I(0, 1) - 2 * I(0, 0)) + std::fabs(I(-1, 0) + I(1, 0) - 2 * I(0, 0));
            });
            break;
        }
    }
    bool any = false;
    double lo = 0, hi = 0;
    for (float v : out)
        if (v < float(kNoValue)) {
            lo = any ? std::min(lo, double(v)) : v;
            hi = any ? std::max(hi, double(v)) : v;
            any = true;
        }
    if (!any || lo == hi)
        return out; // equal results are left as they are
    const double scale = (valueMax - valueMin) / (hi - lo);
    for (std::size_t e = 0; e < out.size(); ++e) {
        float& v = out[e];
        if (v < float(kNoValue))
            v = float(valueMin + (double(v) - lo) * scale);
        else if (Usable(image[e]))
            v = float(valueMin); // an element without a full window
        // a blank element keeps kNoValue
    }
    return out;
}

// Range, mean or distance from the mean, chosen by type as in FilterVolume, over 9 elements or a
// cross of 5. The results are not rescaled, and elements without one keep kNoValue.
std::vector<float> FilterImage(const std::vector<float>& image, int m, int n, int type, int window)
{
    std::vector<float> out(image.size(), float(kNoValue));
    const bool nine = window == 9;
    EachElement(image, m, n, 1, 1, out, [&](auto& I) {
        double sum = 0, lo = I(0, 0), hi = lo;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                if (!nine && dr != 0 && dc != 0)
                    continue;
                const double v = I(dr, dc);
                sum += v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        // For a centre of 10 and four neighbours of 5 in the cross, the sum is 30 and the mean 6;
        // type 2 then gives 5 and the default 4.
        const double mean = nine ? sum / 9 : sum * 0.2;
        switch (type) {
        case 2: return hi - lo;
        case 3: return mean;
        default: return std::fabs(I(0, 0) - mean);
        }
    });
    return out;
}

Result RunSliceStep(CVoxDoc& doc, VolumeSlice& slice, bool edgeDetection)
{
    const int m = slice.SweepCount(), n = slice.SampleCount();
    try {
        const std::vector<float> image = SliceImage(doc, slice);
        const ProcessingParams& p = doc.processing;
        std::vector<float> result =
            edgeDetection ? EdgeDetectImage(image, m, n, p, doc.grid.valueMin, doc.grid.valueMax)
                          : FilterImage(image, m, n, p.sliceFilterType, p.sliceFilterWindow);
        slice.processedImage.swap(result);
    } catch (const std::bad_alloc&) {
        std::vector<float>().swap(slice.processedImage);
        slice.processed = false;
        doc.slices.Touch();
        return Result::Fail(-1, kStepNoMemory);
    }
    slice.processed = true;
    doc.slices.Touch();
    return Result::Ok();
}

std::string StepFailureCaption(const Result& failure)
{
    return failure.code == -1 && failure.message == kStepNoMemory ? "失败！" : std::string();
}

} // namespace vox
