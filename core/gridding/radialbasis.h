#pragma once
// Radial basis interpolation with the multiquadric phi(r^2) = sqrt(r^2 + 2.5e-7):
// the weights w = A^-1 v solve A[p][q] = phi(|P_p - P_q|^2) over the points,
// and a position X gets sum_p w_p phi(|X - P_p|^2). Over all points at once,
// or over overlapping blocks of the distinct coordinates for large sets.
#include <cstddef>
#include <utility>
#include <vector>

namespace vox {

struct GriddingJob;

// The largest system solved: this many distinct points. A system of N points
// needs a dense float matrix of 4 N^2 bytes and on the order of N^3
// operations: 4096 points take 64 MB and about ten seconds on two cores,
// and time grows with the cube. Larger sets are refused with
// "内存不足，程序无法继续运行！" before anything is allocated.
constexpr int kMaxSystemPoints = 4096;

// Inverts the n x n row-major matrix a in place by Gauss-Jordan elimination
// with complete pivoting. Returns 1, or -1 when a pivot's magnitude plus 1
// equals 1 (the matrix is then left part-way). Progress "插值计算..." every 10
// pivots, unless quiet. Rows are updated in parallel; every element sees the
// same operations in the same order as in the plain loop.
int InvertMatrix(float* a, int n, bool quiet = false);

// Least squares in double precision: a basic solution x of min |A x - b| by
// Householder QR with column pivoting (columns beyond the numerical rank get
// 0). a is n x n row-major and is overwritten; b (n values) becomes x.
// Returns the rank found.
int SolveLeastSquares(std::vector<double>& a, int n, std::vector<double>& b);

// Points with identical coordinates merged into one with the mean value, in
// the order of each group's first point.
struct MergedPoints {
    std::vector<float> x, y, z;
    std::vector<double> v;
    std::size_t size() const { return x.size(); }
};
// idx: the points to take (all n when null). May throw std::bad_alloc.
void MergeDuplicatePoints(int n, const float* x, const float* y, const float* z, const float* v,
                          const std::vector<int>* idx, MergedPoints& out);

// The interpolant of one system: the points and their weights.
struct RbfSystem {
    std::vector<double> x, y, z, w;
};
// Builds and solves the system of the merged points: the float matrix inverted
// by InvertMatrix, the weights summed in double; a singular system is solved by
// least squares in double instead. Returns 1, or -1 after
// "内存不足，程序无法继续运行！" (more than kMaxSystemPoints points, or memory).
int SolveRadialBasis(const MergedPoints& points, RbfSystem& system, bool quiet);
// The interpolant at `count` positions X[0..] of the row at (Y, Z), each a
// sum over the points in order. X must be readable up to the next multiple of
// 8; scratch holds at least as many doubles as the system has points.
void EvaluateRadialBasis(const RbfSystem& system, double Y, double Z, const double* X, std::size_t count,
                         double* out, double* scratch);

// Whole-set method: every node of the nx*ny*nz grid gets the interpolant over
// all points. Returns 1, or -1 after "内存不足，程序无法继续运行！" (grid untouched).
int FillRadialBasis(int n, const float* x, const float* y, const float* z, const float* v, float* grid,
                    double xMin, double xMax, double yMin, double yMax, double zMin, double zMax,
                    int nx, int ny, int nz);

// Blocked method over the job's distinct coordinate lists and block sizes.
// Every node starts at valueMax + 10; each block's interpolant is evaluated at
// positions stepping by the grid spacing from the block's first distinct
// coordinates to one spacing past its last, and the node under each position
// (inside the grid on every axis) takes the running mean of the blocks that
// reach it. Returns 1, or -1 after "内存不足，程序无法继续运行！" (a block above
// kMaxSystemPoints points is refused before any block is solved).
int FillRadialBasisBlocked(const GriddingJob& job, float* grid);

// Distinct coordinates per block along an axis with `distinct` coordinates and
// the block size asked for: all of them when there are fewer than 4/3 of the
// size, the size less 5 when the last block would keep under a third of it,
// else the size; never below 1.
int EffectiveBlockSize(int distinct, int blockSize);
// The blocks along such an axis as ranges [first, last] of list positions:
// block b = 1, 2, ... ends at min(b*E, distinct - 1) and starts E/3 before the
// previous block's end (the first at 0), until b*E reaches the count.
std::vector<std::pair<int, int>> BlockRanges(int distinct, int blockSize);

} // namespace vox
