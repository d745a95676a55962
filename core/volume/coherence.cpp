#include "core/volume/coherence.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/base/parallel.h"
#include "core/base/progress.h"
#include "core/store/volumestore.h"
#include "core/volume/coherence_batch.h"
#include "core/volume/nodestate.h"

namespace vox {

namespace {

// The centre has to be added first, because CrossCorrelation compares every other trace with trace
// 0. margin is the largest offset in x or y and keeps the window inside the volume. The largest
// pattern has 25 traces, which is also the size of the fixed arrays norm and column.
CoherenceShape MakeShape(int shape)
{
    CoherenceShape s;
    auto add = [&](int dx, int dy) { s.offsets[std::size_t(s.traces++)] = {dx, dy}; };
    if (shape == 4) {
        add(0, 0);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (dx != 0 || dy != 0)
                    add(dx, dy);
        s.margin = 2;
        return s;
    }
    add(0, 0);
    // Each ring adds four traces on the axes: shapes 0, 1 and 2 have 5, 9 and 13 traces. Shape 3
    // has one ring plus the four diagonals, 9 in all.
    const int rings = shape == 1 ? 2 : shape == 2 ? 3 : 1;
    for (int r = 1; r <= rings; ++r) {
        add(0, r);
        add(0, -r);
        add(r, 0);
        add(-r, 0);
    }
    if (shape == 3) {
        add(1, 1);
        add(1, -1);
        add(-1, 1);
        add(-1, -1);
    }
    s.margin = rings;
    return s;
}

// At each lag the normalised correlations of the other traces with trace 0 are multiplied
// together, one lag serving all of them. The best product over the lags is brought back to the
// scale of a single correlation by the (n-1)th root: four factors of 0.9 give 0.6561, whose fourth
// root is 0.9.
double CrossCorrelation(const double* x, int traces, int samples)
{
    const int n = traces, S = samples;
    if (n < 2)
        return 0;
    double e0 = 0;
    for (int t = 0; t < S; ++t)
        e0 += x[t] * x[t];
    // Normalisation of each trace against trace 0 (0: a trace without energy).
    double norm[25];
    for (int k = 1; k < n; ++k) {
        const double* xk = x + std::size_t(k) * S;
        double ek = 0;
        for (int t = 0; t < S; ++t)
            ek += xk[t] * xk[t];
        // The zero avoids a division by zero and makes the product zero at every lag, so one trace
        // without energy brings the result to 0.
        norm[k] = (e0 == 0 || ek == 0) ? 0.0 : 1.0 / std::sqrt(e0 * ek);
    }
    // The root is monotonic: the largest product gives the largest root.
    double best = 0;
    for (int lag = -(S - 1); lag <= S - 1; ++lag) {
        // Only overlapping samples count. With S = 5, lag 2 pairs t = 2..4 with samples 0..2 of
        // the other trace, and lag -2 pairs t = 0..2 with samples 2..4.
        const int t0 = std::max(0, lag), t1 = std::min(S - 1, S - 1 + lag);
        double product = 1;
        for (int k = 1; k < n; ++k) {
            const double* xk = x + std::size_t(k) * S;
            double c = 0;
            for (int t = t0; t <= t1; ++t)
                c += x[t] * xk[t - lag];
            product *= c * norm[k];
        }
        // best starts at 0, so negative products are dropped and the root below never sees one.
        best = std::max(best, product);
    }
    return best > 0 ? std::pow(best, 1.0 / (n - 1)) : 0.0;
}

double Similarity(const double* x, int traces, int samples)
{
    double stacked = 0, energy = 0;
    for (int k = 0; k < traces; ++k) {
        const double* xk = x + std::size_t(k) * samples;
        double sum = 0;
        for (int t = 0; t < samples; ++t) {
            sum += xk[t];
            energy += xk[t] * xk[t];
        }
        stacked += sum * sum;
    }
    return energy > 0 ? stacked / (samples * energy) : 0.0;
}

// The window's covariance: the S x S matrix sum_k x_k x_k^T and the N x N
// matrix of the traces' products have the same non-zero eigenvalues, so the
// smaller one, min(N, S) square, is written to a (both triangles).
void WindowMatrix(const double* x, int traces, int samples, double* a)
{
    // For 9 traces of 21 samples the matrix is 9 x 9; for 25 traces of 7 samples the branch below
    // gives 7 x 7. The side is therefore at most 25, however wide the window.
    if (traces <= samples) {
        const int n = traces;
        for (int p = 0; p < n; ++p)
            for (int q = 0; q <= p; ++q) {
                const double* xp = x + std::size_t(p) * samples;
                const double* xq = x + std::size_t(q) * samples;
                double s = 0;
                for (int t = 0; t < samples; ++t)
                    s += xp[t] * xq[t];
                a[p * n + q] = a[q * n + p] = s;
            }
        return;
    }
    const int n = samples;
    for (int p = 0; p < n; ++p)
        for (int q = 0; q <= p; ++q) {
            double s = 0;
            for (int k = 0; k < traces; ++k)
                s += x[std::size_t(k) * samples + p] * x[std::size_t(k) * samples + q];
            a[p * n + q] = a[q * n + p] = s;
        }
}

double Eigenstructure(const double* x, int traces, int samples, double* a)
{
    WindowMatrix(x, traces, samples, a);
    return LargestEigenvalueShare(a, std::min(traces, samples));
}

} // namespace

// The table is built on the first call, which C++ makes safe between threads, and lives until the
// program ends, so the reference may be kept. An unknown shape falls back to shape 0.
const CoherenceShape& CoherenceWindow(int shape)
{
    static const std::array<CoherenceShape, 5> shapes{MakeShape(0), MakeShape(1), MakeShape(2), MakeShape(3),
                                                      MakeShape(4)};
    return shapes[std::size_t(shape >= 0 && shape < 5 ? shape : 0)];
}

// Destroys a: rotations drive the off-diagonal elements towards zero until the diagonal holds the
// eigenvalues. Needs a symmetric matrix with both triangles filled, as WindowMatrix writes it.
double LargestEigenvalueShare(double* a, int n)
{
    double trace = 0;
    for (int p = 0; p < n; ++p)
        trace += a[p * n + p];
    // Written as a negation so that a NaN trace returns 0 as well as a window of zeros.
    if (!(trace > 0))
        return 0;
    // Cyclic Jacobi: sweep over every off-diagonal element until their sum of
    // squares is negligible against the trace (the eigenvalues are then
    // exact to far below float precision, whatever the data's scale).
    // By Weyl's inequality the largest diagonal element lies within the
    // off-diagonal norm of the largest eigenvalue: 1e-10 of the trace is far
    // below float precision. Elements below 1e-13 of the trace are left alone.
    const double tolerance = 1e-10 * trace, skip = 1e-13 * trace;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q)
                off += a[p * n + q] * a[p * n + q];
        if (off <= tolerance * tolerance)
            break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const double apq = a[p * n + q];
                if (std::fabs(apq) <= skip)
                    continue;
                const double theta = (a[q * n + q] - a[p * n + p]) / (2 * apq);
                // The smaller root for the tangent, so no turn exceeds 45 degrees. For the matrix
                // 2, 1, 1, 2 theta is 0 and t is 1; the diagonal becomes 1 and 3, and the share
                // returned is 0.75.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c, tau = s / (1 + c);
                a[p * n + p] -= t * apq;
                a[q * n + q] += t * apq;
                // Zero is stored outright to leave no rounding residue. Later rotations can fill
                // the element again, which is why several sweeps may be needed.
                a[p * n + q] = a[q * n + p] = 0;
                for (int r = 0; r < n; ++r) {
                    if (r == p || r == q)
                        continue;
                    const double arp = a[r * n + p], arq = a[r * n + q];
                    // Both new values come from the old pair, so they are computed before either
                    // is stored.
                    const double np = arp - s * (arq + tau * arp), nq = arq + s * (arp - tau * arq);
                    a[r * n + p] = a[p * n + r] = np;
                    a[r * n + q] = a[q * n + r] = nq;
                }
            }
    }
    double largest = a[0], sum = 0;
    for (int p = 0; p < n; ++p) {
        largest = std::max(largest, a[p * n + p]);
        sum += a[p * n + p];
    }
    return sum > 0 ? largest / sum : 0.0;
}

