// The cost of the parallel loop itself, the thread count as the argument:
//
//   BM_EmptyLoop     ParallelFor over as many empty items as threads: what a
//                    loop costs beyond its work (starting or waking the
//                    helpers, waiting for them at the end)
//   BM_ShortPhase    as many items as threads, each 50 us of work on its
//                    thread: one short phase of a command (no-value marks,
//                    a range, a slab of planes); the ideal is 50 us
//   BM_Phases20      twenty such phases in a row, as a whole command runs
//                    them; the ideal is 1 ms
//
// Run pinned to as many cores as threads, e.g. `taskset -c 0-6
// bench_parallel`, on an otherwise idle machine for figures that repeat.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

#include "core/base/parallel.h"

namespace {

void Work(std::chrono::microseconds length)
{
    const auto until = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < until) {
    }
}

void Loops(benchmark::State& state, int phases, std::chrono::microseconds item)
{
    const int threads = int(state.range(0));
    vox::SetParallelThreads(threads);
    for (auto _ : state) {
        for (int p = 0; p < phases; ++p)
            vox::ParallelFor(std::size_t(threads), [&](std::size_t, std::size_t) {
                if (item.count() > 0)
                    Work(item);
            });
    }
    vox::SetParallelThreads(0);
    state.counters["threads"] = threads;
}

void BM_EmptyLoop(benchmark::State& state) { Loops(state, 1, std::chrono::microseconds(0)); }
void BM_ShortPhase(benchmark::State& state) { Loops(state, 1, std::chrono::microseconds(50)); }
void BM_Phases20(benchmark::State& state) { Loops(state, 20, std::chrono::microseconds(50)); }

} // namespace

BENCHMARK(BM_EmptyLoop)->Arg(2)->Arg(4)->Arg(7)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortPhase)->Arg(2)->Arg(4)->Arg(7)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Phases20)->Arg(7)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
