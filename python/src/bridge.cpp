/*
 * Carries one Python call into the core and back: arrays and extents become a header with values,
 * core messages and stops become Python exceptions, and results return as arrays owning their
 * memory. The last message, the current progress reporter and a pending callback exception are
 * kept per thread, so calls on different threads do not mix. CallProgress puts itself in the
 * thread's reporter slot, the backend hands that reporter to the core, and the exception
 * translator later picks up what the callable raised. Long loops run with the GIL released, so
 * code that touches Python objects takes it back first.
 */
#include "python/src/bridge.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/blank.h"
#include "core/base/parallel.h"
#include "core/volume/nodestate.h"

namespace vox::py {

namespace {

thread_local std::string t_lastMessage;
thread_local ProgressReporter* t_progress = nullptr;
// Stands in when no CallProgress is alive on the thread, so progress() has a reporter to return in
// every case.
thread_local NullProgress t_nullProgress;
// An exception raised by the progress callable: it stops the work and is raised again in its place.
thread_local std::optional<pyb::error_already_set> t_callbackError;

// Messages are not shown: the last one is kept for the exception the call raises.
class CaptureUi : public UiBackend {
public:
    MsgResult message(const std::string& text, const std::string&, MsgButtons buttons) override
    {
        // An empty text leaves the earlier message in place, so a later message without text
        // cannot erase the reason for a failure.
        if (!text.empty())
            t_lastMessage = text;
        // A question is answered as the batch tool answers it.
        return buttons == MsgButtons::YesNo ? MsgResult::Yes
               : buttons == MsgButtons::AbortRetryIgnore ? MsgResult::Abort
                                                          : MsgResult::Ok;
    }
    void waitCursor(bool) override {}
    ProgressReporter& progress() override { return t_progress ? *t_progress : t_nullProgress; }
};

// Has static lifetime because the backend is registered by address and must outlive every call
// into the core.
CaptureUi g_ui;

} // namespace

void RegisterErrors(pyb::module_& m)
{
    // Static because the translator lambda below captures nothing and still has to reach both
    // types. Cancelled derives from Error, so a Python handler for Error also catches a stop.
    static pyb::exception<Failure> error(m, "Error", PyExc_Exception);
    static pyb::exception<Stopped> cancelled(m, "Cancelled", error.ptr());
    error.doc() = "An operation failed; the text is the program's own message (\"打开文件出错！\", ...).";
    cancelled.doc() = "The progress callable returned False: the operation stopped and left its inputs untouched.";
    // Exceptions other than Stopped and Failure leave the lambda again, which lets pybind11 try
    // its other translators.
    pyb::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const Stopped&) {
            if (t_callbackError) {
                // Moved out and cleared before it is raised, so a later stop on this thread cannot
                // raise the same exception again.
                pyb::error_already_set raised = std::move(*t_callbackError);
                t_callbackError.reset();
                raised.restore();
                return;
            }
            PyErr_SetString(cancelled.ptr(), "已取消");
        } catch (const Failure& f) {
            PyErr_SetString(error.ptr(), f.message.c_str());
        }
    });
}

void InstallBackend() { Ui::setBackend(&g_ui); }

std::string LastMessage(const std::string& fallback) { return t_lastMessage.empty() ? fallback : t_lastMessage; }
void ClearMessages()
{
    t_lastMessage.clear();
    // The GIL is taken only when an exception is held, since dropping it releases Python
    // references.
    if (t_callbackError) {
        pyb::gil_scoped_acquire gil;
        t_callbackError.reset();
    }
}

// ------------------------------------------------------------------ progress

CallProgress::CallProgress(pyb::object callable, bool throwOnStop)
    : callable_(std::move(callable)), throwOnStop_(throwOnStop), previous_(t_progress)
{
    // The reporter that was active is remembered, so a nested CallProgress hands the slot back
    // when it ends. Objects must therefore be destroyed in reverse order, on the thread that
    // created them.
    t_progress = this;
}

