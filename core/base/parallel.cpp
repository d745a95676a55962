/*
 * Items are handed out one at a time from a shared atomic counter to the calling thread and its
 * helpers, so uneven items balance themselves. The first failure is kept until all helpers are
 * joined, then rethrown to the caller.
 */
#include "core/base/parallel.h"

#include <algorithm>
#include <atomic>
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

int ParallelThreads()
{
    const int t = g_threads.load();
    if (t > 0)
        return t;
    const unsigned hw = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown. The cap of 64 applies only to
    // this default, not to a set value.
    return hw == 0 ? 1 : int(std::min(hw, 64u));
}

void SetParallelThreads(int threads) { g_threads.store(std::max(0, threads)); }

std::size_t ParallelWorkers(std::size_t count, std::size_t maxWorkers)
{
    std::size_t n = std::size_t(ParallelThreads());
    if (maxWorkers > 0)
        n = std::min(n, maxWorkers);
    // At least 1 even for no items, since the calling thread always takes part.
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
            // fetch_add gives each index to one thread; next may run past count, which just ends
            // the loop.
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
        // Reserved up front so that adding a started thread never reallocates.
        helpers.reserve(wanted);
        for (std::size_t t = 1; t < wanted; ++t)
            helpers.emplace_back(run, t, false);
    } catch (const std::system_error&) {
        // Fewer threads: those started and the calling thread do the work.
    } catch (const std::bad_alloc&) {
    }
    // run lets no exception out, so the joins below are always reached.
    run(0, true);
    for (auto& t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    if (report)
        report(count);
}

} // namespace vox
