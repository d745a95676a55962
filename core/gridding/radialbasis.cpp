#include "core/base/kernels.h"

#include "core/gridding/radialbasis.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <numeric>
#include <unistd.h>

#include "core/base/largepages.h"
#include "core/base/parallel.h"
#include "core/gridding/griddingjob.h"
#include "core/base/ui.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vox {

namespace {

constexpr const char* kOutOfMemory = "内存不足，程序无法继续运行！";
constexpr double kShape = 2.5e-7; // added to every squared distance

using v8l = long long __attribute__((vector_size(64)));
using v8d = double __attribute__((vector_size(64)));

// ---- elimination kernels

// row[c] -= pivot[c] * f for every c (row and pivot are different rows).
VOX_KERNEL_CLONES
void EliminateRow(double* __restrict row, const double* __restrict pivot, double f, int n)
{
    int c = 0;
    for (; c + 8 <= n; c += 8) {
        v8d r, q;
        std::memcpy(&r, row + c, sizeof r);
        std::memcpy(&q, pivot + c, sizeof q);
        r -= q * f;
        std::memcpy(row + c, &r, sizeof r);
    }
    for (; c < n; ++c)
        row[c] -= pivot[c] * f;
}

// x[r] -= sum over q < count of l[q][r] * u[q], the terms in the order of q,
// for r in [from, to), eight rows at a time in registers.
VOX_KERNEL_CLONES
void UpdateColumn(double* __restrict x, const double* const* __restrict l, const double* __restrict u, int count,
                  std::size_t from, std::size_t to)
{
    std::size_t r = from;
    for (; r + 8 <= to; r += 8) {
        v8d acc;
        std::memcpy(&acc, x + r, sizeof acc);
        for (int q = 0; q < count; ++q) {
            v8d m;
            std::memcpy(&m, l[q] + r, sizeof m);
            acc -= m * u[q];
        }
        std::memcpy(x + r, &acc, sizeof acc);
    }
    for (; r < to; ++r) {
        double a = x[r];
        for (int q = 0; q < count; ++q)
            a -= l[q][r] * u[q];
        x[r] = a;
    }
}

// x[i] /= d for every i.
VOX_KERNEL_CLONES
void DivideColumn(double* __restrict x, double d, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        x[i] /= d;
}

// ---- radial basis evaluation: eight positions of a row at once

// acc[l] += w[p] * sqrt(s[p] + (X[l] - xp[p])^2 + 2.5e-7) over the points in
// order, the squared distance taken as s + dx^2 with s = dz^2 + dy^2.
#define VOX_RBF_RUN(NAME, ATTR, SQRT)                                                                       \
    ATTR void NAME(std::size_t n, const double* s, const double* xp, const double* wp, const double* X,    \
                   double* out)                                                                             \
    {                                                                                                       \
        v8d xs;                                                                                             \
        std::memcpy(&xs, X, sizeof xs);                                                                     \
        v8d acc = {};                                                                                       \
        for (std::size_t p = 0; p < n; ++p) {                                                               \
            const v8d d = xs - xp[p];                                                                       \
            v8d q = s[p] + d * d + kShape;                                                                  \
            SQRT(q);                                                                                        \
            acc += wp[p] * q;                                                                               \
        }                                                                                                   \
        std::memcpy(out, &acc, sizeof acc);                                                                 \
    }

#if defined(__x86_64__)
// Square roots of the eight lanes in place (correctly rounded on every path).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized" // the intrinsic's own undefined source operand
[[gnu::target("avx512f")]] inline void Sqrt512(v8d& a)
{
    __m512d m;
    std::memcpy(&m, &a, sizeof m);
    m = _mm512_sqrt_pd(m);
    std::memcpy(&a, &m, sizeof m);
}
#pragma GCC diagnostic pop
[[gnu::target("avx2")]] inline void Sqrt256(v8d& a)
{
    __m256d h[2];
    std::memcpy(h, &a, sizeof h);
    h[0] = _mm256_sqrt_pd(h[0]);
    h[1] = _mm256_sqrt_pd(h[1]);
    std::memcpy(&a, h, sizeof h);
}
inline void Sqrt128(v8d& a)
{
    __m128d h[4];
    std::memcpy(h, &a, sizeof h);
    for (auto& x : h)
        x = _mm_sqrt_pd(x);
    std::memcpy(&a, h, sizeof h);
}

VOX_RBF_RUN(RbfRunAvx512, [[gnu::target("avx512f")]], Sqrt512)
VOX_RBF_RUN(RbfRunAvx2, [[gnu::target("avx2")]], Sqrt256)
VOX_RBF_RUN(RbfRunSse2, , Sqrt128)
#undef VOX_RBF_RUN

#else
inline void SqrtLanes(v8d& a)
{
    for (int l = 0; l < 8; ++l)
        a[l] = std::sqrt(a[l]);
}
VOX_RBF_RUN(RbfRunPlain, , SqrtLanes)
#undef VOX_RBF_RUN
#endif

using RbfRun = void (*)(std::size_t, const double*, const double*, const double*, const double*, double*);

RbfRun SelectRbfRun()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return RbfRunAvx512;
    if (__builtin_cpu_supports("avx2"))
        return RbfRunAvx2;
    return RbfRunSse2;
#else
    return RbfRunPlain;
#endif
}

double Phi(double r2) { return std::sqrt(r2 + kShape); }

