#pragma once
// Interpolation of scattered points onto a regular grid and the grid writers.
//
// Six methods, by the index of the gridding dialog's method list:
//   0 "近点线性插值"     binned writer, axis-wise linear fill
//   1 "近点Cube插值"     binned writer, shell inverse-distance fill
//   2 "局部距离加权插值" binned writer, shell inverse-distance fill (as 1)
//   3 "全局距离加权插值" direct writer, global inverse-distance weighting
//   4 "径向基函数插值"   direct writer, radial basis functions over all points
//   5 (unnamed)          direct writer, radial basis functions over blocks
// Every grid is written as a "DSGD" file through a temporary file and a rename.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/base/parallel.h"
#include "core/formats/gridfile.h"
#include "core/gridding/griddingjob.h"

namespace vox {

constexpr int kGridMethodCount = 6;

// Runs the method's writer. Returns 1, or -1 after the writer's message
// ("分配内存失败！", "写入GRD文件出错！", too few grid lines, or the kernel's own);
// no file is written then. `written`, if given, receives the header written.
int WriteGrid(const GriddingJob& job, int method, const std::string& path, GridHeader* written = nullptr);

// Binned writer (methods 0 to 2): the written grid has one line fewer per axis
// than the dialog's counts (at least 3 needed), each point sets the node of its
// cell, and the remaining nodes are filled in element order by the kernel.
int WriteGridBinned(const GriddingJob& job, int method, const std::string& path, GridHeader* written = nullptr);
// Direct writer (methods 3 to 5): the kernel fills every node of a grid with
// the dialog's counts (at least 2 needed), then the grid is written.
int WriteGridDirect(const GriddingJob& job, int method, const std::string& path, GridHeader* written = nullptr);

// The work grid of the binned methods. A node is empty until binning or the
// fill sets it; nodes filled earlier serve as data for later ones.
class BinnedGrid {
public:
    BinnedGrid(int nx, int ny, int nz, double valueMin, double valueMax); // may throw std::bad_alloc
    int nx() const { return nx_; }
    int ny() const { return ny_; }
    int nz() const { return nz_; }
    std::size_t Index(int i, int j, int k) const { return std::size_t(i) + std::size_t(nx_) * (std::size_t(j) + std::size_t(ny_) * std::size_t(k)); }
    bool Filled(int i, int j, int k) const { return filled_[Index(i, j, k)] != 0; }
    float Value(int i, int j, int k) const { return values_[Index(i, j, k)]; }
    void Set(int i, int j, int k, float v)
    {
        values_[Index(i, j, k)] = v;
        filled_[Index(i, j, k)] = 1;
    }
    const std::vector<float>& values() const { return values_; }
    std::vector<float>& values() { return values_; }

    // Axis-wise linear fill: along each axis the nearest filled nodes below and
    // at-or-above the node interpolated linearly; the mean over the axes that
    // have both, or valueMin when none has.
    float FillLinear(int i, int j, int k) const;
    // Shell fill: inverse squared node-step distance weighting over the first
    // shell d = 1, 2, ... (while d < nx/2) that holds a filled node inside the
    // grid; valueMin when none does or nx/2 <= 1.
    float FillShell(int i, int j, int k) const;

private:
    int nx_, ny_, nz_;
    double valueMin_;
    std::vector<float> values_;
    std::vector<std::uint8_t> filled_;
};

// Global inverse-distance weighting: every node of the nx*ny*nz grid gets
// sum(v/r^2)/sum(1/r^2) over all points (an r^2 of exactly 0 counts as 1e-11;
// no points give 0). Progress "插值计算..." stepped every 100 nodes. Nodes run
// in parallel; each node's sums are taken in point order, so the grid is the
// same whatever the number of threads.
void FillGlobalIdw(int n, const float* x, const float* y, const float* z, const float* v, float* grid,
                   double xMin, double xMax, double yMin, double yMax, double zMin, double zMax,
                   int nx, int ny, int nz);

// The kernels' threads: ParallelFor and ParallelThreads of core/base/parallel.h.

} // namespace vox
