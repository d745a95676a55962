#pragma once
// Radial basis interpolation with the multiquadric phi(r^2) = sqrt(r^2 + 2.5e-7):
// the weights w = A^-1 v solve A[p][q] = phi(|P_p - P_q|^2) over the points,
// and a position X gets sum_p w_p phi(|X - P_p|^2). Over all points at once,
// or over overlapping blocks of the distinct coordinates for large sets.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vox {

struct GriddingJob;

// A system of N points needs a dense double matrix of 8 N^2 bytes and on the
// order of N^3 operations. It is solved when that matrix (and a margin) fits
// in the memory the system can give; otherwise it is refused with
// "内存不足，程序无法继续运行！" and the figures, before anything is allocated.
std::uint64_t AvailableMemory();
std::uint64_t SystemMemoryNeeded(std::size_t points);
// True when a system of `points` points fits in `available` bytes; otherwise
// shows the message (the point count, the memory needed and available).
bool CheckSystemMemory(std::size_t points, std::uint64_t available);

// Blocks of the blocked method holding fewer points than this are solved on
// this many points nearest their centre.
constexpr std::size_t kBlockMinimumPoints = 16;

// Solves a x = b for the n x n row-major matrix a by LU factorisation with
// partial pivoting (row interchanges), blocked: blocks of columns brought up
// to date with the panels left of them and factorised in turn, on `threads`
// threads (0: the kernels' number; the result does not depend on it, bit for
// bit). a is overwritten (U from the diagonal up; below it each panel's
// multipliers, in the row order of that panel's factorisation) and b (n
// values) by x. Returns 1, or -1 when a pivot's magnitude plus 1 equals
// 1 (a singular system: a and b are then left part-way). Progress
// "插值计算..." unless quiet.
int SolveLinearSystem(double* a, int n, double* b, bool quiet = false, int threads = 0);

// Least squares: a basic solution x of min |A x - b| by Householder QR with
// column pivoting (columns beyond the numerical rank get 0). a is n x n
// row-major and is overwritten; b (n values) becomes x. Returns the rank found.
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
// Builds and solves the system of the merged points in double precision by
// SolveLinearSystem; a singular system is solved by least squares instead. Returns 1, or -1 after
// "内存不足，程序无法继续运行！" (CheckSystemMemory refused, or allocation failed).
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
// A block's system holds the points within its distinct-coordinate range on
// every axis, or, when those are fewer than kBlockMinimumPoints, that many
// points nearest the block's centre (the midpoint of its first and last
// distinct coordinate per axis; ties to the earlier point). Each block
// evaluates the grid nodes whose positions lie within its range, the first
// block along an axis reaching down to node 0 and the last up to the last
// node, so that every node gets a value; a node reached by several blocks
// takes their running mean. Returns 1, or -1 after
// "内存不足，程序无法继续运行！" (a block too large for memory is refused
// before any block is solved).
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