// Any algorithm other than 1 or 2 means cross-correlation. matrix is used, and overwritten, only
// by case 2.
double CoherenceRun::Evaluate(int algorithm, const double* x, int traces, int samples, double* matrix)
{
    switch (algorithm) {
    case 1: return Similarity(x, traces, samples);
    case 2: return Eigenstructure(x, traces, samples, matrix);
    default: return CrossCorrelation(x, traces, samples);
    }
}

// The clamp keeps 2 * width + 1 within an int and gives the window at least 3 samples.
CoherenceRun::CoherenceRun(int algorithm, int shape, int width)
    : algorithm_(algorithm), width_(std::clamp(width, 1, 1 << 24)), shape_(CoherenceWindow(shape))
{
}

bool CoherenceRun::Allocate(std::size_t layers)
{
    const std::size_t S = std::size_t(2 * width_ + 1), N = std::size_t(shape_.traces);
    const std::size_t m = std::min(S, N);
    if (layers == 0) { // no node to compute, nothing to hold
        std::vector<Scratch>().swap(scratch_);
        return true;
    }
    try {
        scratch_.assign(ParallelWorkers(std::max<std::size_t>(layers, 1)), Scratch{});
        for (Scratch& s : scratch_) {
            s.window.resize(S * N);
            s.matrix.resize(m * m);
            if (algorithm_ == 2)
                s.batch.resize(m * m * kEigenLanes * kTileLayers);
        }
    } catch (const std::bad_alloc&) {
        std::vector<Scratch>().swap(scratch_);
        return false;
    }
    return true;
}