double SquaredDistance(double x1, double y1, double z1, double x2, double y2, double z2)
{
    const double ez = z1 - z2, ey = y1 - y2, ex = x1 - x2;
    return ez * ez + ey * ey + ex * ex;
}

} // namespace

// ---- LU factorisation with partial pivoting

namespace {

constexpr int kPanel = 32; // columns factorised together: the matrix is worked in blocks of this many columns

// row[c] -= sum over p of f[p] * u[p][c] for c in [0, len), the terms taken
// in the order of p with the element kept in a register.
VOX_KERNEL_CLONES
void UpdateSegment(double* __restrict row, const double* const* __restrict u, const double* __restrict f, int count,
                   int len)
{
    int c = 0;
    for (; c + 8 <= len; c += 8) {
        v8d r;
        std::memcpy(&r, row + c, sizeof r);
        for (int p = 0; p < count; ++p) {
            v8d q;
            std::memcpy(&q, u[p] + c, sizeof q);
            r -= q * f[p];
        }
        std::memcpy(row + c, &r, sizeof r);
    }
    for (; c < len; ++c) {
        double r = row[c];
        for (int p = 0; p < count; ++p)
            r -= u[p][c] * f[p];
        row[c] = r;
    }
}

// UpdateSegment on four rows at once, each with its own multipliers: every
// U element loaded once serves the four (the same operations per element).
VOX_KERNEL_CLONES
void UpdateSegments4(double* const* __restrict rows, const double* const* __restrict u,
                     const double* const* __restrict f, int count, int len)
{
    int c = 0;
    for (; c + 8 <= len; c += 8) {
        v8d r0, r1, r2, r3;
        std::memcpy(&r0, rows[0] + c, sizeof r0);
        std::memcpy(&r1, rows[1] + c, sizeof r1);
        std::memcpy(&r2, rows[2] + c, sizeof r2);
        std::memcpy(&r3, rows[3] + c, sizeof r3);
        for (int p = 0; p < count; ++p) {
            v8d q;
            std::memcpy(&q, u[p] + c, sizeof q);
            r0 -= q * f[0][p];
            r1 -= q * f[1][p];
            r2 -= q * f[2][p];
            r3 -= q * f[3][p];
        }
        std::memcpy(rows[0] + c, &r0, sizeof r0);
        std::memcpy(rows[1] + c, &r1, sizeof r1);
        std::memcpy(rows[2] + c, &r2, sizeof r2);
        std::memcpy(rows[3] + c, &r3, sizeof r3);
    }
    for (int k = 0; k < 4; ++k)
        for (int cc = c; cc < len; ++cc) {
            double r = rows[k][cc];
            for (int p = 0; p < count; ++p)
                r -= u[p][cc] * f[k][p];
            rows[k][cc] = r;
        }
}

// UpdateSegments4 over a whole block of kPanel columns: the four rows' 32
// elements stay in registers for all count terms (the same operations per
// element).
VOX_KERNEL_CLONES
void UpdateBlock4(double* const* __restrict rows, const double* const* __restrict u, const double* __restrict const* f,
                  int count)
{
    constexpr int kVectors = kPanel / 8;
    v8d r[4][kVectors];
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < kVectors; ++j)
            std::memcpy(&r[k][j], rows[k] + 8 * j, sizeof(v8d));
    for (int p = 0; p < count; ++p) {
        v8d q[kVectors];
        for (int j = 0; j < kVectors; ++j)
            std::memcpy(&q[j], u[p] + 8 * j, sizeof(v8d));
        for (int k = 0; k < 4; ++k) {
            const double m = f[k][p];
            for (int j = 0; j < kVectors; ++j)
                r[k][j] -= q[j] * m;
        }
    }
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < kVectors; ++j)
            std::memcpy(rows[k] + 8 * j, &r[k][j], sizeof(v8d));
}

} // namespace

