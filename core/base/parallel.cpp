#include "core/base/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <fstream>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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
    // At least 1 even for no items, since the calling thread always takes part.
    return std::max<std::size_t>(1, std::min(n, count));
}

// ---------------------------------------------------------------------------
// The kept threads.
//
// Helper threads are started on first use and then parked on a condition
// variable between loops. A loop is posted as a Job; idle helpers join it,
// each taking a worker number of its own, and take items from the same
// counter as the calling thread. The calling thread never waits for a helper
// to start: it takes items until none is left, so it can always finish the
// loop alone, and then waits only for the helpers that joined and are still
// inside an item.
//
// A loop and the loops its items start (nested calls, on the calling thread
// or on a helper) share one Team: its helper slots are the threads the
// outermost caller may use beyond its own, so nested loops never run on more
// threads than that caller was given, and take those its loop leaves idle.
// Loops of different callers (the window's worker thread and the interface
// thread, several calls of the Python module) have teams of their own and
// share the helpers.
//
// The pool is never destroyed: its threads are detached and stay parked
// while the program exits, so no static destructor runs under a helper and
// exit never waits for one. A fork()ed child has none of the parent's
// helpers: it leaves the parent's pool untouched and starts one of its own.
namespace {

struct Team {
    std::size_t free = 0; // helper slots not in use (under the pool's lock)
};

struct Job {
    std::size_t count = 0;
    const std::function<void(std::size_t, std::size_t)>* body = nullptr;
    Team* team = nullptr;
    int callerThreads = 0;       // the calling thread's CallerThreads count, for loops its items start
    std::size_t helperSlots = 0; // worker numbers 1 .. helperSlots may join
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
    // Changed under the pool's lock:
    std::size_t joined = 0;             // worker numbers handed out
    std::atomic<std::size_t> inside{0}; // helpers that joined and have not left
    bool listed = false;                // still offered to idle helpers
    std::exception_ptr failure;
    std::condition_variable_any left; // a helper left the job
};

thread_local Team* t_team = nullptr; // the team of the loop whose item this thread runs

// Spinning a little before parking catches the next loop of a command's
// short phases without the wake-up latency of the kernel; the caller spins
// as long for the helpers' last items.
constexpr auto kSpin = std::chrono::microseconds(50);

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// The pool's lock is held for a few instructions at a time, by up to every
// helper at once as a loop starts and ends: waiting for it briefly beats
// sleeping in the kernel and being woken.
class PoolLock {
public:
    void lock()
    {
        for (int i = 0; i < 256; ++i) {
            if (mutex_.try_lock())
                return;
            CpuRelax();
        }
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

class Pool {
public:
    // Offers `job` to idle helpers, starting threads up to `helpers`.
    void Post(Job& job, std::size_t helpers)
    {
        std::size_t wake = 0;
        {
            std::lock_guard<PoolLock> lock(mutex_);
            Grow(helpers);
            try {
                jobs_.push_back(&job);
            } catch (const std::bad_alloc&) {
                return; // the caller runs the loop alone
            }
            job.listed = true;
            wake = std::min({job.helperSlots, job.team->free, idle_});
        }
        posted_.fetch_add(1, std::memory_order_release);
        for (std::size_t i = 0; i < wake; ++i)
            wakeUp_.notify_one();
    }

    // Called by the calling thread once it found no item left: no helper
    // joins any more; returns when every helper that joined has left.
    void Finish(Job& job)
    {
        std::unique_lock<PoolLock> lock(mutex_);
        Unlist(job);
        if (job.inside.load() == 0)
            return;
        // Helpers finish their last items about when the caller does: wait
        // a little before sleeping.
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (unsigned i = 1; job.inside.load(std::memory_order_acquire) > 0; ++i) {
            CpuRelax();
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= until)
                break;
        }
        lock.lock();
        job.left.wait(lock, [&] { return job.inside.load() == 0; });
    }

    // Keeps the first exception of the loop.
    void Fail(Job& job, std::exception_ptr e)
    {
        job.stop = true;
        std::lock_guard<PoolLock> lock(mutex_);
        if (!job.failure)
            job.failure = std::move(e);
    }

    Pool* abandoned = nullptr; // an earlier pool, left behind by fork()

private:
    void Grow(std::size_t helpers)
    {
        while (threads_ < helpers) {
            try {
                // Helpers take no signals sent to the process (an interrupt,
                // a child's end): those go to the program's own threads. The
                // faults of their own work (a mapped file cut short) stay theirs.
                sigset_t all, previous;
                sigfillset(&all);
                for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
                    sigdelset(&all, fault);
                pthread_sigmask(SIG_SETMASK, &all, &previous);
                try {
                    std::thread(&Pool::Work, this).detach();
                } catch (...) {
                    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
                    throw;
                }
                pthread_sigmask(SIG_SETMASK, &previous, nullptr);
                ++threads_;
            } catch (const std::system_error&) {
                return; // fewer helpers: those there are and the callers do the work
            } catch (const std::bad_alloc&) {
                return;
            }
        }
    }

    void Unlist(Job& job)
    {
        if (!job.listed)
            return;
        job.listed = false;
        jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    }

    Job* FindJob()
    {
        for (Job* job : jobs_)
            if (job->joined < job->helperSlots && job->team->free > 0 &&
                job->next.load(std::memory_order_relaxed) < job->count && !job->stop.load(std::memory_order_relaxed))
                return job;
        return nullptr;
    }

    void Work()
    {
        std::unique_lock<PoolLock> lock(mutex_);
        bool spun = false;
        for (;;) {
            Job* job = FindJob();
            if (!job) {
                // Spin once after a job, then look again (a loop may have
                // come just as the spin ended) before parking.
                if (!spun) {
                    spun = true;
                    Spin(lock);
                } else {
                    ++idle_;
                    wakeUp_.wait(lock);
                    --idle_;
                }
                continue;
            }
            spun = false;
            const std::size_t worker = ++job->joined;
            ++job->inside;
            --job->team->free;
            lock.unlock();
            Run(*job, worker);
            lock.lock();
            // No item left for anyone: stop offering the job.
            if (job->next.load(std::memory_order_relaxed) >= job->count || job->stop.load(std::memory_order_relaxed))
                Unlist(*job);
            ++job->team->free;
            if (--job->inside == 0)
                job->left.notify_all(); // under the lock: the caller cannot return before this
        }
    }

    // Waits a little, unlocked, for another loop to be posted.
    void Spin(std::unique_lock<PoolLock>& lock)
    {
        const unsigned seen = posted_.load(std::memory_order_acquire);
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (unsigned i = 1; posted_.load(std::memory_order_acquire) == seen; ++i) {
            CpuRelax();
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= until)
                break;
        }
        lock.lock();
    }

