#pragma once
// The 27-point filters (the 3 x 3 x 3 block) by separable sums: per row, the
// sums (and the smallest and largest values) of each x's three values in z,
// then of three such rows in y, then of three neighbouring x. Six additions
// a node instead of twenty-six, in streams the compiler vectorises.
//
// The sums are taken in double, as the plain 27-point loop takes them. A sum
// of floats in double is exact while the window's values lie within 2^24 of
// one another in magnitude, and then both orders give the same double and the
// same result; beyond that (values of very different magnitude side by side)
// a result may differ from the plain loop's by one rounding of the sum. The
// result does not depend on the number of threads.
#include <cstddef>
#include <functional>

namespace vox {

// As FilterVolume with window 27: type 1 high-pass |centre - mean|, 2
// band-pass largest minus smallest, 3 low-pass the mean; interior nodes whose
// 27 values are all Usable are written, no other.
// report(planes done), when given, runs on the calling thread between node planes.
void BoxFilter27(const float* in, float* out, int nx, int ny, int nz, int type,
                 const std::function<void(std::size_t)>& report = {});

} // namespace vox
