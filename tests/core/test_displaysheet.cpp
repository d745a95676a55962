// The display parameter sheet's model: what the pages show, the field
// checks, and what confirming writes (only the pages shown, ranges the user
// set kept across grids, settled axes).
#include <gtest/gtest.h>

#include "core/base/ids.h"
#include "core/dialogs/displaysheet.h"
#include "core/model/axes.h"

using namespace vox;
namespace s = ids::sheet;

namespace {

GridHeader Range(double x0, double x1, double y0, double y1, double z0, double z1)
{
    GridHeader h;
    h.nx = h.ny = h.nz = 2;
    h.xMin = x0, h.xMax = x1, h.yMin = y0, h.yMax = y1, h.zMin = z0, h.zMax = z1;
    return h;
}

} // namespace

TEST(DisplaySheet, TransparencySliderRunsFromOpaqueToTransparent)
{
    // The slider runs against the stored value over 500 steps: 0.5 shows as 250, and 400 is
    // written back as 1 - 400 / 500 = 0.2.
    DisplaySettings d;
    d.transparency = 0.5f;
    DisplaySheetModel m(d);
    EXPECT_EQ(m.general.slider, 250);
    m.general.slider = 400;
    m.Apply(d, GridHeader{});
    EXPECT_FLOAT_EQ(d.transparency, 0.2f);
}

TEST(DisplaySheet, FieldChecks)
{
    struct Case {
        int page, id;
        const char* text;
        bool accepted;
        const char* message;
    };
    // Page 0 holds the general fields and pages 1 to 3 the X, Y and Z axes, so page 2 goes with
    // index 1. Limits differ by field: 10000 is refused for ScaleX but accepted for ScaleY.
    // Decimals of 15 pass here because the bound is applied later, in Apply.
    const Case cases[] = {
        {0, s::FontScale, "0", false, "请输入一个在 1e-06 和 9999 之间的数字。"},
        {0, s::FontScale, "0.5", true, ""},
        {0, s::ScaleX, "0", true, ""},
        {0, s::ScaleX, "10000", false, "请输入一个在 0 和 9999 之间的数字。"},
        {0, s::ScaleY, "10000", true, ""},
        {0, s::ScaleZ, "abc", false, "请输入一个数字。"},
        {1, s::AxisMin[0], " -12.5 ", true, ""},
        {2, s::AxisStep[1], "1,5", false, "请输入一个数字。"},
        {3, s::Decimals[2], "2.5", false, "请输入一个整数。"},
        {3, s::Decimals[2], "15", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new model and an empty message for each case, so an accepted text is also shown to
        // leave the message untouched.
        DisplaySheetModel m{DisplaySettings{}};
        std::string message;
        EXPECT_EQ(m.SetField(c.page, c.id, c.text, &message), c.accepted);
        EXPECT_EQ(message, c.message);
    }
}

TEST(DisplaySheet, WritesOnlyShownPagesAndBoundsDecimals)
{
    DisplaySettings d;
    SettleAxes(d, Range(0, 100, 0, 2, -5, 5));
    const DisplaySettings before = d;
    DisplaySheetModel m(d);
    m.shown = {false, false, true, false}; // only "Y轴设置" was opened
    // These two edits belong to pages 0 and 1, which are not shown, so Apply has to drop them.
    m.general.fontScale = 9;
    m.axes[0].axisMin = 50;
    ASSERT_TRUE(m.SetField(2, s::Decimals[1], "15", nullptr));
    m.axes[1].edges = {true, true, true, true};
    m.Apply(d, Range(0, 100, 0, 2, -5, 5));
    // SetField took 15, and Apply brings it down to 10, the upper bound.
    EXPECT_EQ(d.axes[1].decimals, 10);
    EXPECT_EQ(d.axes[1].edges, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_TRUE(d.axes[1].rangeSetByUser); // settling would put the data's decimals back otherwise
    EXPECT_FALSE(d.axes[0].rangeSetByUser);
    EXPECT_EQ(d.fontScale, before.fontScale);
    EXPECT_EQ(d.axes[0].axisMin, before.axes[0].axisMin);
    EXPECT_EQ(d.axes[2].decimals, before.axes[2].decimals);

    // Assigned directly, which bypasses SetField, to reach the lower bound in Apply: -3 is written
    // as 0.
    m.axes[1].decimals = -3;
    m.Apply(d, Range(0, 100, 0, 2, -5, 5));
    EXPECT_EQ(d.axes[1].decimals, 0);
}

TEST(DisplaySheet, RangeSetInTheSheetOutlivesTheNextGrid)
{
    DisplaySettings d;
    SettleAxes(d, Range(0, 100, 0, 2, -5, 5));
    DisplaySheetModel m(d);
    // Page 0 has to be shown as well, since the Y title is edited there and not on the Y axis
    // page. That page stays hidden, so the Y range is not marked as the user's.
    m.shown = {true, true, false, false};
    ASSERT_TRUE(m.SetField(1, s::AxisMin[0], "10", nullptr));
    ASSERT_TRUE(m.SetField(1, s::AxisMax[0], "60", nullptr));
    ASSERT_TRUE(m.SetField(1, s::AxisStep[0], "10", nullptr));
    ASSERT_TRUE(m.SetField(0, s::TitleY, "", nullptr)); // a cleared title gets its letter back
    m.Apply(d, Range(0, 100, 0, 2, -5, 5));
    EXPECT_TRUE(d.axes[0].rangeSetByUser);
    EXPECT_EQ(d.axes[0].tickCount, 25); // follows the new step
    EXPECT_EQ(d.axes[1].title, "Y");

    // A second grid: the X range stays, Y and Z follow the new data.
    SettleAxes(d, Range(1000, 2000, 10, 20, 0, 1));
    // Without the rangeSetByUser mark left by Apply, settling would replace 10 to 60 with the new
    // grid's 1000 to 2000.
    EXPECT_EQ(d.axes[0].axisMin, 10);
    EXPECT_EQ(d.axes[0].axisMax, 60);
    EXPECT_EQ(d.axes[1].axisMin, 10);
    EXPECT_EQ(d.axes[1].axisMax, 20);
    EXPECT_EQ(d.axes[2].axisMax, 1);
}

TEST(DisplaySheet, FieldTextsShowTheDocument)
{
    DisplaySettings d;
    d.axes[2].axisMin = -390;
    d.axes[2].axisStep = 0.4;
    // 0.3f is not exactly 0.3, so its text has to be rounded to read "0.3" rather than show the
    // float's extra digits.
    d.fontScale = 0.3f;
    const DisplaySheetModel m(d);
    EXPECT_EQ(m.FieldText(0, s::FontScale), "0.3");
    EXPECT_EQ(m.FieldText(3, s::AxisMin[2]), "-390");
    EXPECT_EQ(m.FieldText(3, s::AxisStep[2]), "0.4");
    // The test never sets a tick count, so 20 comes from the defaults of DisplaySettings.
    EXPECT_EQ(m.FieldText(3, s::TickCount), "20");
}
