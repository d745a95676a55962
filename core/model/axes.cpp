/*
 * Turns axis settings into the ticks of the frame box and the texts beside them. SettleAxes stores
 * a range, step, decimals and tick count in the display settings. AxisTicks does not read that
 * stored count but works it out again from the range and step through TickCount, so it follows
 * later changes of those fields. TickCount allows five intervals per axisStep, which is why every
 * fifth tick is the major one that carries a value.
 */
#include "core/model/axes.h"

#include <cmath>
#include <cstdio>

#include "core/model/toolbox.h"

namespace vox {

void SettleAxes(DisplaySettings& display, const GridHeader& range)
{
    const double lo[3] = {range.xMin, range.yMin, range.zMin};
    const double hi[3] = {range.xMax, range.yMax, range.zMax};
    for (int a = 0; a < 3; ++a) {
        AxisSettings& axis = display.axes[a];
        if (!axis.rangeSetByUser || axis.axisMin == axis.axisMax) {
            axis.rangeSetByUser = false;
            axis.axisMin = lo[a];
            axis.axisMax = hi[a];
            // Data spanning 0..10 gets step 2 and no decimals, 0..3 gets step 0.6 and two. Data of
            // zero extent gets step 0, so TickCount meets 0/0 and returns -1.
            axis.axisStep = (hi[a] - lo[a]) * 0.2;
            axis.decimals = axis.axisStep >= 1.0 ? 0 : 2;
        }
        axis.tickCount = static_cast<int>(TickCount(axis));
        if (axis.title.empty())
            axis.title = DefaultAxisTitle(display, a);
    }
}

std::string DefaultAxisTitle(const DisplaySettings& display, int axis)
{
    static const char* const capital[3] = {"X", "Y", "Z"};
    static const char* const small[3] = {"x", "y", "z"};
    return display.showPointer ? capital[axis] : small[axis];
}

std::string AxisTitle(const DisplaySettings& display, int axis)
{
    const std::string& title = display.axes[std::size_t(axis)].title;
    return title.empty() ? DefaultAxisTitle(display, axis) : title;
}

long long TickCount(const AxisSettings& axis)
{
    const double q = (axis.axisMax - axis.axisMin) * 5.0 / axis.axisStep;
    if (!std::isfinite(q) || q < 0 || q > double(kMaxTickCount))
        return q > -1.0 && q < 0 ? 0 : -1; // truncation toward zero keeps -0.x at 0
    double n = std::floor(q);
    if ((n + 1.0) - q <= 1e-9 * std::max(q, 1.0))
        n += 1.0;
    return static_cast<long long>(n);
}

std::string TickLabel(double value, int decimals)
{
    char buf[512];
    // This case rounds, so 2.6 reads "3", while the one below cuts digits off.
    if (decimals == 0) {
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    // The largest double has 309 digits before the point, so sign, point and ten decimals still
    // fit the buffer.
    std::snprintf(buf, sizeof buf, "%.10f", value);
    return CToolBox::TruncateDecimals(buf, decimals);
}

std::vector<Tick> AxisTicks(const AxisSettings& axis)
{
    std::vector<Tick> ticks;
    const long long n = TickCount(axis);
    if (n < 0)
        return ticks;
    ticks.reserve(std::size_t(n) + 1);
    for (long long i = 0; i <= n; ++i) {
        Tick tk;
        tk.index = static_cast<int>(i);
        // With N = 0 the single tick sits at the start of the axis.
        tk.t = n > 0 ? (2.0 * kFrameHalf / double(n)) * double(i) - kFrameHalf : -kFrameHalf;
        tk.major = i % 5 == 0;
        if (tk.major) {
            // Interpolating over n intervals, instead of adding axisStep repeatedly, puts the last
            // tick at axisMax without accumulated error.
            tk.value = n > 0 ? axis.axisMin + (axis.axisMax - axis.axisMin) * double(i) / double(n) : axis.axisMin;
            tk.labelled = (i != 0 || axis.showFirstLabel) && (i != n || axis.showLastLabel);
            if (i == 0 && i == n)
                tk.labelled = axis.showFirstLabel && axis.showLastLabel;
            tk.label = TickLabel(tk.value, axis.decimals);
        }
        ticks.push_back(std::move(tk));
    }
    return ticks;
}

} // namespace vox
