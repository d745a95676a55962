/*
 * Holds the values of a settings dialog, one general page and three axis pages, apart from the
 * settings themselves. The constructor copies the settings in, FieldText and SetField convert
 * single fields to and from text by page and control id, and Apply writes the pages marked in
 * shown to a settings object. Nothing typed reaches the settings before Apply, which ends by
 * settling the axes against the data range.
 */
#include "core/dialogs/displaysheet.h"

#include <algorithm>
#include <cmath>

#include "core/base/ids.h"
#include "core/model/axes.h"

namespace vox {

namespace s = ids::sheet;

namespace {

// Pages 1 to 3 map to axes 0 to 2; other numbers are clamped, so the result is always a valid
// index.
int AxisOf(int page) { return std::clamp(page - 1, 0, 2); }

// The rule of each checked field.
FieldRule RuleOf(int page, int id)
{
    if (page == 0) {
        switch (id) {
        // The lower limit is just above zero, so a font scale of 0 is refused, unlike in the axis
        // scales.
        case s::FontScale: return FieldRule::RealIn(1e-6, 9999);
        case s::ScaleX: return FieldRule::RealIn(0, 9999);
        case s::ScaleY:
        case s::ScaleZ: return FieldRule::RealIn(0, 99999);
        default: return FieldRule::AnyReal();
        }
    }
    const int a = AxisOf(page);
    if (id == s::Decimals[a])
        return FieldRule::AnyInteger();
    return FieldRule::AnyReal();
}

} // namespace

DisplaySheetModel::DisplaySheetModel(const DisplaySettings& d)
{
    for (int a = 0; a < 3; ++a)
        general.titles[std::size_t(a)] = d.axes[std::size_t(a)].title;
    general.fontScale = d.fontScale;
    general.fontColor = d.fontColor;
    general.backgroundColor = d.backgroundColor;
    general.scaleX = d.scaleX;
    general.scaleY = d.scaleY;
    general.scaleZ = d.scaleZ;
    general.showPointer = d.showPointer;
    general.showFrame = d.showFrame;
    general.showLegendValues = d.showLegendValues;
    // The slider runs against transparency: 0 puts it at kTransparencySteps and 1 puts it at 0.
    // Rounding comes before the clamp, which catches values outside that range.
    general.slider = std::clamp(int(std::lround(kTransparencySteps - d.transparency * kTransparencySteps)), 0,
                                kTransparencySteps);
    general.transparent = d.transparent;
    for (std::size_t a = 0; a < 3; ++a) {
        const AxisSettings& src = d.axes[a];
        AxisPage& p = axes[a];
        p.edges = src.edges;
        p.tickCount = src.tickCount;
        p.labelInterval = src.labelInterval;
        p.showFirstLabel = src.showFirstLabel;
        p.showLastLabel = src.showLastLabel;
        p.axisMin = src.axisMin;
        p.axisMax = src.axisMax;
        p.axisStep = src.axisStep;
        p.decimals = src.decimals;
    }
}

std::vector<int> DisplaySheetModel::CheckedFields(int page)
{
    if (page == 0)
        return {s::FontScale, s::ScaleX, s::ScaleY, s::ScaleZ};
    const int a = AxisOf(page);
    return {s::AxisMin[a], s::AxisMax[a], s::AxisStep[a], s::Decimals[a]};
}

std::string DisplaySheetModel::FieldText(int page, int id) const
{
    if (page == 0) {
        switch (id) {
        // The vox:: prefix is needed: inside the class the plain name finds this member function
        // and hides the free one.
        case s::FontScale: return vox::FieldText(general.fontScale);
        case s::ScaleX: return vox::FieldText(general.scaleX);
        case s::ScaleY: return vox::FieldText(general.scaleY);
        case s::ScaleZ: return vox::FieldText(general.scaleZ);
        case s::TitleX: return general.titles[0];
        case s::TitleY: return general.titles[1];
        case s::TitleZ: return general.titles[2];
        default: return {};
        }
    }
    const int a = AxisOf(page);
    const AxisPage& p = axes[std::size_t(a)];
    // Each axis has its own ids for these four fields, so an id from another axis's page matches
    // none of them. TickCount and LabelInterval are shared ids, and the page alone tells which
    // axis is meant.
    if (id == s::AxisMin[a])
        return vox::FieldText(p.axisMin);
    if (id == s::AxisMax[a])
        return vox::FieldText(p.axisMax);
    if (id == s::AxisStep[a])
        return vox::FieldText(p.axisStep);
    if (id == s::Decimals[a])
        return std::to_string(p.decimals);
    if (id == s::TickCount)
        return std::to_string(p.tickCount);
    if (id == s::LabelInterval)
        return std::to_string(p.labelInterval);
    return {};
}

bool DisplaySheetModel::SetField(int page, int id, std::string_view text, std::string* message)
{
    if (page == 0 && (id == s::TitleX || id == s::TitleY || id == s::TitleZ)) {
        // Takes the title ids as consecutive numbers in X, Y, Z order; renumbering them would
        // break this index. Titles are free text and skip the number check.
        general.titles[std::size_t(id - s::TitleX)] = std::string(text);
        return true;
    }
    // Refused text leaves the model as it was, since the checked number is stored after this test.
    const std::optional<double> v = CheckField(text, RuleOf(page, id), message);
    if (!v)
        return false;
    if (page == 0) {
        switch (id) {
        case s::FontScale: general.fontScale = float(*v); break;
        case s::ScaleX: general.scaleX = float(*v); break;
        case s::ScaleY: general.scaleY = float(*v); break;
        case s::ScaleZ: general.scaleZ = float(*v); break;
        default: break;
        }
        return true;
    }
    const int a = AxisOf(page);
    AxisPage& p = axes[std::size_t(a)];
    if (id == s::AxisMin[a])
        p.axisMin = *v;
    else if (id == s::AxisMax[a])
        p.axisMax = *v;
    else if (id == s::AxisStep[a])
        p.axisStep = *v;
    else if (id == s::Decimals[a])
        p.decimals = int(*v);
    return true;
}

void DisplaySheetModel::Apply(DisplaySettings& d, const GridHeader& dataRange) const
{
    // A page not marked as shown writes nothing, so its settings in d stay untouched.
    if (shown[0]) {
        const GeneralPage& g = general;
        d.fontScale = g.fontScale;
        d.fontColor = g.fontColor;
        d.backgroundColor = g.backgroundColor;
        d.showPointer = g.showPointer;
        d.showFrame = g.showFrame;
        d.showLegendValues = g.showLegendValues;
        d.scaleX = g.scaleX;
        d.scaleY = g.scaleY;
        d.scaleZ = g.scaleZ;
        for (std::size_t a = 0; a < 3; ++a)
            d.axes[a].title = g.titles[a];
        // Reverses the slider direction again: the top position gives 0, and 100 steps below it
        // give 0.2.
        d.transparency = float(kTransparencySteps - g.slider) * 0.002f;
        d.transparent = g.transparent;
    }
    for (std::size_t a = 0; a < 3; ++a) {
        if (!shown[a + 1])
            continue;
        const AxisPage& p = axes[a];
        AxisSettings& dst = d.axes[a];
        // Settling gives an axis that follows the data its range, step and
        // decimals together: a change to any of them makes the axis the user's.
        const int decimals = std::clamp(p.decimals, 0, 10);
        // Must come before the assignments below, which make both sides equal. The flag is only
        // ever set here, so an unchanged page keeps an earlier choice by the user.
        if (p.axisMin != dst.axisMin || p.axisMax != dst.axisMax || p.axisStep != dst.axisStep ||
            decimals != dst.decimals)
            dst.rangeSetByUser = true;
        dst.edges = p.edges;
        dst.tickCount = p.tickCount;
        dst.labelInterval = p.labelInterval;
        dst.showFirstLabel = p.showFirstLabel;
        dst.showLastLabel = p.showLastLabel;
        dst.axisMin = p.axisMin;
        dst.axisMax = p.axisMax;
        dst.axisStep = p.axisStep;
        dst.decimals = decimals;
    }
    // Comes last because settling needs the new ranges and the flags set in the loop.
    SettleAxes(d, dataRange);
}

} // namespace vox