    void Run(Job& job, std::size_t worker);

    PoolLock mutex_;
    std::condition_variable_any wakeUp_;
    std::vector<Job*> jobs_;    // loops offered to idle helpers
    std::size_t threads_ = 0;   // helper threads started
    std::size_t idle_ = 0;      // helpers parked on wakeUp_
    std::atomic<unsigned> posted_{0};
};

std::atomic<Pool*> g_pool{nullptr};
std::atomic<bool> g_forkHandler{false};
Pool* g_abandoned = nullptr; // keeps pools left behind by fork() reachable

void ForgetPoolInChild()
{
    // Only the forking thread lives on in the child: the pool's helpers and
    // possibly a lock one of them held stay behind in the parent's copy.
    if (Pool* old = g_pool.exchange(nullptr)) {
        old->abandoned = g_abandoned;
        g_abandoned = old;
    }
}

Pool& ThePool()
{
    Pool* pool = g_pool.load(std::memory_order_acquire);
    if (pool)
        return *pool;
    auto* fresh = new Pool;
    if (!g_pool.compare_exchange_strong(pool, fresh, std::memory_order_acq_rel)) {
        delete fresh;
        return *pool;
    }
    if (!g_forkHandler.exchange(true))
        pthread_atfork(nullptr, nullptr, ForgetPoolInChild);
    return *fresh;
}

// Items of `job` as `worker` until none is left; the calling thread (worker
// 0) reports after each of its own items.
void RunItems(Job& job, std::size_t worker, const std::function<void(std::size_t)>* report)
{
    const auto& body = *job.body;
    for (std::size_t item; !job.stop.load(std::memory_order_relaxed) && (item = job.next.fetch_add(1)) < job.count;) {
        body(item, worker);
        const std::size_t finished = job.done.fetch_add(1) + 1;
        if (report && *report)
            (*report)(finished);
    }
}

void Pool::Run(Job& job, std::size_t worker)
{
    // Loops started by these items belong to the caller's team and follow
    // its thread count.
    Team* const team = t_team;
    const int callerThreads = t_callerThreads;
    t_team = job.team;
    t_callerThreads = job.callerThreads;
    try {
        RunItems(job, worker, nullptr);
    } catch (...) {
        Fail(job, std::current_exception());
    }
    t_team = team;
    t_callerThreads = callerThreads;
}

} // namespace

void ParallelFor(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body,
                 const std::function<void(std::size_t)>& report, std::size_t maxWorkers)
{
    const std::size_t wanted = ParallelWorkers(count, maxWorkers);
    Job job;
    job.count = count;
    job.body = &body;
    job.callerThreads = t_callerThreads;
    job.helperSlots = wanted - 1;

    Pool* pool = nullptr;
    if (wanted > 1) {
        try {
            pool = &ThePool();
        } catch (const std::bad_alloc&) {
            // No helpers: the calling thread does the work.
        }
    }
    if (!pool) {
        RunItems(job, 0, &report);
        if (report)
            report(count);
        return;
    }

    // The outermost loop's team has every thread its caller may use, also
    // those its own items leave idle (fewer items than threads).
    Team own;
    own.free = ParallelWorkers(std::size_t(-1), maxWorkers) - 1;
    Team* const outer = t_team;
    job.team = outer ? outer : &own;
    pool->Post(job, wanted - 1);

    t_team = job.team;
    try {
        RunItems(job, 0, &report);
    } catch (...) {
        pool->Fail(job, std::current_exception());
    }
    t_team = outer;
    pool->Finish(job);
    if (job.failure) // no helper is left to touch it
        std::rethrow_exception(job.failure);
    if (report)
        report(count);
}

} // namespace vox
