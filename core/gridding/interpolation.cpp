#include "core/base/kernels.h"

#include "core/gridding/interpolation.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>

#include "core/gridding/radialbasis.h"
#include "core/base/ui.h"


namespace vox {

namespace {

constexpr const char* kNoMemory = "分配内存失败！";
constexpr const char* kWriteError = "写入GRD文件出错！";
constexpr const char* kTooFewBinnedLines = "网格线数太少：近点插值每个方向至少需要3条网格线！";
constexpr const char* kTooFewLines = "网格线数太少：每个方向至少需要2条网格线！";

// The cell of a coordinate on a binned axis of n nodes spaced d from lo:
// trunc((c - lo)/d), or -1 when that lies outside 0 ... n-1. On an axis
// without extent (d = 0) only the bound itself is inside, in cell 0.
int CellIndex(double c, double lo, double d, int n)
{
    double t;
    if (d == 0)
        t = c == lo ? 0.0 : NAN;
    else
        t = (c - lo) / d;
    if (!(t > -1.0 && t < double(n)))
        return -1;
    return static_cast<int>(t); // truncation toward zero
}

// Writes the grid, with natural logarithms of the values and of the range
// when asked. Returns 1, or -1 after "写入GRD文件出错！".
int WriteWorkGrid(const GriddingJob& job, const std::string& path, int nx, int ny, int nz, std::vector<float>& grid,
                  GridHeader* written)
{
    GridHeader h;
    h.nx = nx;
    h.ny = ny;
    h.nz = nz;
    h.xMin = job.xMin;
    h.xMax = job.xMax;
    h.yMin = job.yMin;
    h.yMax = job.yMax;
    h.zMin = job.zMin;
    h.zMax = job.zMax;
    h.valueMin = job.logValue ? std::log(job.valueMin) : job.valueMin;
    h.valueMax = job.logValue ? std::log(job.valueMax) : job.valueMax;
    if (job.logValue)
        for (float& v : grid)
            v = std::log(v);
    // The range also covers every node written (a radial basis may swing
    // beyond the points' values), so that no node falls outside the classes.
    for (float v : grid) {
        if (!std::isfinite(v))
            continue;
        h.valueMin = std::min(h.valueMin, double(v));
        h.valueMax = std::max(h.valueMax, double(v));
    }
    if (WriteGridFile(path, h, grid.data()) != GridOk) {
        Ui::message(kWriteError);
        return -1;
    }
    if (written)
        *written = h;
    return 1;
}

// nx*ny*nz as a size when it and `extra` more fit an int (the progress
// range), else 0.
std::size_t NodeCount(long long nx, long long ny, long long nz, long long extra = 0)
{
    const long long n = nx * ny * nz;
    if (nx <= 0 || ny <= 0 || nz <= 0 || nx > INT_MAX || ny > INT_MAX || nz > INT_MAX)
        return 0;
    if (n / nx / ny != nz || n > INT_MAX - extra)
        return 0;
    return static_cast<std::size_t>(n);
}

// ---- global inverse-distance weighting, one run of eight nodes along x

using v8d = double __attribute__((vector_size(64)));

// Sums 1/r^2 and v/r^2 over all points for the eight nodes at X[0..7] of a
// row; s[p] holds (Z - zp)^2 + (Y - yp)^2 of the row, so that r^2 is
// s[p] + (X - xp)^2, the three terms added in that order. Each lane sums in
// point order.
VOX_KERNEL_CLONES
void IdwRun(std::size_t n, const double* s, const double* xp, const double* vp, const double* X, double* W, double* S)
{
    v8d xs;
    __builtin_memcpy(&xs, X, sizeof xs);
    v8d w = {}, sv = {};
    const v8d zeroDistance = v8d{} + 1e-11;
    for (std::size_t p = 0; p < n; ++p) {
        const v8d d = xs - xp[p];
        v8d r2 = s[p] + d * d;
        r2 = r2 == 0.0 ? zeroDistance : r2;
        const v8d inv = 1.0 / r2;
        w += inv;
        sv += vp[p] * inv;
    }
    __builtin_memcpy(W, &w, sizeof w);
    __builtin_memcpy(S, &sv, sizeof sv);
}

} // namespace


// ---- binned grid

BinnedGrid::BinnedGrid(int nx, int ny, int nz, double valueMin, double valueMax)
    : nx_(nx), ny_(ny), nz_(nz), valueMin_(valueMin),
      values_(std::size_t(nx) * std::size_t(ny) * std::size_t(nz), static_cast<float>(valueMax + 10)),
      filled_(values_.size(), 0)
{
}

float BinnedGrid::FillLinear(int i, int j, int k) const
{
    if (Filled(i, j, k))
        return Value(i, j, k);
    double sum = 0;
    int axes = 0;
    // Along one axis: the nearest filled node below the position and the
    // nearest at or above it, interpolated linearly at the position.
    auto along = [&](int pos, int n, auto node) {
        int lo = -1, hi = -1;
        for (int a = pos - 1; a >= 0; --a)
            if (node(a).first) { lo = a; break; }
        for (int a = pos; a < n; ++a)
            if (node(a).first) { hi = a; break; }
        if (lo < 0 || hi < 0)
            return;
        const double vl = node(lo).second, vh = node(hi).second;
        sum += vl + double(pos - lo) * (vh - vl) / double(hi - lo);
        ++axes;
    };
    along(i, nx_, [&](int a) { return std::pair<bool, float>(Filled(a, j, k), Value(a, j, k)); });
    along(j, ny_, [&](int a) { return std::pair<bool, float>(Filled(i, a, k), Value(i, a, k)); });
    along(k, nz_, [&](int a) { return std::pair<bool, float>(Filled(i, j, a), Value(i, j, a)); });
    return static_cast<float>(axes > 0 ? sum / axes : valueMin_);
}

float BinnedGrid::FillShell(int i, int j, int k) const
{
    if (Filled(i, j, k))
        return Value(i, j, k);
    const int half = nx_ / 2;
    if (half <= 1)
        return static_cast<float>(valueMin_);
    for (int d = 1; d < half; ++d) {
        double sumW = 0, sumV = 0;
        bool used = false;
        for (int c = -1; c <= 1; ++c) {
            const int kk = k + c * d;
            if (kk < 0 || kk >= nz_)
                continue;
            for (int b = -1; b <= 1; ++b) {
                const int jj = j + b * d;
                if (jj < 0 || jj >= ny_)
                    continue;
                for (int a = -1; a <= 1; ++a) {
                    const int ii = i + a * d;
                    if ((a == 0 && b == 0 && c == 0) || ii < 0 || ii >= nx_ || !Filled(ii, jj, kk))
                        continue;
                    const double r2 = double(a * a + b * b + c * c) * d * d;
                    sumW += 1.0 / r2;
                    sumV += Value(ii, jj, kk) / r2;
                    used = true;
                }
            }
        }
        if (used)
            return static_cast<float>(sumV / sumW);
    }
    return static_cast<float>(valueMin_);
}

// ---- global inverse-distance weighting

void FillGlobalIdw(int n, const float* x, const float* y, const float* z, const float* v, float* grid,
                   double xMin, double xMax, double yMin, double yMax, double zMin, double zMax,
                   int nx, int ny, int nz)
{
    const double dx = nx > 1 ? (xMax - xMin) / (nx - 1) : 0.0;
    const double dy = ny > 1 ? (yMax - yMin) / (ny - 1) : 0.0;
    const double dz = nz > 1 ? (zMax - zMin) / (nz - 1) : 0.0;
    const std::size_t nodes = std::size_t(nx) * std::size_t(ny) * std::size_t(nz);
    ProgressScope progress(Ui::progress(), "插值计算...", 0, static_cast<int>(std::min<std::size_t>(nodes, INT_MAX)), 100);
    StepCounter steps(100);
    if (nodes == 0)
        return;

    const std::size_t np = std::size_t(std::max(0, n));
    const std::size_t runs = (std::size_t(nx) + 7) / 8;
    const std::size_t rows = std::size_t(ny) * std::size_t(nz);
    std::vector<double> xp(np), vp(np), X(runs * 8);
    std::vector<std::vector<double>> scratch(ParallelWorkers(rows));
    for (std::size_t p = 0; p < np; ++p) {
        xp[p] = x[p];
        vp[p] = v[p];
    }
    for (std::size_t i = 0; i < X.size(); ++i)
        X[i] = xMin + double(std::min<std::size_t>(i, std::size_t(nx) - 1)) * dx;
    for (auto& s : scratch)
        s.resize(np + 16 * runs);

    ParallelFor(
        rows,
        [&](std::size_t row, std::size_t worker) {
            double* s = scratch[worker].data();
            double* W = s + np;
            double* S = W + 8 * runs;
            const int j = int(row % std::size_t(ny)), k = int(row / std::size_t(ny));
            const double Y = yMin + j * dy, Z = zMin + k * dz;
            for (std::size_t p = 0; p < np; ++p) {
                const double ez = Z - double(z[p]), ey = Y - double(y[p]);
                s[p] = ez * ez + ey * ey;
            }
            for (std::size_t r = 0; r < runs; ++r)
                IdwRun(np, s, xp.data(), vp.data(), X.data() + 8 * r, W + 8 * r, S + 8 * r);
            float* out = grid + row * std::size_t(nx);
            for (int i = 0; i < nx; ++i)
                out[i] = W[i] == 0 ? 0.0f : static_cast<float>(S[i] / W[i]);
        },
        [&](std::size_t doneRows) { steps.Advance(progress, doneRows * std::size_t(nx)); });
}

// ---- writers

int WriteGridBinned(const GriddingJob& job, int method, const std::string& path, GridHeader* written)
{
    if (method < 0 || method > 2)
        return -1;
    if (job.nx < 3 || job.ny < 3 || job.nz < 3) {
        Ui::message(kTooFewBinnedLines);
        return -1;
    }
    // The progress range is that of the dialog's line counts.
    const std::size_t dialogNodes = NodeCount(job.nx, job.ny, job.nz, 800);
    if (dialogNodes == 0) {
        Ui::message(kNoMemory);
        return -1;
    }
    // One line fewer per axis than the dialog's counts.
    const int nx = job.nx - 1, ny = job.ny - 1, nz = job.nz - 1;
    std::unique_ptr<BinnedGrid> grid;
    try {
        grid = std::make_unique<BinnedGrid>(nx, ny, nz, job.valueMin, job.valueMax);
    } catch (const std::bad_alloc&) {
        Ui::message(kNoMemory);
        return -1;
    }
    ProgressScope progress(Ui::progress(), "Writting...", 0, int(dialogNodes) + 800, 100);
    progress.Step();

    const double dx = (job.xMax - job.xMin) / (job.nx - 2);
    const double dy = (job.yMax - job.yMin) / (job.ny - 2);
    const double dz = (job.zMax - job.zMin) / (job.nz - 2);
    for (int p = 0; p < job.pointCount; ++p) {
        const int i = CellIndex(job.x[p], job.xMin, dx, nx);
        const int j = CellIndex(job.y[p], job.yMin, dy, ny);
        const int k = CellIndex(job.z[p], job.zMin, dz, nz);
        if (i >= 0 && j >= 0 && k >= 0)
            grid->Set(i, j, k, job.v[p]); // the last point of a cell wins
    }
    progress.Step();

    std::size_t counter = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i, ++counter) {
                if (counter % 100 == 0)
                    progress.Step();
                grid->Set(i, j, k, method == 0 ? grid->FillLinear(i, j, k) : grid->FillShell(i, j, k));
            }
    return WriteWorkGrid(job, path, nx, ny, nz, grid->values(), written);
}

