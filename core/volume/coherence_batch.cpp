#include "core/base/kernels.h"
#pragma GCC optimize("no-math-errno")

#include "core/volume/coherence_batch.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vox {

namespace {

using V = double __attribute__((vector_size(32)));                 // four lanes in registers
using VMem = double __attribute__((vector_size(32), aligned(8)));  // the same in ordinary arrays
using M = long long __attribute__((vector_size(32)));

inline V Abs(V x)
{
    const M mask = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    return V(M(x) & mask);
}

inline bool Any(M m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }

inline V SqrtLanes(V x)
{
    V r;
    for (int i = 0; i < 4; ++i)
        r[i] = __builtin_sqrt(x[i]);
    return r;
}

// The rotations on four matrices; Sqrt is the lane-wise square root. Every
// variant rounds each operation alike (no fused multiply-add), so they agree
// bit for bit.
template <class Sqrt>
[[gnu::always_inline]] inline void Jacobi4(double* matrices, int n, double* result, Sqrt sqrt)
{
    VMem* a = reinterpret_cast<VMem*>(matrices);
    V trace = {0, 0, 0, 0};
    for (int p = 0; p < n; ++p)
        trace += a[p * n + p];
    const V zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    const V tolerance = trace * 1e-10, tol2 = tolerance * tolerance, skip = trace * 1e-13;
    for (int sweep = 0; sweep < 100; ++sweep) {
        V off = zero;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const V e = a[p * n + q];
                off += e * e;
            }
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
                const V theta = (aqq - app) / (safe * 2);
                const V sign = theta >= zero ? one : -one;
                V t = sign / (Abs(theta) + sqrt(theta * theta + one));
                t = active ? t : zero;
                const V c = one / sqrt(t * t + one), s = t * c, tau = s / (one + c);
                const V shift = t * apq;
                a[p * n + p] = app - shift;
                a[q * n + q] = aqq + shift;
                a[p * n + q] = active ? zero : apq;
                for (int r = 0; r < n; ++r) {
                    if (r == p || r == q)
                        continue;
                    VMem& arp = r < p ? a[r * n + p] : a[p * n + r];
                    VMem& arq = r < q ? a[r * n + q] : a[q * n + r];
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
    for (int i = 0; i < 4; ++i)
        result[i] = sum[i] > 0 ? largest[i] / sum[i] : 0.0;
}

void JacobiGeneric(double* matrices, int n, double* result)
{
    Jacobi4(matrices, n, result, SqrtLanes);
}

#if defined(__x86_64__)
struct SqrtAvx {
    [[gnu::target("avx")]] V operator()(V x) const { return V(_mm256_sqrt_pd(__m256d(x))); }
};

[[gnu::target("avx")]] void JacobiAvx(double* matrices, int n, double* result)
{
    Jacobi4(matrices, n, result, SqrtAvx{});
}
#endif

} // namespace

void LargestEigenvalueShare4(double* matrices, int n, double* result)
{
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        return JacobiAvx(matrices, n, result);
#endif
    JacobiGeneric(matrices, n, result);
}

} // namespace vox
