// Coherence of a 128 x 128 x 128 volume (layers bent by a dome and cut by a
// fault, with noise): eigenstructure with window shape 0 and width 3, and
// cross-correlation and similarity over the same window, on every core and
// on one.
//
//   bench_coherence [benchmark flags]
//   bench_coherence --dump=DIR   writes DIR/volume.f32 (float32, x fastest) and
//                                DIR/eigen.f32 (our eigenstructure result, no-value
//                                nodes as NaN) and exits
//
// bench/coherence_peer.sh runs NumPy's batched eigvalsh on the same window
// matrices and prints the ratio.
//
// BM_CoherenceSize_ALG_N: the same layers on an N^3 volume (256 and 512) on
// every core the run may use, window shape 0 and width 2, the arrays on large
// pages as the program keeps them: the cost per node should not grow with N.
// Run it pinned (taskset -c 0-6); it prints each algorithm's 512^3 time over
// its 256^3 time (the nodes grow 8.1x; target <= 9).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/base/largepages.h"
#include "core/base/parallel.h"
#include "core/volume/coherence.h"
#include "core/volume/processing.h"

namespace {

constexpr int kSize = 128;

const std::vector<float>& Volume()
{
    static const std::vector<float> v = [] {
        std::vector<float> values(std::size_t(kSize) * kSize * kSize);
        std::uint32_t seed = 12345;
        std::size_t n = 0;
        for (int k = 0; k < kSize; ++k)
            for (int j = 0; j < kSize; ++j)
                for (int i = 0; i < kSize; ++i, ++n) {
                    seed = seed * 1664525u + 1013904223u;
                    const double noise = (seed >> 8) / double(1u << 24) - 0.5;
                    const double dome = 8.0 * std::exp(-((i - 64.0) * (i - 64.0) + (j - 50.0) * (j - 50.0)) / 900.0);
                    const double fault = i + 0.5 * j > 110 ? 6.0 : 0.0;
                    values[n] = float(std::sin(0.45 * (k + dome + fault)) + 0.2 * noise);
                }
        return values;
    }();
    return v;
}

void Coherence(benchmark::State& state, int algorithm, int threads)
{
    const std::vector<float>& in = Volume();
    std::vector<float> out(in.size());
    vox::SetParallelThreads(threads);
    vox::CoherenceRun run(algorithm, 0, 3);
    run.Allocate(kSize - 6);
    for (auto _ : state) {
        run.Run(in.data(), out.data(), kSize, kSize, kSize, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    vox::SetParallelThreads(0);
    state.counters["nodes"] = double((kSize - 6) * (kSize - 2) * (kSize - 2));
}

void BM_Eigenstructure(benchmark::State& s) { Coherence(s, 2, 0); }
void BM_Eigenstructure_OneThread(benchmark::State& s) { Coherence(s, 2, 1); }
void BM_CrossCorrelation(benchmark::State& s) { Coherence(s, 0, 0); }
void BM_Similarity(benchmark::State& s) { Coherence(s, 1, 0); }
// An n^3 volume of the same kind of layers (without noise), made on every core.
std::vector<float> LargeVolume(int n)
{
    std::vector<float> values;
    vox::ResizeOnLargePages(values, std::size_t(n) * n * n);
    vox::ParallelFor(std::size_t(n), [&](std::size_t k, std::size_t) {
        const double scale = 128.0 / n;
        float* plane = values.data() + k * std::size_t(n) * std::size_t(n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double x = i * scale, y = j * scale;
                const double dome = 8.0 * std::exp(-((x - 64.0) * (x - 64.0) + (y - 50.0) * (y - 50.0)) / 900.0);
                const double fault = x + 0.5 * y > 110 ? 6.0 : 0.0;
                plane[std::size_t(i) + std::size_t(n) * std::size_t(j)] =
                    float(std::sin(0.45 * (double(k) * scale + dome + fault)) + 0.01 * ((i * 7 + j * 13 + int(k) * 5) % 17));
            }
    });
    return values;
}

void CoherenceSize(benchmark::State& state, int algorithm, int n)
{
    const std::vector<float> in = LargeVolume(n);
    std::vector<float> out;
    vox::ResizeOnLargePages(out, in.size());
    vox::CoherenceRun run(algorithm, 0, 2);
    run.Allocate(std::size_t(n - 4));
    for (auto _ : state) {
        run.Run(in.data(), out.data(), n, n, n, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["threads"] = double(vox::ParallelThreads());
    state.counters["ns_per_node"] =
        benchmark::Counter(double(n - 4) * double(n - 2) * double(n - 2), benchmark::Counter::kIsIterationInvariantRate |
                                                                              benchmark::Counter::kInvert);
}

BENCHMARK(BM_Eigenstructure)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_Eigenstructure_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_CrossCorrelation)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_Similarity)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly();

bool Write(const std::string& path, const std::vector<float>& v)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(v.data(), sizeof(float), v.size(), f) == v.size();
    if (f)
        std::fclose(f);
    return ok;
}

int Dump(const std::string& dir)
{
    const std::vector<float>& in = Volume();
    std::vector<float> out(in.size(), vox::kNotComputed);
    vox::CoherenceRun run(2, 0, 3);
    run.Allocate(kSize - 6);
    run.Run(in.data(), out.data(), kSize, kSize, kSize, nullptr);
    if (!Write(dir + "/volume.f32", in) || !Write(dir + "/eigen.f32", out)) {
        std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--dump=", 7) == 0)
            return Dump(argv[i] + 7);
    const char* names[3] = {"cross-correlation", "similarity", "eigenstructure"};
    for (int algorithm = 0; algorithm < 3; ++algorithm)
        for (int n : {256, 512})
            benchmark::RegisterBenchmark(("BM_CoherenceSize_" + std::to_string(algorithm) + "_" + std::to_string(n)).c_str(),
                                         [algorithm, n](benchmark::State& s) { CoherenceSize(s, algorithm, n); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(3);
    voxbench::RatioReporter reporter;
    if (auto done = voxbench::RunBenchmarks(argc, argv, reporter))
        return *done;
    reporter.PrintRatio("eigenstructure 128^3, all threads / one", "BM_Eigenstructure", "BM_Eigenstructure_OneThread", "< 1");
    for (int algorithm = 0; algorithm < 3; ++algorithm) {
        const std::string label = std::string("coherence 512^3 / 256^3, ") + names[algorithm] + ", " +
                                  std::to_string(vox::ParallelThreads()) + " threads";
        const std::string a = "BM_CoherenceSize_" + std::to_string(algorithm);
        reporter.PrintRatio(label.c_str(), a + "_512", a + "_256", "<= 9");
    }
    benchmark::Shutdown();
    return 0;
}
