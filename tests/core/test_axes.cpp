/*
 * Checks how axis settings become ticks and label texts. SettleAxes first fills in range, step,
 * decimals, tick count and title from the grid header where the user has set none, and AxisTicks
 * then lays out the ticks of one axis. The Axis and Labels helpers go round the settling, so the
 * tick cases depend on nothing but the values handed in.
 */
#include <gtest/gtest.h>

#include "core/model/axes.h"

using namespace vox;

namespace {
AxisSettings Axis(double lo, double hi, double step, int decimals, bool first = true, bool last = true)
{
    AxisSettings a;
    a.axisMin = lo;
    a.axisMax = hi;
    a.axisStep = step;
    a.decimals = decimals;
    a.showFirstLabel = first;
    a.showLastLabel = last;
    return a;
}
std::vector<std::string> Labels(AxisSettings a)
{
    std::vector<std::string> out;
    for (const Tick& t : AxisTicks(a))
        if (t.labelled)
            out.push_back(t.label);
    return out;
}
} // namespace

TEST(Axes, DefaultsFollowEachLoadedGridUnlessTheUserSetARange)
{
    DisplaySettings display;
    display.axes[2].axisMin = 1; // a range of the user's own
    display.axes[2].axisMax = 3;
    display.axes[2].axisStep = 0.4;
    display.axes[2].rangeSetByUser = true;
    GridHeader first;
    first.xMin = 0, first.xMax = 100, first.yMin = 0, first.yMax = 2, first.zMin = -5, first.zMax = 5;
    SettleAxes(display, first);
    // The default step is a fifth of the range, 100 / 5 = 20, and a tick count of 25 means five
    // intervals to a step.
    EXPECT_EQ(display.axes[0].axisStep, 20);
    EXPECT_EQ(display.axes[0].decimals, 0);
    EXPECT_EQ(display.axes[0].tickCount, 25);
    EXPECT_DOUBLE_EQ(display.axes[1].axisStep, 0.4);
    EXPECT_EQ(display.axes[1].decimals, 2);
    EXPECT_EQ(display.axes[2].axisMax, 3);
    // The tick count is worked out for the user's own range too: (3 - 1) / 0.4 * 5 = 25.
    EXPECT_EQ(display.axes[2].tickCount, 25);

    // A second grid: the axes the user never set follow it.
    GridHeader second = first;
    second.xMin = 1000, second.xMax = 1500, second.yMax = 40;
    SettleAxes(display, second);
    EXPECT_EQ(display.axes[0].axisMin, 1000);
    EXPECT_EQ(display.axes[0].axisMax, 1500);
    EXPECT_EQ(display.axes[0].axisStep, 100);
    EXPECT_EQ(display.axes[1].axisMax, 40);
    EXPECT_EQ(display.axes[1].decimals, 0);
    EXPECT_EQ(display.axes[2].axisMin, 1);
    EXPECT_EQ(display.axes[2].axisMax, 3);
}

TEST(Axes, EmptyTitlesTakeTheLetterOfThePointerOrTheFrame)
{
    DisplaySettings display;
    EXPECT_EQ(AxisTitle(display, 0), "X"); // drawing reads without writing
    EXPECT_TRUE(display.axes[0].title.empty());
    display.showPointer = false;
    EXPECT_EQ(AxisTitle(display, 1), "y");
    display.axes[2].title = "深度";
    SettleAxes(display, GridHeader{});
    EXPECT_EQ(display.axes[0].title, "x");
    EXPECT_EQ(display.axes[2].title, "深度");
}

TEST(Axes, TickCountsAndLabels)
{
    // n counts intervals, and every fifth tick is labelled. For 0..10 with step 3, 10 / 3 * 5 =
    // 16.67 is cut to 16, so ticks lie 0.625 apart and labels 3.125. A reversed range, a zero step
    // or a step that would give 5e12 ticks yields -1 and no labels.
    const struct { AxisSettings axis; long long n; std::vector<std::string> labels; } cases[] = {
        {Axis(0, 100, 20, 0), 25, {"0", "20", "40", "60", "80", "100"}},
        {Axis(0, 100, 20, 0, false, false), 25, {"20", "40", "60", "80"}},
        {Axis(0, 2, 0.4, 2), 25, {"0.00", "0.40", "0.80", "1.20", "1.60", "2.00"}},
        // 0..3 with the default step: the quotient 24.999999... counts as 25.
        {Axis(0, 3, 3 * 0.2, 2), 25, {"0.00", "0.60", "1.20", "1.80", "2.40", "3.00"}},
        // A real remainder still truncates: the last tick is a minor one.
        {Axis(0, 10, 3, 3), 16, {"0.000", "3.125", "6.250", "9.375"}},
        {Axis(5, 0, 1, 0), -1, {}},
        {Axis(0, 10, 0, 0), -1, {}},
        {Axis(0, 1, 1e-12, 0), -1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TickCount(c.axis), c.n) << c.axis.axisMax << " step " << c.axis.axisStep;
        EXPECT_EQ(Labels(c.axis), c.labels) << c.axis.axisMax << " step " << c.axis.axisStep;
    }
    const auto ticks = AxisTicks(Axis(0, 10, 3, 0));
    ASSERT_EQ(ticks.size(), 17u);
    // t is a position for drawing, not an axis value: 0 lands on -1.15 and 10 on 1.15. Tick 16 is
    // no multiple of five and so minor, tick 15 is major.
    EXPECT_DOUBLE_EQ(ticks.front().t, -1.15);
    EXPECT_DOUBLE_EQ(ticks.back().t, 1.15);
    EXPECT_FALSE(ticks.back().major);
    EXPECT_TRUE(ticks[15].major);
}

TEST(Axes, LabelsAreCutNotRounded)
{
    EXPECT_EQ(TickLabel(12.345, 2), "12.34");
    EXPECT_EQ(TickLabel(12.999, 1), "12.9");
    EXPECT_EQ(TickLabel(-0.5, 0), "-0"); // "%.0f" rounds half to even
    EXPECT_EQ(TickLabel(7, 10), "7.0000000000");
}
