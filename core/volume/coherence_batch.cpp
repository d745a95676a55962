/*
 * Finds the share of the largest eigenvalue in the eigenvalue sum for eight symmetric matrices at
 * a time. One template holds the cyclic Jacobi method, with each matrix in its own vector lane,
 * and takes the square root as a functor, so that three thin wrappers can compile it for the
 * baseline, AVX and AVX-512. The entry point asks the processor once which wrapper it can run and
 * hands every call to that one. The matrices are overwritten in place, and calls share nothing but
 * that choice.
 */
#include "core/base/kernels.h"
#pragma GCC optimize("no-math-errno")
// GCC 12 sees the deliberately undefined source of _mm512_sqrt_pd as uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "core/volume/coherence_batch.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vox {

namespace {

constexpr int kLanes = kEigenLanes;
using V = double __attribute__((vector_size(8 * kLanes)));                 // the lanes in registers
using VMem = double __attribute__((vector_size(8 * kLanes), aligned(8)));  // the same in ordinary arrays
using M = long long __attribute__((vector_size(8 * kLanes)));

[[gnu::always_inline]] inline V Abs(const V& x) { return V(M(x) & 0x7fffffffffffffffLL); }

[[gnu::always_inline]] inline bool Any(const M& m)
{
    long long any = 0;
    for (int i = 0; i < kLanes; ++i)
        any |= m[i];
    return any != 0;
}

// The square roots are taken in place: 64-byte vectors are not passed by value.
struct SqrtLanes {
    void operator()(V& x) const
    {
        // Without errno to set, each root can be a plain instruction instead of a library call.
        for (int i = 0; i < kLanes; ++i)
            x[i] = __builtin_sqrt(x[i]);
    }
};

// The rotations on kLanes matrices; Sqrt is the lane-wise square root. Every
// variant rounds each operation alike (no fused multiply-add), so they agree
// bit for bit.
template <class Sqrt>
[[gnu::always_inline]] inline void JacobiLanes(double* matrices, int n, double* result, Sqrt sqrt)
{
    // VMem claims only the alignment of a double, so the matrices may lie in a plain array;
    // through V the loads could assume 64 bytes and fault.
    VMem* a = reinterpret_cast<VMem*>(matrices);
    const V zero = V{} * 0.0, one = zero + 1.0;
    V trace = zero;
    for (int p = 0; p < n; ++p)
        trace += a[p * n + p];
    // Both limits scale with each lane's own trace. With a trace of 1000 the sweeps end once the
    // squares above the diagonal sum to at most 1e-14, and single entries up to 1e-10 are not
    // rotated.
    const V tolerance = trace * 1e-10, tol2 = tolerance * tolerance, skip = trace * 1e-13;
    for (int sweep = 0; sweep < 100; ++sweep) {
        V off = zero;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const V e = a[p * n + q];
                off += e * e;
            }
        // A NaN lane compares false and so does not keep the others sweeping.
        if (!Any(off > tol2))
            break;
        for (int p = 0; p < n - 1; ++p)
            for (int q = p + 1; q < n; ++q) {
                const V apq = a[p * n + q];
                const M active = Abs(apq) > skip;
                if (!Any(active))
                    continue;
                // Lanes with nothing to rotate get t = 0: their matrix stays as it is.
                const V safe = active ? apq : one;
                const V app = a[p * n + p], aqq = a[q * n + q];
                // t is the smaller root of t*t + 2*theta*t - 1 = 0, which keeps the angle within
                // 45 degrees. For app = aqq = 2 and apq = 1, theta is 0, its sign counts as
                // positive, t is 1 and the diagonal becomes 1 and 3.
                const V theta = (aqq - app) / (safe * 2);
                const V sign = theta >= zero ? one : -one;
                V root = theta * theta + one;
                sqrt(root);
                V t = sign / (Abs(theta) + root);
                t = active ? t : zero;
                V norm = t * t + one;
                sqrt(norm);
                const V c = one / norm, s = t * c, tau = s / (one + c);
                const V shift = t * apq;
                a[p * n + p] = app - shift;
                a[q * n + q] = aqq + shift;
                a[p * n + q] = active ? zero : apq;
                for (int r = 0; r < n; ++r) {
                    if (r == p || r == q)
                        continue;
                    // Only the upper triangle is kept up to date, so entry (r, p) is found at (p,
                    // r) once r passes p.
                    VMem& arp = r < p ? a[r * n + p] : a[p * n + r];
                    VMem& arq = r < q ? a[r * n + q] : a[q * n + r];
                    // Both old values are needed by both updates, so they are loaded before either
                    // is stored.
                    const V x = arp, y = arq;
                    arp = x - s * (y + tau * x);
                    arq = y + s * (x - tau * y);
                }
            }
    }
    V largest = a[0], sum = zero;
    for (int p = 0; p < n; ++p) {
        const V d = a[p * n + p];
        largest = d > largest ? d : largest;
        sum += d;
    }
    // The diagonal now holds the eigenvalues. A NaN sum fails the test as well and gives 0.
    for (int i = 0; i < kLanes; ++i)
        result[i] = sum[i] > 0 ? largest[i] / sum[i] : 0.0;
}

void JacobiGeneric(double* matrices, int n, double* result)
{
    JacobiLanes(matrices, n, result, SqrtLanes{});
}

#if defined(__x86_64__)
using V4 = double __attribute__((vector_size(32)));

struct SqrtAvx {
    [[gnu::target("avx")]] void operator()(V& x) const
    {
        for (int h = 0; h < kLanes; h += 4) {
            const V4 part = {x[h], x[h + 1], x[h + 2], x[h + 3]};
            const V4 root = V4(_mm256_sqrt_pd(__m256d(part)));
            for (int i = 0; i < 4; ++i)
                x[h + i] = root[i];
        }
    }
};

[[gnu::target("avx")]] void JacobiAvx(double* matrices, int n, double* result)
{
    JacobiLanes(matrices, n, result, SqrtAvx{});
}

struct SqrtAvx512 {
    [[gnu::target("avx512f")]] void operator()(V& x) const { x = V(_mm512_sqrt_pd(__m512d(x))); }
};

[[gnu::target("avx512f")]] void JacobiAvx512(double* matrices, int n, double* result)
{
    JacobiLanes(matrices, n, result, SqrtAvx512{});
}
#endif

} // namespace

void LargestEigenvalueShares(double* matrices, int n, double* result)
{
#if defined(__x86_64__)
    // The widest set is tested first, since a processor with AVX-512 reports AVX too.
    static const int level = __builtin_cpu_supports("avx512f") ? 2 : __builtin_cpu_supports("avx") ? 1 : 0;
    if (level == 2)
        return JacobiAvx512(matrices, n, result);
    if (level == 1)
        return JacobiAvx(matrices, n, result);
#endif
    JacobiGeneric(matrices, n, result);
}

} // namespace vox
