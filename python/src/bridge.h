#pragma once
// What every function of the module shares: the exceptions voxmira.Error and
// voxmira.Cancelled, the backend through which the core's messages reach
// them, the progress callable, and the conversion between NumPy arrays and
// the core's volumes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/base/parallel.h"
#include "core/base/progress.h"
#include "core/base/ui.h"
#include "core/model/gridheader.h"

namespace vox::py {

namespace pyb = pybind11;

using FloatArray = pyb::array_t<float, pyb::array::c_style | pyb::array::forcecast>;

// Raised as voxmira.Error with the program's message.
struct Failure {
    std::string message;
};
// Raised as voxmira.Cancelled.
struct Stopped {};

// Registers voxmira.Error and voxmira.Cancelled on the module and the
// translation of Failure and Stopped into them.
void RegisterErrors(pyb::module_& m);

// Installs the module's Ui backend (once, at import): messages are kept per
// thread instead of shown; progress goes to the reporter of the call running
// on that thread.
void InstallBackend();

// The last message the core reported on this thread since ClearMessages(),
// or `fallback` when there was none.
std::string LastMessage(const std::string& fallback);
void ClearMessages();

// A progress callable (fraction, caption) -> bool behind the core's
// ProgressReporter, for the duration of one call on the calling thread. The
// callable runs with the GIL taken; it is called only when the fraction has
// risen by at least 1/200 (and once at 1.0 on End). Returning False asks the
// computation to stop: Cancelled() turns true, and with throwOnStop Step()
// throws WorkCancelled (the way a ParallelFor loop is stopped).
class CallProgress : public ProgressReporter {
public:
    CallProgress(pyb::object callable, bool throwOnStop);
    ~CallProgress() override;
    CallProgress(const CallProgress&) = delete;
    CallProgress& operator=(const CallProgress&) = delete;

    void Begin(const std::string& caption, int low, int high, int step) override;
    int Step() override;
    void End() override;
    bool Cancelled() override { return stopped_; }
    bool stopped() const { return stopped_; }
    // Reports `fraction` (0..1) with `caption` directly (parts of a call the core does not step).
    void Report(double fraction, const std::string& caption);
    // Throws Stopped when the callable asked to stop.
    void ThrowIfStopped() const
    {
        if (stopped_)
            throw Stopped{};
    }

private:
    pyb::object callable_;
    bool throwOnStop_;
    bool active_ = false, stopped_ = false;
    std::string caption_;
    long long low_ = 0, high_ = 1, pos_ = 0, step_ = 1;
    double last_ = -1;
    ProgressReporter* previous_ = nullptr;
};

// The extents dict (xMin, xMax, yMin, yMax, zMin, zMax, valueMin, valueMax)
// of a header and back; missing keys of `extents` keep what `base` holds.
pyb::dict ExtentsDict(const GridHeader& h);
GridHeader HeaderFrom(const pyb::handle& extents, GridHeader base);

// A (nz, ny, nx) float32 view of `values` (no copy when it is C-contiguous
// float32 already) and the header: counts from the shape; extents from
// `extents` or, without it, nodes at 0 .. n - 1 and the value range of the
// nodes that hold a value. Refuses other shapes with voxmira.Error.
struct VolumeIn {
    FloatArray array;
    GridHeader header;
    const float* data() const { return array.data(); }
};
VolumeIn VolumeFromPython(const pyb::handle& values, const pyb::handle& extents);

// The range of the nodes holding a value (NaN, 1e10 and above, -1e10 and
// minus infinity hold none: the nodes a kernel may read).
bool ValueRange(const float* v, std::size_t n, double& lo, double& hi);

// A new C-contiguous array of `shape` owning `v` (moved, no copy).
template <class T>
pyb::array_t<T> OwnedArray(std::vector<T>&& v, std::vector<pyb::ssize_t> shape)
{
    auto* owned = new std::vector<T>(std::move(v));
    pyb::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return pyb::array_t<T>(shape, owned->data(), owner);
}

// A new (nz, ny, nx) float32 array owning `values` (moved, no copy), blank
// nodes turned to NaN in place.
pyb::array_t<float> OwnedVolumeArray(std::vector<float>&& values, const GridHeader& h);

// The values as the core keeps a loaded volume: NaN as kBlankValue.
std::vector<float> CoreValues(const VolumeIn& v);

// Exactly n numbers of type T from a Python sequence; ValueError(what) for
// anything else (another length, not a sequence, an item T does not take).
template <class T>
std::vector<T> NumberTuple(pyb::handle h, std::size_t n, const char* what)
{
    std::vector<T> v;
    try {
        for (auto item : pyb::reinterpret_borrow<pyb::sequence>(h))
            v.push_back(item.cast<T>());
    } catch (const pyb::cast_error&) {
        v.clear();
    }
    if (v.size() != n)
        throw pyb::value_error(what);
    return v;
}

// The thread count of one call (threads given), for the loops it starts on
// the calling thread only; calls on other threads keep their own.
class ThreadScope {
public:
    explicit ThreadScope(const std::optional<int>& threads) : scope_(threads ? std::max(1, *threads) : 0) {}

private:
    CallerThreads scope_;
};

} // namespace vox::py