Result CoherenceRun::Run(const VolumeStore& values, std::int32_t zBegin, std::int32_t zEnd, float* out,
                         ProgressReporter* progress, bool cancellable) const
{
    const GridHeader& h = values.header();
    const int w = width_, margin = shape_.margin;
    const int zFirst = std::max<int>(zBegin, w), zLast = std::min<int>(zEnd, h.nz - w);
    const int layers = std::max(zLast - zFirst, 0);
    const bool report = progress != nullptr;
    NullProgress none;
    // Ends the indicator on every path, a stop by the user included.
    ProgressScope scope(report ? *progress : none, "计算中...", 0, layers + 1, 1);
    if (report && cancellable)
        scope.AllowCancel();
    if (layers == 0 || h.nx - 2 * margin <= 0 || h.ny - 2 * margin <= 0 || scratch_.empty())
        return Result::Ok();
    std::size_t stepped = 0, before = 0; // layers stepped; layers of the slabs before this one
    const std::function<void(std::size_t)> reportLayers = [&](std::size_t done) {
        if (!report)
            return;
        for (; stepped < before + done; ++stepped)
            scope.Step();
        StopIfCancelled(scope, cancellable);
    };
    if (const float* in = values.data()) {
        RunLayers(in, 0, out, zBegin, h.nx, h.ny, zFirst, zLast, reportLayers);
        return Result::Ok();
    }
    // A slab holds a tile of layers for every thread.
    const int slabLayers = kTileLayers * int(scratch_.size());
    for (int z0 = zFirst; z0 < zLast; z0 += slabLayers) {
        const int z1 = std::min(zLast, z0 + slabLayers);
        ZSlab slab;
        if (Result r = values.ReadSlab(z0, z1, w, slab); !r)
            return r;
        RunLayers(slab.data, slab.first, out, zBegin, h.nx, h.ny, z0, z1, reportLayers);
        before += std::size_t(z1 - z0);
    }
    return Result::Ok();
}

void CoherenceRun::Run(const float* in, float* out, int nx, int ny, int nz, ProgressReporter* progress,
                       bool cancellable) const
{
    GridHeader h;
    h.nx = nx, h.ny = ny, h.nz = std::max(nz, 0);
    (void)Run(MemoryStore(h, in), 0, h.nz, out, progress, cancellable); // an array in memory is always read
}

