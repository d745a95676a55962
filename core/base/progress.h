#pragma once
// Progress of a long computation, shown by the window in the status bar.
// A computation calls Begin, then Step at a rate of its choosing, then End on
// every path after Begin. Step and End do nothing while no indicator is shown.
#include <cstddef>
#include <string>

namespace vox {

class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    virtual void Begin(const std::string& caption, int low, int high, int step) = 0;
    virtual int Step() = 0;
    virtual void End() = 0;
    // The computation shown may be stopped by the user: the indicator offers
    // a way to ask (until End). Only computations that check Cancelled say so.
    virtual void AllowCancel() {}
    // The user asked to stop the computation shown. Polled by the
    // computation between pieces of work, from the calling thread.
    virtual bool Cancelled() { return false; }
};

// Reports nowhere; keeps the position so callers can still read Step's result.
class NullProgress : public ProgressReporter {
public:
    void Begin(const std::string&, int low, int, int step) override { active_ = true; pos_ = low; step_ = step; }
    int Step() override { if (active_) pos_ += step_; return pos_; }
    void End() override { active_ = false; }
private:
    bool active_ = false;
    int pos_ = 0;
    int step_ = 0;
};

// Calls End when it goes out of scope, so that every path after Begin ends the indicator.
class ProgressScope {
public:
    ProgressScope(ProgressReporter& p, const std::string& caption, int low, int high, int step) : p_(p) {
        p_.Begin(caption, low, high, step);
    }
    ~ProgressScope() { p_.End(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    int Step() { return p_.Step(); }
    void AllowCancel() { p_.AllowCancel(); }
    bool Cancelled() { return p_.Cancelled(); }
private:
    ProgressReporter& p_;
};

// What a computation that the user may stop returns when he stopped it
// (beside its own codes for success and failure).
inline constexpr int kWorkCancelled = -2;

// Thrown on the calling thread when the user stopped a computation that runs
// through ParallelFor: out of its report it stops the loop like a failure
// (workers finish the item at hand and start no other), and the computation
// catches it, releases what it half built and returns kWorkCancelled.
struct WorkCancelled {};

// Polls for Cancel when `cancellable`, between pieces of work; throws WorkCancelled.
inline void StopIfCancelled(ProgressScope& progress, bool cancellable)
{
    if (cancellable && progress.Cancelled())
        throw WorkCancelled{};
}

// Steps a progress indicator that the sequential loop would step before every
// item whose number is a multiple of `every`: after `done` items it has stepped
// ceil(done / every) times.
class StepCounter {
public:
    explicit StepCounter(std::size_t every) : every_(every) {}
    template <class Scope>
    void Advance(Scope& progress, std::size_t done)
    {
        const std::size_t due = (done + every_ - 1) / every_;
        for (; steps_ < due; ++steps_)
            progress.Step();
    }

private:
    std::size_t every_;
    std::size_t steps_ = 0;
};

} // namespace vox
