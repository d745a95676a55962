// Gridding of scattered points: global inverse-distance weighting of 20,000
// points onto 64 x 64 x 64 nodes, the whole-set radial basis method with
// 2,000 points onto 32 x 32 x 32 nodes (a double-precision solve), and the
// blocked method with the 20,000 points onto 32 x 32 x 32 nodes (blocks of 30
// distinct coordinates: nearly every block is solved on the 16 points nearest
// its centre), each on all threads and on one. The
// peers (the same weighting in NumPy, SciPy's RBFInterpolator) run on the same
// points from bench/gridding_peer.sh, which reads them from --dump=DIR.
//
//   bench_gridding                 both kernels, on all threads and on one
//   bench_gridding --dump=DIR      writes DIR/idw_points.f32, DIR/rbf_points.f32
//                                  (x, y, z, v float32 per point) and our grids
//                                  DIR/idw_grid.f32, DIR/rbf_grid.f32, then exits
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/gridding/gridding.h"
#include "core/gridding/interpolation.h"
#include "core/gridding/radialbasis.h"

namespace {

constexpr int kIdwPoints = 20000, kIdwNodes = 64;
constexpr int kRbfPoints = 2000, kRbfNodes = 32;
constexpr double kExtent = 1000.0; // points and grid over [0, 1000] on each axis

struct PointSet {
    std::vector<float> x, y, z, v;
};

// Scattered samples of a smooth field with some noise, reproducible.
PointSet MakePoints(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, kExtent), noise(-0.05, 0.05);
    PointSet p;
    for (int i = 0; i < n; ++i) {
        const double x = u(rng), y = u(rng), z = u(rng);
        p.x.push_back(float(x));
        p.y.push_back(float(y));
        p.z.push_back(float(z));
        p.v.push_back(float(2 + std::sin(x / 150) * std::cos(z / 200) + y / 1000 + noise(rng)));
    }
    return p;
}

const PointSet& IdwPoints()
{
    static const PointSet p = MakePoints(kIdwPoints, 20261);
    return p;
}
const PointSet& RbfPoints()
{
    static const PointSet p = MakePoints(kRbfPoints, 20262);
    return p;
}

void Idw(const PointSet& p, std::vector<float>& grid)
{
    grid.resize(std::size_t(kIdwNodes) * kIdwNodes * kIdwNodes);
    vox::FillGlobalIdw(int(p.x.size()), p.x.data(), p.y.data(), p.z.data(), p.v.data(), grid.data(), 0, kExtent, 0,
                       kExtent, 0, kExtent, kIdwNodes, kIdwNodes, kIdwNodes);
}

bool Rbf(const PointSet& p, std::vector<float>& grid)
{
    grid.resize(std::size_t(kRbfNodes) * kRbfNodes * kRbfNodes);
    return vox::FillRadialBasis(int(p.x.size()), p.x.data(), p.y.data(), p.z.data(), p.v.data(), grid.data(), 0,
                                kExtent, 0, kExtent, 0, kExtent, kRbfNodes, kRbfNodes, kRbfNodes) == 1;
}

void RunIdw(benchmark::State& state, int threads)
{
    vox::SetParallelThreads(threads);
    std::vector<float> grid;
    for (auto _ : state) {
        Idw(IdwPoints(), grid);
        benchmark::DoNotOptimize(grid.data());
    }
    state.counters["threads"] = double(vox::ParallelThreads());
    vox::SetParallelThreads(0);
}

void RunRbf(benchmark::State& state, int threads)
{
    vox::SetParallelThreads(threads);
    std::vector<float> grid;
    for (auto _ : state) {
        if (!Rbf(RbfPoints(), grid))
            state.SkipWithError("radial basis failed");
        benchmark::DoNotOptimize(grid.data());
    }
    state.counters["threads"] = double(vox::ParallelThreads());
    vox::SetParallelThreads(0);
}