void CoherenceRun::RunLayers(const float* in, std::int32_t inFirst, float* out, std::int32_t outFirst, int nx, int ny,
                             int zFirst, int zLast, const std::function<void(std::size_t)>& report) const
{
    const int w = width_, S = 2 * w + 1, N = shape_.traces, margin = shape_.margin;
    const std::size_t sx = std::size_t(nx), sxy = std::size_t(nx) * std::size_t(ny);
    // Offset of each trace's column from the node's.
    std::array<std::ptrdiff_t, 25> column{};
    for (int k = 0; k < N; ++k)
        column[std::size_t(k)] = std::ptrdiff_t(shape_.offsets[std::size_t(k)][0]) +
                                 std::ptrdiff_t(shape_.offsets[std::size_t(k)][1]) * std::ptrdiff_t(nx);
    // Eigenstructure runs kEigenLanes windows at once: the windows of one z layer
    // are taken in groups in storage order, so a node's batch does not
    // depend on the threads.
    const bool batched = algorithm_ == 2;
    const int m = std::min(N, S);
    // The layers go in tiles, one tile per job, and a tile's layers are
    // walked together row by row: the rows a row's windows read (2 * margin
    // + 1 rows of the tile's planes and of the w planes above and below) stay
    // in the cache while the next row needs most of them again, however large
    // a plane is. Each layer keeps its own batch, so its windows are still
    // grouped in storage order and the results do not depend on the tiles:
    // they are the tallest (kTileLayers down to two layers) whose number
    // keeps every thread busy to the last round.
    const int layers = zLast - zFirst;
    const int workers = int(ParallelWorkers(std::size_t(layers), scratch_.size()));
    auto busy = [&](int t) { // the share of the threads' rounds that hold a tile
        const int count = (layers + t - 1) / t, rounds = (count + workers - 1) / workers;
        return double(count) / double(rounds * workers);
    };
    int tileLayers = kTileLayers;
    for (int t = kTileLayers; t >= 2; --t) {
        if (busy(t) > busy(tileLayers))
            tileLayers = t;
        if (busy(t) >= 0.95)
            break;
    }
    const int tiles = (layers + tileLayers - 1) / tileLayers;
    ParallelFor(
        std::size_t(tiles),
        [&](std::size_t item, std::size_t worker) {
            Scratch& s = scratch_[std::min(worker, scratch_.size() - 1)];
            double* x = s.window.data();
            const int zTop = zFirst + int(item) * tileLayers;
            const int zEnd = std::min(zTop + tileLayers, zLast) - 1;
            const std::size_t batchSize = std::size_t(m) * std::size_t(m) * kEigenLanes;
            float* pending[kTileLayers][kEigenLanes]; // where each batched window's result goes
            int lanes[kTileLayers] = {};
            auto flush = [&](int layer) {
                int& used = lanes[layer];
                if (used == 0)
                    return;
                double* batch = s.batch.data() + batchSize * std::size_t(layer);
                for (int l = used; l < kEigenLanes; ++l) // unused lanes repeat the first matrix
                    for (int e = 0; e < m * m; ++e)
                        batch[std::size_t(e) * kEigenLanes + std::size_t(l)] = batch[std::size_t(e) * kEigenLanes];
                double result[kEigenLanes];
                LargestEigenvalueShares(batch, m, result);
                for (int l = 0; l < used; ++l)
                    *pending[layer][l] = float(result[l]);
                used = 0;
            };
            for (int y = margin; y < ny - margin; ++y)
                for (int z = zTop; z <= zEnd; ++z) {
                    const int layer = z - zTop;
                    const std::size_t rowStart = sx * std::size_t(y);
                    const float* inRow = in + rowStart + sxy * std::size_t(z - inFirst);
                    float* outRow = out + rowStart + sxy * std::size_t(z - outFirst);
                    for (int xi = margin; xi < nx - margin; ++xi) {
                        bool usable = true;
                        for (int k = 0; k < N && usable; ++k) {
                            // Sample t is the value at z + w - t.
                            const float* top = inRow + std::ptrdiff_t(xi) + column[std::size_t(k)] +
                                               std::ptrdiff_t(w) * std::ptrdiff_t(sxy);
                            double* xk = x + std::size_t(k) * std::size_t(S);
                            for (int t = 0; t < S; ++t) {
                                const float v = top[-std::ptrdiff_t(t) * std::ptrdiff_t(sxy)];
                                if (!Usable(v)) {
                                    usable = false;
                                    break;
                                }
                                xk[t] = v;
                            }
                        }
                        if (!usable)
                            continue;
                        if (!batched) {
                            outRow[xi] = float(Evaluate(algorithm_, x, N, S, s.matrix.data()));
                            continue;
                        }
                        WindowMatrix(x, N, S, s.matrix.data());
                        double* batch = s.batch.data() + batchSize * std::size_t(layer);
                        for (int e = 0; e < m * m; ++e)
                            batch[std::size_t(e) * kEigenLanes + std::size_t(lanes[layer])] = s.matrix[std::size_t(e)];
                        pending[layer][lanes[layer]++] = outRow + xi;
                        if (lanes[layer] == kEigenLanes)
                            flush(layer);
                    }
                }
            for (int layer = 0; layer <= zEnd - zTop; ++layer)
                flush(layer);
        },
        [&](std::size_t done) {
            if (report)
                report(std::min(std::size_t(layers), done * std::size_t(tileLayers)));
        },
        scratch_.size());
}

} // namespace vox
