#pragma once
// The display parameter sheet "参数设置": the page "常规设置" (text, colours,
// stretch, switches, transparency) and the three axis pages "X轴设置",
// "Y轴设置", "Z轴设置". The model keeps each page's copy of the settings,
// takes the texts of the edit fields back with their checks, and writes the
// pages that were shown into the document.
#include <array>
#include <string>
#include <string_view>

#include "core/dialogs/fieldcheck.h"
#include "core/model/voxdoc.h"

namespace vox {

// Tab texts, in page order.
inline constexpr const char* kSheetPageTitles[4] = {"常规设置", "X轴设置", "Y轴设置", "Z轴设置"};
inline constexpr const char* kSheetCaption = "参数设置";
// The edge check boxes of each axis page.
inline constexpr const char* kSheetEdgeTexts[3][4] = {
    {"显示 FRONT-TOP", "显示FRONT-BOTTOM", "显示 BACK-TOP", "显示 BACK-BOTTOM"},
    {"显示 FRONT-LEFT", "显示 FRONT-RIGHT", "显示 BACK-LEFT", "显示 BACK-RIGHT"},
    {"显示 LEFT-TOP", "显示 RIGHT-TOP", "显示 LEFT-BOTTOM", "显示 RIGHT-BOTTOM"},
};
// The slider's range: its left end is opaque, its right end fully transparent.
inline constexpr int kTransparencySteps = 500;

struct GeneralPage {
    std::array<std::string, 3> titles;
    float fontScale = 0;
    Rgb fontColor, backgroundColor;
    float scaleX = 0, scaleY = 0, scaleZ = 0;
    bool showPointer = false, showFrame = false, showLegendValues = false;
    int slider = 0; // 500 - transparency*500
    bool transparent = false;
};

struct AxisPage {
    std::array<bool, 4> edges{};
    int tickCount = 0, labelInterval = 0; // hidden fields, kept as they are
    bool showFirstLabel = false, showLastLabel = false;
    double axisMin = 0, axisMax = 0, axisStep = 0;
    int decimals = 0;
};

class DisplaySheetModel {
public:
    // Each page's copy filled from the document's settings.
    explicit DisplaySheetModel(const DisplaySettings& current);

    GeneralPage general;
    std::array<AxisPage, 3> axes;
    // Pages the user has opened; only they are written. The sheet opens on
    // the first page.
    std::array<bool, 4> shown{true, false, false, false};

    // The edit fields of a page (0 general, 1..3 the axes) that are read back
    // with a check, in the order they are checked.
    static std::vector<int> CheckedFields(int page);
    // The text a field shows for the page's copy.
    std::string FieldText(int page, int id) const;
    // Takes a field's text into the page's copy. False, with the standard
    // message in *message, when the check refuses it (the copy keeps its value).
    bool SetField(int page, int id, std::string_view text, std::string* message);

    // Writes the shown pages into `display`: an axis whose range, step or
    // decimals differ from the document's is marked as set by the user; a "小数位"
    // above 10 is stored as 10 and one below 0 as 0. Then settles the axes
    // for the data now shown (`dataRange`): axes the user never set follow
    // it, tick counts follow the new settings, empty titles get their letter.
    void Apply(DisplaySettings& display, const GridHeader& dataRange) const;
};

} // namespace vox
