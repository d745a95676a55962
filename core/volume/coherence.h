#pragma once
// Coherence: how alike the vertical traces (columns along z) of neighbouring
// columns are around every node. The window around node (x, y, z) holds N
// traces of S = 2w + 1 samples: trace k is the column at lateral offset
// (dx_k, dy_k) (trace 0 the node's own), its samples the values at
// z + w, z + w - 1, ..., z - w.
//
//   shape  N   traces                                               margin
//   0      5   (0,0) (0,+1) (0,-1) (+1,0) (-1,0)                    1
//   1      9   shape 0, then (0,+2) (0,-2) (+2,0) (-2,0)            2
//   2      13  shape 1, then (0,+3) (0,-3) (+3,0) (-3,0)            3
//   3      9   shape 0, then (+1,+1) (+1,-1) (-1,+1) (-1,-1)        1
//   4      25  (0,0), then the rest of the 5 x 5 square             2
//
// Algorithms: 0 cross-correlation (the largest over all lags of the
// (N - 1)-th root of the product of the normalised correlations of every
// trace with trace 0; a lag whose product is negative gives 0), 1 similarity
// (the energy of the stacked trace over S times the window's energy), 2
// eigenstructure (the largest eigenvalue of the window's covariance over its
// trace, by Jacobi rotations run to convergence). A window without energy
// gives 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/result.h"

namespace vox {

class ProgressReporter;
class VolumeStore;

struct CoherenceShape {
    int traces = 0;
    int margin = 0;
    std::array<std::array<int, 2>, 25> offsets{}; // (dx, dy) per trace
};

// The traces of window shape 0 .. 4 (other numbers: shape 0).
const CoherenceShape& CoherenceWindow(int shape);

class CoherenceRun {
public:
    // width below 1 is taken as 1.
    CoherenceRun(int algorithm, int shape, int width);

    // The window buffers of every thread; false when memory ran out.
    bool Allocate(std::size_t nodesAlongZ);

    // Computes layers [zBegin, zEnd) of the result from the values of
    // `values`: out[0] is node (0, 0, zBegin). A node is written when its
    // window lies inside the grid and holds no blank node; the others are
    // left alone. A store that holds the array in memory is read in place;
    // any other store is read in slabs of a few tiles of layers (with the
    // window's margin) on the calling thread, each slab's tiles computed on
    // all threads. Fails with the store's message when a slab cannot be read.
    // Progress: "计算中...", one step per computed layer.
    // cancellable: "取消" is offered; when the user stops the work,
    // WorkCancelled is thrown (after the indicator ended), out half written.
    Result Run(const VolumeStore& values, std::int32_t zBegin, std::int32_t zEnd, float* out,
               ProgressReporter* progress, bool cancellable = false) const;
    // The whole nx x ny x nz array in and out (Run over a view of `in`).
    void Run(const float* in, float* out, int nx, int ny, int nz, ProgressReporter* progress,
             bool cancellable = false) const;

    // One window: x[k*S + t] is sample t of trace k (N traces of S samples).
    // matrix: scratch of at least min(N, S)^2 doubles.
    static double Evaluate(int algorithm, const double* x, int traces, int samples, double* matrix);

    int Width() const { return width_; }

private:
    struct Scratch {
        std::vector<double> window, matrix, batch; // batch: one per layer of a tile
    };
    static constexpr int kTileLayers = 8; // z layers a job computes together
    // Layers [zFirst, zLast) (all with their whole window inside the grid) on
    // all threads, tile by tile: node (x, y, z) of the values at in[x + nx * y
    // + nx * ny * (z - inFirst)], of the result at out[... (z - outFirst)];
    // report(layers done) from the calling thread.
    void RunLayers(const float* in, std::int32_t inFirst, float* out, std::int32_t outFirst, int nx, int ny,
                   int zFirst, int zLast, const std::function<void(std::size_t)>& report) const;
    int algorithm_, width_;
    const CoherenceShape& shape_;
    mutable std::vector<Scratch> scratch_;
};

// The largest eigenvalue of the symmetric n x n matrix a (row-major,
// overwritten) over the sum of its eigenvalues, by cyclic Jacobi rotations
// until the off-diagonal part is negligible against the trace; 0 for a
// matrix whose trace is not positive.
double LargestEigenvalueShare(double* a, int n);

} // namespace vox