// The blocked method over the weighting's points, with the distinct lists the
// dialog would find.
void RunBlocked(benchmark::State& state, int threads)
{
    const PointSet& p = IdwPoints();
    vox::PointSet set;
    set.x = p.x, set.y = p.y, set.z = p.z, set.value = p.v;
    set.xMin = set.yMin = set.zMin = 0;
    set.xMax = set.yMax = set.zMax = kExtent;
    const double bucket = kExtent / (p.x.size() - 1);
    std::array<std::vector<float>, 3> distinct;
    if (!vox::AnalyseDistinctCoordinates(set, {bucket, bucket, bucket}, distinct)) {
        state.SkipWithError("no memory for the distinct lists");
        return;
    }
    vox::GriddingJob job;
    job.pointCount = int(p.x.size());
    job.x = p.x.data(), job.y = p.y.data(), job.z = p.z.data(), job.v = p.v.data();
    job.xMax = job.yMax = job.zMax = kExtent;
    job.valueMin = *std::min_element(p.v.begin(), p.v.end());
    job.valueMax = *std::max_element(p.v.begin(), p.v.end());
    job.nx = job.ny = job.nz = kRbfNodes;
    for (int a = 0; a < 3; ++a)
        job.distinct[std::size_t(a)] = &distinct[std::size_t(a)];
    vox::SetParallelThreads(threads);
    std::vector<float> grid(std::size_t(kRbfNodes) * kRbfNodes * kRbfNodes);
    for (auto _ : state) {
        if (vox::FillRadialBasisBlocked(job, grid.data()) != 1)
            state.SkipWithError("blocked radial basis failed");
        benchmark::DoNotOptimize(grid.data());
    }
    state.counters["threads"] = double(vox::ParallelThreads());
    vox::SetParallelThreads(0);
}

void BM_GlobalIdw(benchmark::State& state) { RunIdw(state, 0); }
void BM_GlobalIdwOneThread(benchmark::State& state) { RunIdw(state, 1); }
void BM_RadialBasis(benchmark::State& state) { RunRbf(state, 0); }
void BM_RadialBasisOneThread(benchmark::State& state) { RunRbf(state, 1); }
void BM_RadialBasisBlocked(benchmark::State& state) { RunBlocked(state, 0); }
void BM_RadialBasisBlockedOneThread(benchmark::State& state) { RunBlocked(state, 1); }

BENCHMARK(BM_GlobalIdw)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_GlobalIdwOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RadialBasis)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RadialBasisOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RadialBasisBlocked)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RadialBasisBlockedOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

bool WriteFloats(const std::string& path, const std::vector<std::vector<float>>& columns)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const std::size_t n = columns[0].size();
    std::vector<float> rows;
    for (std::size_t i = 0; i < n; ++i)
        for (const auto& c : columns)
            rows.push_back(c[i]);
    const bool ok = std::fwrite(rows.data(), sizeof(float), rows.size(), f) == rows.size();
    return std::fclose(f) == 0 && ok;
}

int Dump(const std::string& dir)
{
    const PointSet& a = IdwPoints();
    const PointSet& b = RbfPoints();
    std::vector<float> idw, rbf;
    Idw(a, idw);
    Rbf(b, rbf);
    const bool ok = WriteFloats(dir + "/idw_points.f32", {a.x, a.y, a.z, a.v}) &&
                    WriteFloats(dir + "/rbf_points.f32", {b.x, b.y, b.z, b.v}) &&
                    WriteFloats(dir + "/idw_grid.f32", {idw}) && WriteFloats(dir + "/rbf_grid.f32", {rbf});
    if (!ok)
        std::fprintf(stderr, "bench_gridding: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--dump=", 7) == 0)
            return Dump(argv[i] + 7);
    voxbench::RatioReporter reporter;
    if (auto done = voxbench::RunBenchmarks(argc, argv, reporter))
        return *done;
    // The speed-up of the threads; the peers' ratios come from gridding_peer.sh.
    reporter.PrintRatio("global weighting, all threads / one", "BM_GlobalIdw", "BM_GlobalIdwOneThread", "< 1");
    reporter.PrintRatio("radial basis, all threads / one", "BM_RadialBasis", "BM_RadialBasisOneThread", "< 1");
    reporter.PrintRatio("blocked radial basis, all threads / one", "BM_RadialBasisBlocked",
                        "BM_RadialBasisBlockedOneThread", "< 1");
    benchmark::Shutdown();
    return 0;
}