int SolveLinearSystem(double* a, int n, double* b, bool quiet, int threads)
{
    if (n <= 0)
        return 1;
    // Left-looking by blocks of kPanel columns, one job per block: block J
    // brings its columns up to date with every panel k < J in turn (the
    // panel's row interchanges, the rows of U, then minus L times U on the
    // rows below), each as soon as panel k is factorised, then factorises
    // its own panel with partial pivoting. A job writes its own columns
    // alone and keeps them in its core's cache for all its updates; the only
    // waiting is for panels. One more job carries b through every panel (the
    // forward substitution). Jobs are handed out in order and wait for lower
    // ones only, so any number of threads finishes, and every element gets
    // the same operations in the same order as on one thread.
    //
    // A panel's interchanges are applied to the blocks right of it and to b,
    // never to the multipliers of earlier panels: each panel's L stays in the
    // row order of its own factorisation, which the later jobs read.
    const int blocks = (n + kPanel - 1) / kPanel;
    const std::size_t jobs = std::size_t(blocks) + 1;
    NullProgress silent;
    ProgressScope progress(quiet ? static_cast<ProgressReporter&>(silent) : Ui::progress(), "插值计算...", 0,
                           blocks + 2, 1);
    const std::size_t N = std::size_t(n);
    auto row = [&](int r) { return a + std::size_t(r) * N; };
    const std::size_t maxWorkers = threads > 0 ? std::size_t(threads) : 0;
    std::vector<int> pivot(N);
    std::vector<std::vector<double>> panels(ParallelWorkers(jobs, maxWorkers));
    for (auto& p : panels)
        p.resize(N * std::size_t(std::min(n, kPanel)));
    // Panels factorised so far, -1 once a pivot was found too small.
    std::atomic<int> factorised{0};
    auto waitForPanel = [&](int k) { // false for a singular matrix
        for (int seen; (seen = factorised.load(std::memory_order_acquire)) <= k;) {
            if (seen < 0)
                return false;
            factorised.wait(seen, std::memory_order_acquire);
        }
        return true;
    };
    auto update = [&](int k, int J) {
        const int k0 = k * kPanel, k1 = std::min(n, k0 + kPanel), width = k1 - k0;
        const int c0 = J * kPanel, c1 = std::min(n, c0 + kPanel), len = c1 - c0;
        for (int p = k0; p < k1; ++p)
            if (pivot[std::size_t(p)] != p)
                std::swap_ranges(row(p) + c0, row(p) + c1, row(pivot[std::size_t(p)]) + c0);
        for (int p = k0; p < k1; ++p)
            for (int r = p + 1; r < k1; ++r)
                EliminateRow(row(r) + c0, row(p) + c0, row(r)[p], len);
        const double* u[kPanel];
        for (int p = 0; p < width; ++p)
            u[p] = row(k0 + p) + c0;
        int r = k1;
        for (; r + 4 <= n; r += 4) {
            double* rs[4] = {row(r) + c0, row(r + 1) + c0, row(r + 2) + c0, row(r + 3) + c0};
            const double* fs[4] = {row(r) + k0, row(r + 1) + k0, row(r + 2) + k0, row(r + 3) + k0};
            if (len == kPanel)
                UpdateBlock4(rs, u, fs, width);
            else
                UpdateSegments4(rs, u, fs, width, len);
        }
        for (; r < n; ++r)
            UpdateSegment(row(r) + c0, u, row(r) + k0, width, len);
    };
    // Panel J: columns c0 .. c1 - 1 of rows c0 .. n - 1, factorised column by
    // column (left-looking) in a copy that holds each column's rows
    // contiguously. Column c takes the interchanges of the columns before it,
    // then their updates, each element's in the order of the columns (as the
    // row-wise walk gives them), eight rows at a time in registers; then its
    // pivot. False for a singular matrix.
    auto factorise = [&](int J, double* panel) {
        const int c0 = J * kPanel, c1 = std::min(n, c0 + kPanel), width = c1 - c0;
        const std::size_t rows = std::size_t(n - c0);
        auto column = [&](int q) { return panel + std::size_t(q) * rows; };
        for (std::size_t r = 0; r < rows; ++r) {
            const double* src = row(c0 + int(r)) + c0;
            for (int q = 0; q < width; ++q)
                column(q)[r] = src[q];
        }
        for (int c = 0; c < width; ++c) {
            double* x = column(c);
            for (int q = 0; q < c; ++q)
                if (const int ip = pivot[std::size_t(c0 + q)] - c0; ip != q)
                    std::swap(x[q], x[ip]);
            for (int r = 1; r < c; ++r) // the rows of U
                for (int q = 0; q < r; ++q)
                    x[r] -= column(q)[r] * x[q];
            const double* l[kPanel];
            double u[kPanel];
            for (int q = 0; q < c; ++q) {
                l[q] = column(q);
                u[q] = x[q];
            }
            UpdateColumn(x, l, u, c, std::size_t(c), rows);
            std::size_t ip = std::size_t(c);
            double big = std::fabs(x[ip]);
            for (std::size_t r = std::size_t(c) + 1; r < rows; ++r)
                if (std::fabs(x[r]) > big) {
                    big = std::fabs(x[r]);
                    ip = r;
                }
            if (big + 1.0 == 1.0)
                return false;
            pivot[std::size_t(c0 + c)] = c0 + int(ip);
            if (ip != std::size_t(c))
                for (int q = 0; q <= c; ++q)
                    std::swap(column(q)[c], column(q)[ip]);
            DivideColumn(x + c + 1, x[c], rows - std::size_t(c) - 1);
        }
        for (std::size_t r = 0; r < rows; ++r) {
            double* dst = row(c0 + int(r)) + c0;
            for (int q = 0; q < width; ++q)
                dst[q] = column(q)[r];
        }
        return true;
    };
    // b through panel k: its interchanges, then the unit lower triangular
    // solve, each term in the order of its column.
    auto forward = [&](int k) {
        const int k0 = k * kPanel, k1 = std::min(n, k0 + kPanel);
        for (int p = k0; p < k1; ++p)
            std::swap(b[p], b[pivot[std::size_t(p)]]);
        for (int r = k0 + 1; r < n; ++r) {
            const double* lr = row(r);
            double s = b[r];
            for (int c = k0; c < std::min(k1, r); ++c)
                s -= lr[c] * b[c];
            b[r] = s;
        }
    };
    std::size_t stepped = 0;
    ParallelFor(
        jobs,
        [&](std::size_t item, std::size_t worker) {
            const int J = int(item);
            for (int k = 0; k < J; ++k) {
                if (!waitForPanel(k))
                    return;
                if (J < blocks)
                    update(k, J);
                else
                    forward(k);
            }
            if (J == blocks)
                return;
            const bool regular = factorise(J, panels[std::min(worker, panels.size() - 1)].data());
            factorised.store(regular ? J + 1 : -1, std::memory_order_release);
            factorised.notify_all();
        },
        [&](std::size_t done) {
            for (; stepped < done; ++stepped)
                progress.Step();
        },
        maxWorkers);
    if (factorised.load() < 0)
        return -1;
    // Back substitution (U).
    for (int r = n - 1; r >= 0; --r) {
        const double* ur = row(r);
        double s = b[r];
        for (int c = r + 1; c < n; ++c)
            s -= ur[c] * b[c];
        b[r] = s / ur[r];
    }
    progress.Step();
    return 1;
}