CallProgress::~CallProgress()
{
    t_progress = previous_;
    pyb::gil_scoped_acquire gil;
    // Emptied here while the GIL is held: members are destroyed after this body, when the lock
    // taken above is already gone.
    callable_ = pyb::object();
}

void CallProgress::Report(double fraction, const std::string& caption)
{
    if (callable_.is_none() || !callable_ || stopped_)
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // last_ starts at -1, so the first report passes. After 0.5, a report of 0.503 is dropped and
    // 0.51 goes through; after 0.998, exactly 1.0 still passes although the rise is below 1/200.
    if (fraction < last_ + 1.0 / 200 && !(fraction == 1.0 && last_ < 1.0))
        return;
    last_ = fraction;
    pyb::gil_scoped_acquire gil;
    try {
        pyb::object answer = callable_(fraction, caption);
        // Only an explicit False stops (None, what a plain function returns, goes on).
        if (answer.ptr() == Py_False)
            stopped_ = true;
    } catch (pyb::error_already_set& e) {
        // An exception inside the callable stops the work and is raised by the call.
        stopped_ = true;
        // Kept instead of thrown, so no Python exception travels through the core's loops; the
        // translator raises it when Stopped arrives.
        t_callbackError = std::move(e);
    }
}

void CallProgress::Begin(const std::string& caption, int low, int high, int step)
{
    active_ = true;
    caption_ = caption;
    low_ = low;
    // At least one above low, so Step() never divides by zero: Begin with 0 and 0 gives a span of
    // 1.
    high_ = std::max(high, low + 1);
    pos_ = low;
    step_ = step;
    Report(0.0, caption_);
}

int CallProgress::Step()
{
    if (!active_)
        return int(pos_);
    pos_ += step_;
    // May run past the end, which Report clamps: a span of 0 to 10 in steps of 3 gives 0.3, 0.6,
    // 0.9, then 1.
    Report(double(pos_ - low_) / double(high_ - low_), caption_);
    // Without throwOnStop the loop carries on until its caller asks Cancelled().
    if (stopped_ && throwOnStop_)
        throw WorkCancelled{};
    return int(pos_);
}

void CallProgress::End()
{
    if (active_ && !stopped_)
        Report(1.0, caption_);
    active_ = false;
}

// ------------------------------------------------------------------ volumes

pyb::dict ExtentsDict(const GridHeader& h)
{
    pyb::dict d;
    d["xMin"] = h.xMin, d["xMax"] = h.xMax, d["yMin"] = h.yMin, d["yMax"] = h.yMax;
    d["zMin"] = h.zMin, d["zMax"] = h.zMax, d["valueMin"] = h.valueMin, d["valueMax"] = h.valueMax;
    return d;
}

// Works on its own copy of the header, so an exception from a bad key or value leaves the caller's
// header unchanged.
GridHeader HeaderFrom(const pyb::handle& extents, GridHeader h)
{
    if (extents.is_none())
        return h;
    if (!pyb::isinstance<pyb::dict>(extents))
        throw pyb::type_error("extents must be a dict with xMin, xMax, yMin, yMax, zMin, zMax, valueMin, valueMax");
    const pyb::dict d = pyb::reinterpret_borrow<pyb::dict>(extents);
    const std::pair<const char*, double*> fields[] = {{"xMin", &h.xMin}, {"xMax", &h.xMax}, {"yMin", &h.yMin},
                                                      {"yMax", &h.yMax}, {"zMin", &h.zMin}, {"zMax", &h.zMax},
                                                      {"valueMin", &h.valueMin}, {"valueMax", &h.valueMax}};
    for (const auto& [name, field] : fields)
        if (d.contains(name))
            *field = d[name].cast<double>();
    // Unknown keys are refused so that a misspelt name does not silently leave the default in
    // force.
    for (const auto& item : d) {
        const std::string key = pyb::str(item.first);
        bool known = false;
        for (const auto& f : fields)
            known |= key == f.first;
        if (!known)
            throw pyb::value_error("unknown extents key: " + key);
    }
    return h;
}

