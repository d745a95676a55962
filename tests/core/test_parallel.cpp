#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sched.h>
#include <string>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/base/parallel.h"

using namespace vox;

namespace {

// Restores the default thread count after a test changed it.
struct ThreadsGuard {
    ~ThreadsGuard() { SetParallelThreads(0); }
};

} // namespace

TEST(ParallelFor, EveryItemOnceReportsFromTheCallerAndEndsWithTheCount)
{
    ThreadsGuard guard;
    for (int threads : {1, 4}) {
        SetParallelThreads(threads);
        std::vector<int> hits(1000, 0);
        std::vector<std::size_t> reports;
        const std::thread::id caller = std::this_thread::get_id();
        bool reportedElsewhere = false;
        ParallelFor(hits.size(), [&](std::size_t i, std::size_t worker) {
            EXPECT_LT(worker, ParallelWorkers(hits.size()));
            ++hits[i];
        }, [&](std::size_t done) {
            reportedElsewhere |= std::this_thread::get_id() != caller;
            reports.push_back(done);
        });
        EXPECT_EQ(std::accumulate(hits.begin(), hits.end(), 0), 1000) << threads;
        EXPECT_EQ(*std::min_element(hits.begin(), hits.end()), 1) << threads;
        EXPECT_FALSE(reportedElsewhere);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), 1000u);
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    }
}

TEST(ParallelFor, AnExceptionOnAHelperThreadReachesTheCaller)
{
    ThreadsGuard guard;
    SetParallelThreads(4);
    std::atomic<int> started{0};
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_THROW(ParallelFor(10000, [&](std::size_t, std::size_t) {
        ++started;
        // Thrown by whichever thread is not the caller (or by the caller when it is alone).
        if (std::this_thread::get_id() != caller || ParallelWorkers(10000) == 1)
            throw std::runtime_error("no room");
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }), std::runtime_error);
    EXPECT_LT(started.load(), 10000); // the loop stopped early
}

TEST(ParallelThreads, TheDefaultHonoursTheCpuAffinityAndACgroupQuota)
{
    ThreadsGuard guard;
    SetParallelThreads(0);
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_LE(ParallelThreads(), CPU_COUNT(&set)); // never more threads than cores we may run on

    const std::string file = ::testing::TempDir() + "/cpu.max";
    struct Case {
        const char* text;
        int threads;
    };
    for (const Case& c : {Case{"200000 100000\n", 2}, Case{"150000 100000\n", 2}, Case{"50000 100000\n", 1},
                          Case{"max 100000\n", 0}, Case{"garbage\n", 0}, Case{"-1 100000\n", 0}}) {
        std::ofstream(file) << c.text;
        EXPECT_EQ(CpuQuotaThreads(file), c.threads) << c.text;
    }
    EXPECT_EQ(CpuQuotaThreads(file + ".missing"), 0);
}

TEST(ParallelThreads, CallerThreadsHoldForTheirOwnThreadOnly)
{
    SetParallelThreads(3);
    {
        CallerThreads one(1);
        EXPECT_EQ(ParallelThreads(), 1);
        EXPECT_EQ(ParallelWorkers(100), 1u);
        int seen = 0;
        std::thread other([&] { seen = ParallelThreads(); });
        other.join();
        EXPECT_EQ(seen, 3); // another thread keeps the process's count
        {
            CallerThreads five(5);
            EXPECT_EQ(ParallelWorkers(100), 5u);
        }
        EXPECT_EQ(ParallelThreads(), 1);
    }
    EXPECT_EQ(ParallelThreads(), 3);
    SetParallelThreads(0);
}