// ---- least squares

int SolveLeastSquares(std::vector<double>& a, int n, std::vector<double>& b)
{
    if (n <= 0)
        return 0;
    const std::size_t N = std::size_t(n);
    // Column-major in place (column c at m[c*n ...]): no second matrix.
    std::vector<double>& m = a;
    for (std::size_t r = 0; r < N; ++r)
        for (std::size_t c = r + 1; c < N; ++c)
            std::swap(m[c * N + r], m[r * N + c]);
    std::vector<int> perm(N);
    std::iota(perm.begin(), perm.end(), 0);
    std::vector<double> diag(N, 0.0);
    auto col = [&](std::size_t c) { return m.data() + c * N; };

    int rank = 0;
    double tolerance = 0;
    for (std::size_t k = 0; k < N; ++k) {
        // The remaining column of largest norm below row k.
        std::size_t best = k;
        double bestNorm = -1;
        for (std::size_t c = k; c < N; ++c) {
            double s = 0;
            for (std::size_t r = k; r < N; ++r)
                s += col(c)[r] * col(c)[r];
            if (s > bestNorm) {
                bestNorm = s;
                best = c;
            }
        }
        const double norm = std::sqrt(bestNorm);
        if (k == 0)
            tolerance = norm * double(N) * std::numeric_limits<double>::epsilon();
        if (!(norm > tolerance))
            break;
        if (best != k) {
            std::swap_ranges(col(k), col(k) + N, col(best));
            std::swap(perm[k], perm[best]);
        }
        // Householder reflection taking column k below the diagonal to zero.
        double* v = col(k);
        const double alpha = v[k] > 0 ? -norm : norm;
        v[k] -= alpha;
        double beta = 0;
        for (std::size_t r = k; r < N; ++r)
            beta += v[r] * v[r];
        if (beta > 0) {
            for (std::size_t c = k + 1; c < N; ++c) {
                double s = 0;
                for (std::size_t r = k; r < N; ++r)
                    s += v[r] * col(c)[r];
                const double f = 2 * s / beta;
                for (std::size_t r = k; r < N; ++r)
                    col(c)[r] -= f * v[r];
            }
            double s = 0;
            for (std::size_t r = k; r < N; ++r)
                s += v[r] * b[r];
            const double f = 2 * s / beta;
            for (std::size_t r = k; r < N; ++r)
                b[r] -= f * v[r];
        }
        diag[k] = alpha;
        ++rank;
    }
    // Back substitution over the leading rank x rank triangle.
    std::vector<double> y(N, 0.0);
    for (int k = rank - 1; k >= 0; --k) {
        double s = b[std::size_t(k)];
        for (int c = k + 1; c < rank; ++c)
            s -= col(std::size_t(c))[k] * y[std::size_t(c)];
        y[std::size_t(k)] = s / diag[std::size_t(k)];
    }
    for (std::size_t i = 0; i < N; ++i)
        b[std::size_t(perm[i])] = y[i];
    return rank;
}

// ---- systems

void MergeDuplicatePoints(int n, const float* x, const float* y, const float* z, const float* v,
                          const std::vector<int>* idx, MergedPoints& out)
{
    std::vector<int> order;
    if (idx) {
        order = *idx;
    } else {
        order.resize(std::size_t(std::max(0, n)));
        std::iota(order.begin(), order.end(), 0);
    }
    // Equal coordinates next to each other, each group in point order.
    std::vector<int> sorted = order;
    auto less = [&](int p, int q) {
        if (x[p] != x[q])
            return x[p] < x[q];
        if (y[p] != y[q])
            return y[p] < y[q];
        return z[p] < z[q];
    };
    std::sort(sorted.begin(), sorted.end(), [&](int p, int q) { return less(p, q) || (!less(q, p) && p < q); });
    // For every point its group's first point; sums and counts per first point.
    std::vector<int> head(std::size_t(std::max(0, n)), -1);
    std::vector<double> sum(head.size(), 0.0);
    std::vector<int> count(head.size(), 0);
    for (std::size_t g = 0; g < sorted.size();) {
        std::size_t e = g + 1;
        while (e < sorted.size() && !less(sorted[g], sorted[e]))
            ++e;
        int first = sorted[g];
        for (std::size_t i = g; i < e; ++i)
            first = std::min(first, sorted[i]);
        for (std::size_t i = g; i < e; ++i)
            head[std::size_t(sorted[i])] = first;
        g = e;
    }
    for (int p : order) {
        const std::size_t h = std::size_t(head[std::size_t(p)]);
        sum[h] += v[p];
        ++count[h];
    }
    out = MergedPoints{};
    for (int p : order) {
        if (head[std::size_t(p)] != p)
            continue;
        out.x.push_back(x[p]);
        out.y.push_back(y[p]);
        out.z.push_back(z[p]);
        out.v.push_back(sum[std::size_t(p)] / count[std::size_t(p)]);
    }
}

std::uint64_t AvailableMemory()
{
    // What the kernel can give without swapping: MemAvailable, else the free pages.
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kb = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
        std::fclose(f);
        if (found)
            return std::uint64_t(kb) * 1024;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0)
        return std::uint64_t(pages) * std::uint64_t(size);
    return std::numeric_limits<std::uint64_t>::max(); // unknown: allocation will tell
}