int WriteGridDirect(const GriddingJob& job, int method, const std::string& path, GridHeader* written)
{
    if (method < 3 || method > 5)
        return -1;
    if (job.nx < 2 || job.ny < 2 || job.nz < 2) {
        Ui::message(kTooFewLines);
        return -1;
    }
    const std::size_t nodes = NodeCount(job.nx, job.ny, job.nz, 200);
    std::vector<float> grid;
    try {
        if (nodes == 0)
            throw std::bad_alloc();
        grid.resize(nodes);
    } catch (const std::bad_alloc&) {
        Ui::message(kNoMemory);
        return -1;
    }

    int result = 1;
    if (method == 3) {
        try {
            FillGlobalIdw(job.pointCount, job.x, job.y, job.z, job.v, grid.data(), job.xMin, job.xMax, job.yMin,
                          job.yMax, job.zMin, job.zMax, job.nx, job.ny, job.nz);
        } catch (const std::bad_alloc&) {
            Ui::message(kNoMemory);
            result = -1;
        }
    } else if (method == 4) {
        result = FillRadialBasis(job.pointCount, job.x, job.y, job.z, job.v, grid.data(), job.xMin, job.xMax,
                                 job.yMin, job.yMax, job.zMin, job.zMax, job.nx, job.ny, job.nz);
    } else {
        result = FillRadialBasisBlocked(job, grid.data());
    }
    if (result < 0)
        return -1; // the kernel has said why; a grid it did not finish is not written

    ProgressScope progress(Ui::progress(), "Writting...", 0, int(nodes), 100);
    StepCounter(100).Advance(progress, nodes);
    return WriteWorkGrid(job, path, job.nx, job.ny, job.nz, grid, written);
}

int WriteGrid(const GriddingJob& job, int method, const std::string& path, GridHeader* written)
{
    if (method >= 0 && method <= 2)
        return WriteGridBinned(job, method, path, written);
    if (method >= 3 && method < kGridMethodCount)
        return WriteGridDirect(job, method, path, written);
    return -1;
}

} // namespace vox
