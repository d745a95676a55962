#pragma once
// Eigenstructure coherence of several windows at once: the Jacobi rotations
// of LargestEigenvalueShare (coherence.h) run on kEigenLanes matrices side by
// side, so that their square roots and divisions overlap.

namespace vox {

inline constexpr int kEigenLanes = 8;

// matrices: n*n entries of kEigenLanes doubles each (entry (p, q), then
// lane), the upper triangle used; overwritten. result: kEigenLanes shares (0
// for a matrix whose trace is not positive). Rotations go on until every lane
// has converged; every instruction set gives the same results.
void LargestEigenvalueShares(double* matrices, int n, double* result);

} // namespace vox