std::uint64_t SystemMemoryNeeded(std::size_t n)
{
    constexpr std::uint64_t kMargin = 64ull << 20;
    const double bytes = double(n) * double(n) * sizeof(double) + double(n) * 16 * sizeof(double) + double(kMargin);
    return bytes < 1.8e19 ? std::uint64_t(bytes) : std::numeric_limits<std::uint64_t>::max();
}

bool CheckSystemMemory(std::size_t n, std::uint64_t available)
{
    const std::uint64_t needed = SystemMemoryNeeded(n);
    if (needed <= available)
        return true;
    char detail[160];
    std::snprintf(detail, sizeof detail, "\n%zu个数据点的方程组需要%.0f MB内存，可用内存只有%.0f MB。", n,
                  double(needed) / (1 << 20), double(available) / (1 << 20));
    Ui::message(kOutOfMemory + std::string(detail));
    return false;
}

namespace {

// The solve of SolveRadialBasis without its memory check and messages; may
// throw std::bad_alloc. serial: on the calling thread alone (it is one of
// several solving at once).
void SolveSystem(const MergedPoints& pts, RbfSystem& sys, bool quiet, bool serial = false)
{
    const std::size_t n = pts.size();
    sys.x.assign(pts.x.begin(), pts.x.end());
    sys.y.assign(pts.y.begin(), pts.y.end());
    sys.z.assign(pts.z.begin(), pts.z.end());
    sys.w.assign(n, 0.0);
    if (n == 0)
        return;
    std::vector<double> a;
    ResizeOnLargePages(a, n * n); // every element is written by build()
    auto rows = [&](const std::function<void(std::size_t, std::size_t)>& body) {
        if (serial)
            for (std::size_t p = 0; p < n; ++p)
                body(p, 0);
        else
            ParallelFor(n, body);
    };
    auto build = [&] {
        rows([&](std::size_t p, std::size_t) {
            double* row = a.data() + p * n;
            for (std::size_t q = 0; q < n; ++q)
                row[q] = Phi(SquaredDistance(sys.x[p], sys.y[p], sys.z[p], sys.x[q], sys.y[q], sys.z[q]));
        });
    };
    build();
    std::vector<double> w(pts.v.begin(), pts.v.end());
    if (SolveLinearSystem(a.data(), int(n), w.data(), quiet, serial ? 1 : 0) == 1) {
        sys.w = std::move(w);
    } else {
        // Singular: the least-squares solution instead, in the same matrix.
        build();
        std::vector<double> b(pts.v.begin(), pts.v.end());
        SolveLeastSquares(a, int(n), b);
        sys.w = std::move(b);
    }
}

} // namespace

int SolveRadialBasis(const MergedPoints& pts, RbfSystem& sys, bool quiet)
{
    if (!CheckSystemMemory(pts.size(), AvailableMemory()))
        return -1;
    try {
        SolveSystem(pts, sys, quiet);
    } catch (const std::bad_alloc&) {
        Ui::message(kOutOfMemory);
        return -1;
    }
    return 1;
}

void EvaluateRadialBasis(const RbfSystem& sys, double Y, double Z, const double* X, std::size_t count, double* out,
                         double* s)
{
    static const RbfRun run = SelectRbfRun();
    const std::size_t n = sys.w.size();
    for (std::size_t p = 0; p < n; ++p) {
        const double ez = Z - sys.z[p], ey = Y - sys.y[p];
        s[p] = ez * ez + ey * ey;
    }
    double block[8];
    for (std::size_t i = 0; i < count; i += 8) {
        run(n, s, sys.x.data(), sys.w.data(), X + i, block);
        std::memcpy(out + i, block, sizeof(double) * std::min<std::size_t>(8, count - i));
    }
}

// ---- whole-set method

int FillRadialBasis(int n, const float* x, const float* y, const float* z, const float* v, float* grid,
                    double xMin, double xMax, double yMin, double yMax, double zMin, double zMax,
                    int nx, int ny, int nz)
{
    RbfSystem sys;
    std::vector<double> X;
    try {
        MergedPoints pts;
        MergeDuplicatePoints(n, x, y, z, v, nullptr, pts);
        if (SolveRadialBasis(pts, sys, false) < 0)
            return -1;
        X.resize((std::size_t(std::max(nx, 0)) + 7) / 8 * 8);
    } catch (const std::bad_alloc&) {
        Ui::message(kOutOfMemory);
        return -1;
    }
    const double dx = nx > 1 ? (xMax - xMin) / (nx - 1) : 0.0;
    const double dy = ny > 1 ? (yMax - yMin) / (ny - 1) : 0.0;
    const double dz = nz > 1 ? (zMax - zMin) / (nz - 1) : 0.0;
    for (std::size_t i = 0; i < X.size(); ++i)
        X[i] = xMin + double(std::min<std::size_t>(i, std::size_t(std::max(nx - 1, 0)))) * dx;

    const std::size_t nodes = std::size_t(nx) * std::size_t(ny) * std::size_t(nz);
    ProgressScope progress(Ui::progress(), "Writting...", 0, int(std::min<std::size_t>(nodes + 200, INT_MAX)), 100);
    progress.Step();
    StepCounter steps(100);
    const std::size_t rows = std::size_t(ny) * std::size_t(nz);
    std::vector<std::vector<double>> scratch;
    try {
        scratch.assign(ParallelWorkers(rows), std::vector<double>(X.size() + sys.w.size()));
    } catch (const std::bad_alloc&) {
        Ui::message(kOutOfMemory);
        return -1;
    }
    ParallelFor(
        rows,
        [&](std::size_t row, std::size_t worker) {
            const int j = int(row % std::size_t(ny)), k = int(row / std::size_t(ny));
            double* values = scratch[worker].data();
            EvaluateRadialBasis(sys, yMin + j * dy, zMin + k * dz, X.data(), std::size_t(nx), values,
                                values + X.size());
            float* out = grid + row * std::size_t(nx);
            for (int i = 0; i < nx; ++i)
                out[i] = static_cast<float>(values[i]);
        },
        [&](std::size_t done) { steps.Advance(progress, done * std::size_t(nx)); });
    return 1;
}

