#include "core/base/parallel.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sched.h>
#include <string>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace vox {

namespace {
std::atomic<int> g_threads{0};
} // namespace

int CpuQuotaThreads(const std::string& cpuMax)
{
    // cgroup v2 "cpu.max": "QUOTA PERIOD" or "max PERIOD".
    std::ifstream in(cpuMax);
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0)
        return 0;
    try {
        const long long q = std::stoll(quota);
        if (q <= 0)
            return 0;
        return int(std::max<long long>(1, (q + period - 1) / period));
    } catch (...) {
        return 0;
    }
}

static int AllowedCores()
{
    int n = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
    if (n <= 0) {
        const unsigned hw = std::thread::hardware_concurrency();
        n = hw == 0 ? 1 : int(hw);
    }
    if (const int quota = CpuQuotaThreads("/sys/fs/cgroup/cpu.max"); quota > 0)
        n = std::min(n, quota);
    return std::clamp(n, 1, 256);
}

namespace {
thread_local int t_callerThreads = 0;
} // namespace

CallerThreads::CallerThreads(int threads) : previous_(t_callerThreads) { t_callerThreads = std::max(0, threads); }
CallerThreads::~CallerThreads() { t_callerThreads = previous_; }

int ParallelThreads()
{
    if (t_callerThreads > 0)
        return t_callerThreads;
    const int t = g_threads.load();
    if (t > 0)
        return t;
    static const int allowed = AllowedCores();
    return allowed;
}

void SetParallelThreads(int threads) { g_threads.store(std::max(0, threads)); }

std::size_t ParallelWorkers(std::size_t count, std::size_t maxWorkers)
{
    std::size_t n = std::size_t(ParallelThreads());
    if (maxWorkers > 0)
        n = std::min(n, maxWorkers);
    return std::max<std::size_t>(1, std::min(n, count));
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body,
                 const std::function<void(std::size_t)>& report, std::size_t maxWorkers)
{
    const std::size_t wanted = ParallelWorkers(count, maxWorkers);
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto run = [&](std::size_t worker, bool caller) {
        try {
            for (std::size_t item; !stop.load(std::memory_order_relaxed) && (item = next.fetch_add(1)) < count;) {
                body(item, worker);
                const std::size_t finished = done.fetch_add(1) + 1;
                if (caller && report)
                    report(finished);
            }
        } catch (...) {
            stop = true;
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(wanted);
        for (std::size_t t = 1; t < wanted; ++t)
            helpers.emplace_back(run, t, false);
    } catch (const std::system_error&) {
        // Fewer threads: those started and the calling thread do the work.
    } catch (const std::bad_alloc&) {
    }
    run(0, true);
    for (auto& t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    if (report)
        report(count);
}

} // namespace vox
