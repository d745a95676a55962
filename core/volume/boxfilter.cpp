#include "core/base/kernels.h"

#include "core/volume/boxfilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "core/base/parallel.h"
#include "core/volume/nodestate.h"

namespace vox {

namespace {

// One row of an x-line's three values in z (planes z - 1, z, z + 1) summed per
// x; a value that is not Usable makes the sum NaN. With extremes, the three
// values' smallest and largest too.
using F8 = float __attribute__((vector_size(32)));
using D8 = double __attribute__((vector_size(64)));
using L8 = long long __attribute__((vector_size(64)));
using I8 = int __attribute__((vector_size(32)));

// A value's double where it is Usable (nodestate.h), NaN elsewhere, eight at once.
[[gnu::always_inline]] inline D8 UsableOrNan(const float* p)
{
    F8 v;
    std::memcpy(&v, p, sizeof v);
    const F8 no = F8{} + float(kNoValue), blank = F8{} + kBlankValue,
             low = F8{} - std::numeric_limits<float>::infinity();
    const L8 usable = __builtin_convertvector((v < no) & (v != blank) & (v > low), L8);
    const D8 nan = D8{} + std::numeric_limits<double>::quiet_NaN();
    return usable ? __builtin_convertvector(v, D8) : nan;
}

VOX_KERNEL_CLONES
void PlaneSums(const float* a, const float* b, const float* c, int nx, double* sum, double* lo, double* hi, bool extremes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int x = 0;
    for (; x + 8 <= nx; x += 8) {
        const D8 s = UsableOrNan(a + x) + UsableOrNan(b + x) + UsableOrNan(c + x);
        std::memcpy(sum + x, &s, sizeof s);
    }
    for (; x < nx; ++x) {
        const float u = a[x], v = b[x], w = c[x];
        double s = Usable(u) ? double(u) : nan;
        s += Usable(v) ? double(v) : nan;
        s += Usable(w) ? double(w) : nan;
        sum[x] = s;
    }
    if (!extremes)
        return;
    for (int x = 0; x < nx; ++x) {
        lo[x] = std::min({double(a[x]), double(b[x]), double(c[x])});
        hi[x] = std::max({double(a[x]), double(b[x]), double(c[x])});
    }
}

// Three rows' sums added per x (the 3 x 3 column of rows in y and z).
VOX_KERNEL_CLONES
void RowSums(const double* a, const double* b, const double* c, int nx, double* out)
{
    for (int x = 0; x < nx; ++x)
        out[x] = a[x] + b[x] + c[x];
}

// The low-pass of one row: the mean of each interior x's three column sums,
// written where the sum is a number (a NaN sum leaves the node as it is).
VOX_KERNEL_CLONES
void LowPassRow(const double* column, float* dst, int nx)
{
    int x = 1;
    for (; x + 8 <= nx - 1; x += 8) {
        D8 l, m, r;
        std::memcpy(&l, column + x - 1, sizeof l);
        std::memcpy(&m, column + x, sizeof m);
        std::memcpy(&r, column + x + 1, sizeof r);
        const D8 s = l + m + r;
        F8 old;
        std::memcpy(&old, dst + x, sizeof old);
        const F8 mean = __builtin_convertvector(s / 27, F8);
        const F8 result = __builtin_convertvector(s == s, I8) ? mean : old; // a NaN sum keeps the node
        std::memcpy(dst + x, &result, sizeof result);
    }
    for (; x < nx - 1; ++x) {
        const double s = column[x - 1] + column[x] + column[x + 1];
        dst[x] = std::isnan(s) ? dst[x] : float(s / 27);
    }
}

} // namespace

void BoxFilter27(const float* in, float* out, int nx, int ny, int nz, int type,
                 const std::function<void(std::size_t)>& report)
{
    if (nx < 3 || ny < 3 || nz < 3)
        return;
    const std::size_t w = static_cast<std::size_t>(nx);
    const std::size_t sy = w, sz = w * std::size_t(ny);
    const bool extremes = type == 2;
    ParallelFor(std::size_t(nz - 2), [&](std::size_t item, std::size_t) {
        const int z = int(item) + 1;
        // Rows y - 1, y, y + 1 of the plane sums, in a ring.
        std::vector<double> sums(3 * w), los(extremes ? 3 * w : 0), his(extremes ? 3 * w : 0), column(w);
        auto ring = [&](std::vector<double>& v, int y) { return v.empty() ? nullptr : v.data() + std::size_t(y % 3) * w; };
        auto plane = [&](int y) {
            const float* r = in + std::size_t(z) * sz + std::size_t(y) * sy;
            PlaneSums(r - sz, r, r + sz, nx, ring(sums, y), ring(los, y), ring(his, y), extremes);
        };
        plane(0);
        plane(1);
        for (int y = 1; y < ny - 1; ++y) {
            plane(y + 1);
            RowSums(ring(sums, y - 1), ring(sums, y), ring(sums, y + 1), nx, column.data());
            const float* centre = in + std::size_t(z) * sz + std::size_t(y) * sy;
            float* dst = out + std::size_t(z) * sz + std::size_t(y) * sy;
            const double *l0 = ring(los, y - 1), *l1 = ring(los, y), *l2 = ring(los, y + 1);
            const double *h0 = ring(his, y - 1), *h1 = ring(his, y), *h2 = ring(his, y + 1);
            if (type == 3)
                LowPassRow(column.data(), dst, nx);
            else
                for (int x = 1; x < nx - 1; ++x) {
                    const std::size_t i = std::size_t(x);
                    const double s = column[i - 1] + column[i] + column[i + 1];
                    if (std::isnan(s))
                        continue;
                    const double mean = s / 27;
                    double result;
                    if (type == 2)
                        result = std::max({h0[i - 1], h0[i], h0[i + 1], h1[i - 1], h1[i], h1[i + 1], h2[i - 1], h2[i], h2[i + 1]}) -
                                 std::min({l0[i - 1], l0[i], l0[i + 1], l1[i - 1], l1[i], l1[i + 1], l2[i - 1], l2[i], l2[i + 1]});
                    else
                        result = std::fabs(double(centre[x]) - mean);
                    dst[x] = float(result);
                }
        }
    }, report);
}

} // namespace vox