// ---- blocked method

int EffectiveBlockSize(int distinct, int blockSize)
{
    const int C = distinct, B = blockSize;
    if (B <= 0)
        return 1;
    int E;
    if (C < B || C < B + B / 3)
        E = C;
    else if (C % B < B / 3)
        E = B - 5;
    else
        E = B;
    return std::max(E, 1);
}

std::vector<std::pair<int, int>> BlockRanges(int distinct, int blockSize)
{
    std::vector<std::pair<int, int>> blocks;
    if (distinct <= 0)
        return blocks;
    const int E = EffectiveBlockSize(distinct, blockSize);
    const int O = E / 3;
    int start = 0;
    for (long long b = 1;; ++b) {
        const int end = int(std::min<long long>(b * E, distinct - 1));
        blocks.emplace_back(start, end);
        if (b * E >= distinct)
            break;
        start = end - O;
    }
    return blocks;
}

namespace {

// The nodes of a block along one axis: those whose position lo + i*d lies
// within the block's coordinate range [from, to]; the first block reaches
// down to node 0 and the last up to node n-1. Empty when first > last.
std::pair<int, int> BlockNodes(double from, double to, bool firstBlock, bool lastBlock, double lo, double d, int n)
{
    int first = firstBlock ? 0 : n, last = lastBlock ? n - 1 : -1;
    for (int i = 0; i < n; ++i) {
        const double c = lo + i * d;
        if (!firstBlock && first == n && c >= from)
            first = i;
        if (!lastBlock && c <= to)
            last = i;
    }
    return {first, last};
}

// The points sorted into a regular lattice of cells over their box, for
// finding the points nearest a position without looking at all of them.
class PointCells {
public:
    explicit PointCells(const GriddingJob& job) : job_(job)
    {
        const std::size_t n = std::size_t(std::max(job.pointCount, 0));
        const float* c[3] = {job.x, job.y, job.z};
        // About four points a cell when they spread evenly.
        const int m = std::max(1, int(std::cbrt(double(n) / 4)));
        for (int a = 0; a < 3; ++a) {
            lo_[a] = n ? *std::min_element(c[a], c[a] + n) : 0.0;
            const double hi = n ? *std::max_element(c[a], c[a] + n) : 0.0;
            cells_[a] = hi > lo_[a] ? m : 1;
            size_[a] = hi > lo_[a] ? (hi - lo_[a]) / m : 1.0;
        }
        start_.assign(std::size_t(cells_[0]) * cells_[1] * cells_[2] + 1, 0);
        std::vector<std::size_t> cellOf(n);
        for (std::size_t p = 0; p < n; ++p) {
            cellOf[p] = Cell(Index(0, c[0][p]), Index(1, c[1][p]), Index(2, c[2][p]));
            ++start_[cellOf[p] + 1];
        }
        std::partial_sum(start_.begin(), start_.end(), start_.begin());
        points_.resize(n);
        std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
        for (std::size_t p = 0; p < n; ++p)
            points_[fill[cellOf[p]]++] = int(p);
    }

