#pragma once
// The graduation of the frame box's axes: default ranges, tick counts, tick
// positions and label texts. The drawing code walks what this computes.
#include <string>
#include <vector>

#include "core/model/voxdoc.h"

namespace vox {

constexpr double kFrameHalf = 1.15; // the frame box spans -1.15..1.15 on each axis
// Tick counts beyond this are refused (nothing drawn): a step far too small
// for its range would otherwise stall every frame.
constexpr long long kMaxTickCount = 1000000;

// Settles the axes for data spanning `range` (a newly loaded grid or point
// set, or changed settings): each axis whose range the user has not set (or
// whose axisMin equals its axisMax) takes the data's range on that axis, a
// step of a fifth of it, and 0 decimals for steps of 1 or more, else 2; every
// axis gets its tick count, and an empty title its default letter.
void SettleAxes(DisplaySettings& display, const GridHeader& range);

// The title an axis shows while its own title is empty: the capital letter
// while the direction pointer is shown, otherwise the small letter.
std::string DefaultAxisTitle(const DisplaySettings& display, int axis);
// The axis's title, or its default while the title is empty.
std::string AxisTitle(const DisplaySettings& display, int axis);

// N = (axisMax - axisMin) * 5 / axisStep, truncated toward zero, except that a
// quotient within 1e-9 (relative) below the next integer counts as that
// integer, so that 0..3 with step 0.6 gives 25 and not 24. Returns -1 (draw
// nothing) for a negative or unusable quotient.
long long TickCount(const AxisSettings& axis);

// "%.0f" for decimals 0, otherwise "%.10f" cut (not rounded) after `decimals` digits.
std::string TickLabel(double value, int decimals);

struct Tick {
    int index = 0;
    double t = 0;       // position along the axis, -1.15..1.15
    bool major = false; // every fifth tick
    bool labelled = false;
    double value = 0;
    std::string label;
};

// The ticks of one edge of an axis (TickCount of them plus one; none when
// the count is refused).
std::vector<Tick> AxisTicks(const AxisSettings& axis);

} // namespace vox
