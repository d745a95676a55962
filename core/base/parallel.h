#pragma once
// The one parallel loop of the program. Every hot loop that runs on several
// cores goes through ParallelFor, so that thread counts, progress and
// failures are handled alike everywhere.
//
// Contract: items are independent and each writes only its own outputs, so
// the result is the same as one thread running the items in order. The
// calling thread takes part and is the only one that reports progress. An
// exception thrown by the body on any thread stops the loop (no further
// items start), and the first one is rethrown on the calling thread once
// every helper has finished: nothing is lost on a helper thread. An exception
// thrown by report stops the loop the same way; that is how a computation
// stops when the user cancels it (see WorkCancelled in progress.h).
#include <cstddef>
#include <functional>
#include <string>

namespace vox {

// Runs body(item, worker) for every item of [0, count); worker numbers the
// thread (0 .. ParallelWorkers(count, maxWorkers) - 1, 0 being the calling
// thread) so that a body can keep scratch memory of its own. Between its own
// items the calling thread calls report(done) with the number of items
// finished so far, and once more at the end with count. maxWorkers 0: as
// many as ParallelThreads() allows.
void ParallelFor(std::size_t count, const std::function<void(std::size_t item, std::size_t worker)>& body,
                 const std::function<void(std::size_t done)>& report = {}, std::size_t maxWorkers = 0);

// The number of threads ParallelFor uses for `count` items.
std::size_t ParallelWorkers(std::size_t count, std::size_t maxWorkers = 0);

// The threads hot loops may use: unless set, the cores this process may run
// on (its CPU affinity), no more than a cgroup CPU quota allows (tests and
// benchmarks set 1 to compare with one thread). 0 restores the default.
int ParallelThreads();
void SetParallelThreads(int threads);

// While it lives, loops started on the constructing thread use `threads`
// threads (0: as the process is set), whatever other threads use at the
// same time: one caller's count among several (a call of the Python module).
// Scopes nest; each restores what it found.
class CallerThreads {
public:
    explicit CallerThreads(int threads);
    ~CallerThreads();
    CallerThreads(const CallerThreads&) = delete;
    CallerThreads& operator=(const CallerThreads&) = delete;

private:
    int previous_;
};

// The whole cores a cgroup v2 "cpu.max" file allows (its quota over its
// period, rounded up), 0 when it sets no limit or cannot be read.
int CpuQuotaThreads(const std::string& cpuMax);

} // namespace vox