    // The k points nearest to c (squared Euclidean distance as
    // SquaredDistance takes it, ties to the earlier point), in point order:
    // what a look at every point would choose.
    std::vector<int> Nearest(const double c[3], std::size_t k) const
    {
        const std::size_t n = points_.size();
        k = std::min(k, n);
        if (k == 0)
            return {};
        int at[3];
        for (int a = 0; a < 3; ++a)
            at[a] = Index(a, c[a]);
        std::vector<std::pair<double, int>> found; // (squared distance, point)
        for (int r = 0;; ++r) {
            // The shell of cells at ring distance r.
            for (int kz = std::max(at[2] - r, 0); kz <= std::min(at[2] + r, cells_[2] - 1); ++kz)
                for (int jy = std::max(at[1] - r, 0); jy <= std::min(at[1] + r, cells_[1] - 1); ++jy)
                    for (int ix = std::max(at[0] - r, 0); ix <= std::min(at[0] + r, cells_[0] - 1); ++ix) {
                        if (std::max({std::abs(ix - at[0]), std::abs(jy - at[1]), std::abs(kz - at[2])}) != r)
                            continue;
                        const std::size_t cell = Cell(ix, jy, kz);
                        for (std::size_t i = start_[cell]; i < start_[cell + 1]; ++i) {
                            const int p = points_[i];
                            found.emplace_back(SquaredDistance(job_.x[p], job_.y[p], job_.z[p], c[0], c[1], c[2]), p);
                        }
                    }
            // Points outside the searched cells lie beyond the nearest face
            // of the searched box that has cells behind it (half a cell
            // spared for rounding at cell borders).
            double beyond = std::numeric_limits<double>::infinity();
            for (int a = 0; a < 3; ++a) {
                if (at[a] - r > 0)
                    beyond = std::min(beyond, c[a] - (lo_[a] + (at[a] - r + 0.5) * size_[a]));
                if (at[a] + r < cells_[a] - 1)
                    beyond = std::min(beyond, lo_[a] + (at[a] + r + 0.5) * size_[a] - c[a]);
            }
            if (found.size() >= k) {
                std::nth_element(found.begin(), found.begin() + std::ptrdiff_t(k - 1), found.end());
                const double kth = found[k - 1].first;
                if (std::isinf(beyond) || (beyond > 0 && kth < beyond * beyond))
                    break;
            } else if (std::isinf(beyond)) {
                break;
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<int> out;
        for (std::size_t i = 0; i < k; ++i)
            out.push_back(found[i].second);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    int Index(int a, double c) const
    {
        const double t = std::floor((c - lo_[a]) / size_[a]);
        return t < 0 ? 0 : t >= cells_[a] - 1 ? cells_[a] - 1 : int(t);
    }
    std::size_t Cell(int i, int j, int k) const
    {
        return std::size_t(i) + std::size_t(cells_[0]) * (std::size_t(j) + std::size_t(cells_[1]) * std::size_t(k));
    }

    const GriddingJob& job_;
    double lo_[3], size_[3];
    int cells_[3];
    std::vector<std::size_t> start_; // first entry of each cell in points_
    std::vector<int> points_;        // point numbers, cell by cell
};

} // namespace

int FillRadialBasisBlocked(const GriddingJob& job, float* grid)
{
    const int nx = job.nx, ny = job.ny, nz = job.nz;
    const std::size_t nodes = std::size_t(nx) * std::size_t(ny) * std::size_t(nz);
    const int count[3] = {nx, ny, nz};
    const double lo[3] = {job.xMin, job.yMin, job.zMin};
    const double hi[3] = {job.xMax, job.yMax, job.zMax};
    double d[3];
    for (int a = 0; a < 3; ++a)
        d[a] = count[a] > 1 ? (hi[a] - lo[a]) / (count[a] - 1) : 0.0;
    const float* coord[3] = {job.x, job.y, job.z};
    static const std::vector<float> kNone;
    const std::vector<float>* list[3];
    for (int a = 0; a < 3; ++a)
        list[a] = job.distinct[a] ? job.distinct[a] : &kNone;

    std::vector<int> counter;
    std::vector<std::pair<long long, int>> members; // (block number, point), block number z-major
    std::vector<std::pair<int, int>> ranges[3];
    std::vector<std::pair<int, int>> nodesOf[3]; // per axis and block: its nodes
    long long blocksAlong[3];
    try {
        counter.assign(nodes, 0);
        for (int a = 0; a < 3; ++a) {
            const std::vector<float>& L = *list[a];
            const int C = int(L.size());
            ranges[a] = BlockRanges(C, job.blockSize[a]);
            blocksAlong[a] = (long long)ranges[a].size();
            for (std::size_t b = 0; b < ranges[a].size(); ++b)
                nodesOf[a].push_back(BlockNodes(L[std::size_t(ranges[a][b].first)], L[std::size_t(ranges[a][b].second)],
                                                b == 0, b + 1 == ranges[a].size(), lo[a], d[a], count[a]));
        }
        // The blocks of every point: along each axis those whose coordinate
        // range holds it (bounds included), at most two.
        for (int p = 0; p < job.pointCount; ++p) {
            std::vector<long long> along[3];
            bool any = true;
            for (int a = 0; a < 3 && any; ++a) {
                const std::vector<float>& L = *list[a];
                const float c = coord[a][p];
                const auto& R = ranges[a];
                // Block ends and starts both ascend: from the first block
                // whose end reaches c, while the start does not pass it.
                auto b = std::partition_point(R.begin(), R.end(),
                                              [&](const std::pair<int, int>& r) { return L[std::size_t(r.second)] < c; });
                for (; b != R.end() && L[std::size_t(b->first)] <= c; ++b)
                    along[a].push_back((long long)(b - R.begin()));
                any = !along[a].empty();
            }
            if (!any)
                continue;
            for (long long bz : along[2])
                for (long long by : along[1])
                    for (long long bx : along[0])
                        members.emplace_back((bz * blocksAlong[1] + by) * blocksAlong[0] + bx, p);
        }
        std::sort(members.begin(), members.end());
    } catch (const std::bad_alloc&) {
        Ui::message(kOutOfMemory);
        return -1;
    }

    // Refuse before solving anything when one block's system is too large.
    try {
        const std::uint64_t available = AvailableMemory();
        for (std::size_t g = 0; g < members.size();) {
            std::size_t e = g;
            while (e < members.size() && members[e].first == members[g].first)
                ++e;
            if (SystemMemoryNeeded(e - g) > available) {
                std::vector<int> idx;
                for (std::size_t i = g; i < e; ++i)
                    idx.push_back(members[i].second);
                MergedPoints pts;
                MergeDuplicatePoints(job.pointCount, job.x, job.y, job.z, job.v, &idx, pts);
                if (!CheckSystemMemory(pts.size(), available))
                    return -1;
            }
            g = e;
        }
    } catch (const std::bad_alloc&) {
        Ui::message(kOutOfMemory);
        return -1;
    }

    // The blocks that reach a node, in block order (z outermost): on
    // scattered data most blocks are narrower than a grid spacing.
    std::vector<long long> reaching[3];
    for (int a = 0; a < 3; ++a)
        for (std::size_t b = 0; b < nodesOf[a].size(); ++b)
            if (nodesOf[a][b].first <= nodesOf[a][b].second)
                reaching[a].push_back((long long)b);
    std::vector<long long> blocks;
    try {
        for (long long bz : reaching[2])
            for (long long by : reaching[1])
                for (long long bx : reaching[0])
                    blocks.push_back((bz * blocksAlong[1] + by) * blocksAlong[0] + bx);
    } catch (const std::bad_alloc&) {
        Ui::message(kOutOfMemory);
        return -1;
    }
    ProgressScope progress(Ui::progress(), "插值计算...", 0, int(std::min<std::size_t>(blocks.size(), INT_MAX)), 1);
    std::fill(grid, grid + nodes, static_cast<float>(job.valueMax + 10));

    // What one block gives: its nodes along each axis and their values, x fastest.
    struct BlockValues {
        std::pair<int, int> span[3];
        std::vector<double> values;
    };
    const PointCells cells(job);
    auto solveBlock = [&](long long block, BlockValues& out) {
        const long long b[3] = {block % blocksAlong[0], block / blocksAlong[0] % blocksAlong[1],
                                block / blocksAlong[0] / blocksAlong[1]};
        for (int a = 0; a < 3; ++a)
            out.span[a] = nodesOf[a][std::size_t(b[a])];
        const auto range = std::equal_range(members.begin(), members.end(), std::pair<long long, int>(block, -1),
                                            [](const auto& l, const auto& r) { return l.first < r.first; });
        std::vector<int> idx;
        if (std::size_t(range.second - range.first) >= kBlockMinimumPoints) {
            for (auto m = range.first; m != range.second; ++m)
                idx.push_back(m->second);
        } else {
            // Too few points for a system of their own: those nearest the block's centre.
            double centre[3];
            for (int a = 0; a < 3; ++a) {
                const auto [s, t] = ranges[a][std::size_t(b[a])];
                centre[a] = (double((*list[a])[std::size_t(s)]) + double((*list[a])[std::size_t(t)])) / 2;
            }
            idx = cells.Nearest(centre, kBlockMinimumPoints);
        }
        MergedPoints pts;
        MergeDuplicatePoints(job.pointCount, job.x, job.y, job.z, job.v, &idx, pts);
        RbfSystem sys;
        SolveSystem(pts, sys, true, true); // sizes checked above; blocks run in parallel
        const std::size_t cx = std::size_t(out.span[0].second - out.span[0].first + 1);
        const std::size_t cy = std::size_t(out.span[1].second - out.span[1].first + 1);
        const std::size_t cz = std::size_t(out.span[2].second - out.span[2].first + 1);
        std::vector<double> X((cx + 7) / 8 * 8), row(X.size()), scratch(sys.w.size());
        for (std::size_t i = 0; i < X.size(); ++i)
            X[i] = lo[0] + double(out.span[0].first + int(std::min(i, cx - 1))) * d[0];
        out.values.resize(cx * cy * cz);
        for (std::size_t r = 0; r < cy * cz; ++r) {
            const int j = out.span[1].first + int(r % cy), k = out.span[2].first + int(r / cy);
            EvaluateRadialBasis(sys, lo[1] + j * d[1], lo[2] + k * d[2], X.data(), cx, row.data(), scratch.data());
            std::copy(row.begin(), row.begin() + std::ptrdiff_t(cx), out.values.begin() + std::ptrdiff_t(r * cx));
        }
    };

    // Blocks are solved in parallel a batch at a time; their values go into
    // the grid in block order, so that the running means are those of one
    // thread.
    constexpr std::size_t kBatchBlocks = 256;
    std::atomic<bool> outOfMemory{false};
    std::vector<BlockValues> batch;
    for (std::size_t first = 0; first < blocks.size(); first += kBatchBlocks) {
        const std::size_t count = std::min(kBatchBlocks, blocks.size() - first);
        try {
            batch.assign(count, BlockValues{});
        } catch (const std::bad_alloc&) {
            Ui::message(kOutOfMemory);
            return -1;
        }
        ParallelFor(count, [&](std::size_t item, std::size_t) {
            try {
                solveBlock(blocks[first + item], batch[item]);
            } catch (...) { // std::bad_alloc: no exception may leave a worker
                outOfMemory = true;
            }
        });
        for (const BlockValues& bv : batch) {
            progress.Step();
            if (outOfMemory) {
                Ui::message(kOutOfMemory);
                return -1;
            }
            // Running mean of the blocks reaching each node.
            std::size_t at = 0;
            for (int k = bv.span[2].first; k <= bv.span[2].second; ++k)
                for (int j = bv.span[1].first; j <= bv.span[1].second; ++j)
                    for (int i = bv.span[0].first; i <= bv.span[0].second; ++i, ++at) {
                        const std::size_t node = std::size_t(i) + std::size_t(nx) * (std::size_t(j) + std::size_t(ny) * std::size_t(k));
                        const double c = counter[node];
                        grid[node] = static_cast<float>((bv.values[at] + c * double(grid[node])) / (c + 1));
                        ++counter[node];
                    }
        }
    }
    return 1;
}

} // namespace vox
