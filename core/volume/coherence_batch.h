#pragma once
// Eigenstructure coherence of four windows at once: the Jacobi rotations of
// LargestEigenvalueShare (coherence.h) run on four matrices side by side, so
// that their square roots and divisions overlap.

namespace vox {

// matrices: n*n entries of four doubles each (entry (p, q), then lane), the
// upper triangle used; overwritten. result: four shares (0 for a matrix whose
// trace is not positive). Rotations go on until every lane has converged.
void LargestEigenvalueShare4(double* matrices, int n, double* result);

} // namespace vox