// With no usable node it returns false and sets both lo and hi to 0.
bool ValueRange(const float* v, std::size_t n, double& lo, double& hi)
{
    bool any = false;
    float a = 0, b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = v[i];
        if (!Usable(x))
            continue;
        if (!any) {
            a = b = x;
            any = true;
        } else {
            a = std::min(a, x);
            b = std::max(b, x);
        }
    }
    lo = a, hi = b;
    return any;
}

VolumeIn VolumeFromPython(const pyb::handle& values, const pyb::handle& extents)
{
    // Checked before anything else because the key lookups below borrow the object as a dict
    // without testing its type.
    if (!extents.is_none() && !pyb::isinstance<pyb::dict>(extents))
        throw pyb::type_error("extents must be a dict with xMin, xMax, yMin, yMax, zMin, zMax, valueMin, valueMax");
    VolumeIn v;
    v.array = FloatArray::ensure(values);
    if (!v.array)
        throw pyb::type_error("values must be an array of numbers of shape (nz, ny, nx)");
    if (v.array.ndim() != 3)
        throw Failure{"values must have three dimensions (nz, ny, nx)"};
    const auto nz = v.array.shape(0), ny = v.array.shape(1), nx = v.array.shape(2);
    const long long limit = std::numeric_limits<std::int32_t>::max();
    // The layer size is tested first, so the product with nz is only formed once nx * ny is known
    // to fit in 32 bits.
    if (nx < 2 || ny < 2 || nz < 2 || (long long)nx * ny > limit || (long long)nx * ny * nz > limit)
        throw Failure{"文件格式不对！"}; // what the grid file refuses: fewer than 2 nodes on an axis, or too many
    GridHeader h;
    h.nx = std::int32_t(nx), h.ny = std::int32_t(ny), h.nz = std::int32_t(nz);
    h.xMax = double(nx - 1), h.yMax = double(ny - 1), h.zMax = double(nz - 1);
    // The scan is skipped only when both limits are given. With valueMin 0 alone and data from 2
    // to 9, the scan sets 2 and 9, then HeaderFrom overrides the first, giving 0 to 9.
    if (extents.is_none() || !pyb::reinterpret_borrow<pyb::dict>(extents).contains("valueMin") ||
        !pyb::reinterpret_borrow<pyb::dict>(extents).contains("valueMax")) {
        double lo = 0, hi = 0;
        pyb::gil_scoped_release release;
        ValueRange(v.array.data(), h.NodeCount(), lo, hi);
        h.valueMin = lo, h.valueMax = hi;
    }
    // Runs after the GIL release above has gone out of scope, since it reads Python objects.
    v.header = HeaderFrom(extents, h);
    return v;
}

pyb::array_t<float> OwnedVolumeArray(std::vector<float>&& values, const GridHeader& h)
{
    {
        // The enclosing braces end the release before OwnedArray creates Python objects.
        pyb::gil_scoped_release release;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        float* p = values.data();
        const std::size_t n = values.size();
        // Rounds up to whole blocks: 65537 values make two, the second holding one value. Blocks
        // do not overlap, so the threads need no locking.
        ParallelFor((n + 65535) / 65536, [&](std::size_t b, std::size_t) {
            for (std::size_t i = b * 65536, e = std::min(n, i + 65536); i < e; ++i)
                if (IsBlank(p[i]))
                    p[i] = nan;
        });
    }
    return OwnedArray(std::move(values), {h.nz, h.ny, h.nx});
}

std::vector<float> CoreValues(const VolumeIn& v)
{
    const std::size_t n = v.header.NodeCount();
    // A separate copy, because the input may be the caller's own array viewed in place and must
    // not be changed.
    std::vector<float> out(n);
    const float* in = v.data();
    pyb::gil_scoped_release release;
    ParallelFor((n + 65535) / 65536, [&](std::size_t b, std::size_t) {
        for (std::size_t i = b * 65536, e = std::min(n, i + 65536); i < e; ++i)
            out[i] = std::isnan(in[i]) ? kBlankValue : in[i];
    });
    return out;
}

} // namespace vox::py
