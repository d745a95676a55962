#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <numeric>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/base/parallel.h"

using namespace vox;

namespace {

// Restores the default thread count after a test changed it.
struct ThreadsGuard {
    // Zero stands for the default. As a destructor this runs also when an ASSERT leaves the test
    // early.
    ~ThreadsGuard() { SetParallelThreads(0); }
};

// The threads that ran a loop's items and the worker numbers they gave.
struct Seen {
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::set<std::size_t> workers;
    void add(std::size_t worker)
    {
        std::lock_guard<std::mutex> guard(lock);
        threads.insert(std::this_thread::get_id());
        workers.insert(worker);
    }
};

// Items long enough that helpers wake up and join before the caller is done.
void Busy() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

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
        // Together with the sum, a minimum of 1 proves that no item was done twice.
        EXPECT_EQ(*std::min_element(hits.begin(), hits.end()), 1) << threads;
        EXPECT_FALSE(reportedElsewhere);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), 1000u);
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    }
}

TEST(ParallelFor, AnExceptionOnAHelperThreadReachesTheCallerOnceEveryHelperLeft)
{
    ThreadsGuard guard;
    SetParallelThreads(4);
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> started{0}, inside{0};
        const std::thread::id caller = std::this_thread::get_id();
        int insideAtCatch = -1;
        try {
            ParallelFor(10000, [&](std::size_t, std::size_t) {
                ++started;
                ++inside;
                // Thrown by whichever thread is not the caller (or by the caller when it is alone).
                const bool helper = std::this_thread::get_id() != caller;
                if (helper || ParallelWorkers(10000) == 1) {
                    --inside;
                    throw std::runtime_error("no room");
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                --inside;
            });
        } catch (const std::runtime_error&) {
            insideAtCatch = inside.load();
        }
        EXPECT_EQ(insideAtCatch, 0) << "thrown, or rethrown while an item still ran";
        EXPECT_LT(started.load(), 10000); // the loop stopped early
    }
    // The threads serve the next loop in full.
    std::vector<int> hits(5000, 0);
    ParallelFor(hits.size(), [&](std::size_t i, std::size_t) { ++hits[i]; });
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), 5000);

    // An exception in a nested loop on a helper reaches the outermost caller.
    EXPECT_THROW(ParallelFor(8, [&](std::size_t outer, std::size_t) {
        ParallelFor(50, [&](std::size_t inner, std::size_t) {
            Busy();
            if (outer == 5 && inner == 7)
                throw std::logic_error("inner");
        });
    }), std::logic_error);
}

TEST(ParallelFor, NestedLoopsFinishOnTheirTeamsThreads)
{
    ThreadsGuard guard;
    struct Case {
        int threads;
        std::size_t outer, inner;
    };
    // More outer items than threads (every thread busy when the inner loops
    // start), fewer (inner loops may take the idle ones), and one.
    // More threads kept than these loops may use.
    SetParallelThreads(8);
    ParallelFor(64, [](std::size_t, std::size_t) { Busy(); });
    for (const Case c : {Case{4, 16, 40}, Case{4, 2, 60}, Case{6, 1, 80}, Case{1, 3, 10}}) {
        SetParallelThreads(c.threads);
        std::vector<std::atomic<int>> hits(c.outer * c.inner);
        Seen seen;
        std::atomic<bool> badWorker{false};
        ParallelFor(c.outer, [&](std::size_t o, std::size_t) {
            const std::size_t workers = ParallelWorkers(c.inner);
            ParallelFor(c.inner, [&](std::size_t i, std::size_t worker) {
                badWorker = badWorker || worker >= workers;
                seen.add(worker);
                Busy();
                ++hits[o * c.inner + i];
            });
        });
        for (std::size_t i = 0; i < hits.size(); ++i)
            ASSERT_EQ(hits[i].load(), 1) << c.threads << " " << c.outer << " " << i;
        EXPECT_FALSE(badWorker);
        // The inner loops run on no more threads than the outermost call has.
        EXPECT_LE(seen.threads.size(), std::size_t(c.threads)) << c.outer;
        if (c.outer == 2) {
            EXPECT_GT(seen.threads.size(), 2u) << "idle threads joined the inner loops";
        }
    }
}

TEST(ParallelFor, TwoCallersAtOnceEachKeepTheirCount)
{
    ThreadsGuard guard;
    SetParallelThreads(8);
    // Each caller runs loops in turn, one within CallerThreads(count): items
    // all done once, worker numbers below the count, no more distinct threads.
    auto caller = [](int count, std::size_t items, bool& ok) {
        CallerThreads scope(count);
        ok = true;
        for (int loop = 0; loop < 40 && ok; ++loop) {
            std::vector<int> hits(items, 0);
            Seen seen;
            std::size_t reports = 0;
            std::atomic<bool> otherCount{false};
            ParallelFor(items, [&](std::size_t i, std::size_t worker) {
                seen.add(worker);
                // A loop an item starts follows the caller's count on any thread.
                otherCount = otherCount || ParallelThreads() != count;
                if (loop % 8 == 0)
                    Busy();
                ++hits[i];
            }, [&](std::size_t) { ++reports; });
            ok = std::count(hits.begin(), hits.end(), 1) == std::ptrdiff_t(items) &&
                 seen.threads.size() <= std::size_t(count) && *seen.workers.rbegin() < std::size_t(count) &&
                 reports > 0 && !otherCount;
        }
    };
    bool ok2 = false, ok5 = false, ok3 = false;
    std::thread a(caller, 2, 300, std::ref(ok2));
    std::thread b(caller, 5, 500, std::ref(ok5));
    caller(3, 200, ok3);
    a.join();
    b.join();
    EXPECT_TRUE(ok2);
    EXPECT_TRUE(ok5);
    EXPECT_TRUE(ok3);
}

TEST(ParallelFor, AForkedChildRunsLoopsOfItsOwnAndExits)
{
    ThreadsGuard guard;
    SetParallelThreads(4);
    // The parent's helpers exist (and some stay parked) when it forks.
    std::vector<int> before(2000, 0);
    ParallelFor(before.size(), [&](std::size_t i, std::size_t) { ++before[i]; });
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20); // a child that hangs dies instead
        int status = 0;
        for (int loop = 0; loop < 5; ++loop) {
            std::vector<int> hits(1000, 0);
            Seen seen;
            ParallelFor(hits.size(), [&](std::size_t i, std::size_t worker) {
                seen.add(worker);
                if (i % 50 == 0)
                    Busy();
                ++hits[i];
            });
            if (std::count(hits.begin(), hits.end(), 1) != 1000 || *seen.workers.rbegin() >= 4)
                status = 1;
        }
#if defined(__SANITIZE_ADDRESS__)
        // The leak check at exit cannot run in the child of a process with
        // threads (it looks for the parent's); the whole program's exit
        // under it shows that the kept threads leave nothing behind.
        ::_exit(status);
#else
        // Leaves through exit(): the kept threads must not hold it up.
        std::exit(status);
#endif
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent's pool still serves it.
    ParallelFor(before.size(), [&](std::size_t i, std::size_t) { ++before[i]; });
    EXPECT_EQ(std::count(before.begin(), before.end(), 2), 2000);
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
