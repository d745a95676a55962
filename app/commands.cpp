/*
 * Describes the menu bar, toolbar and icons as constant tables and works out whether a command is
 * enabled and checked. The command id ties the parts together: the same id appears in a menu row,
 * a toolbar slot, an icon row and a case of the rule switch, so a new command may need an entry in
 * several of them. The accessors return views of static arrays, which stay valid for the whole run
 * and need no freeing. Nothing is remembered between calls, so a caller has to ask for the rule
 * again after the view or the document's flags change.
 */
#include "app/commands.h"

#include "core/base/ids.h"

namespace vox::app {

using namespace vox::ids;

namespace {

// Separator rows carry a null text, so code walking a pop-up must test the id before it reads the
// text.
constexpr MenuItem kFile[] = {
    {cmd::FileOpen, "打开(&O)...\tCtrl+O"},
    {cmd::FileSaveAs, "保存为(&S)\tCtrl+S"},
    {0, nullptr},
    {cmd::FilePrint, "打印(&P)...\tCtrl+P"},
    {cmd::FilePrintPreview, "打印预览(&V)"},
    {cmd::FilePrintSetup, "打印设置(&R)..."},
    {0, nullptr},
    {cmd::DataOutput, "数据输出"},
    {0, nullptr},
    {cmd::AppExit, "退出(&X)"},
    {cmd::FileEmptyItem, ""},
};

constexpr MenuItem kInput[] = {
    {cmd::ReadRawData, "读入原始数据(&R)"},
    {cmd::ReadGridData, "读入网格化数据(&G)"},
    {0, nullptr},
};

constexpr MenuItem kEdit[] = {
    {cmd::Undo, "撤消(&U)\tCtrl+Z"},
    {0, nullptr},
    {cmd::EditCut, "剪切(&T)\tCtrl+X"},
    {cmd::EditCopy, "复制(&C)\tCtrl+C"},
    {cmd::EditPaste, "粘贴(&P)\tCtrl+V"},
    {0, nullptr},
    {cmd::PointAnnotation, "点位标注"},
    {cmd::OverlayTerrain, "叠加地形"},
};

constexpr MenuItem kView[] = {
    {cmd::ViewToolbar, "工具栏(&T)"},
    {cmd::ViewStatusBar, "状态栏(&S)"},
    {0, nullptr},
    {cmd::DisplayParameters, "参数设置(&O)"},
    {cmd::AdjustColorScale, "调整色标"},
    {cmd::VolumeRendering, "体绘制"},
};

constexpr MenuItem kObjects[] = {
    {cmd::AddGridSlice, "添加Surfer GRID切片"},
    {cmd::AddGridSurface, "添加Surfer GRID曲面"},
    {cmd::Add3DObject, "添加3D 图元"},
    {cmd::LoadWellLog, "载入测井数据"},
    {cmd::AdjustObjects, "调整图元"},
};

constexpr MenuItem kSlices[] = {
    {cmd::MakeSlices, "制作切片"},
    {cmd::SliceRotation, "切片旋转"},
};

constexpr MenuItem kProcessing[] = {
    {cmd::ProcessParameters, "参数设置(&P)"},
    {cmd::EdgeDetection, "边缘检测(&O)"},
    {cmd::Coherence, "相    干(&C)"},
    {cmd::Filter, "滤    波(L)"},
};

constexpr MenuItem kHelp[] = {
    {cmd::AppAbout, "关于 Voxmira(&A)..."},
    {cmd::Help, "Voxmira帮助(&F1)"},
};

// Each span takes its length from the array it is built from, so adding an item to a pop-up needs
// no count changed here.
constexpr MenuDef kMenu[] = {
    {"文件(&F)", kFile},
    {"输入(&D)", kInput},
    {"编辑(&E)", kEdit},
    {"查看(&V)", kView},
    {"导入图形", kObjects},
    {"切片(&S)", kSlices},
    {"数据处理", kProcessing},
    {"帮助(&H)", kHelp},
};

// Every nonzero id here has a row in kIcons; a new button needs one too, or toolbarIcon finds no
// path for it. Undo stands with the processing commands, unlike in the menus, where it is under
// kEdit.
constexpr int kToolbar[] = {
    cmd::FileOpen, cmd::FileSaveAs, cmd::FilePrint, 0,
    cmd::EditCut, cmd::EditCopy, cmd::EditPaste, 0,
    cmd::ReadRawData, cmd::ReadGridData, 0,
    cmd::AdjustColorScale, cmd::DisplayParameters, cmd::VolumeRendering, cmd::PointAnnotation, cmd::OverlayTerrain, 0,
    cmd::MakeSlices, cmd::SliceRotation, 0,
    cmd::ProcessParameters, cmd::EdgeDetection, cmd::Coherence, cmd::Filter, cmd::Undo, 0,
    cmd::AddGridSlice, cmd::AddGridSurface, cmd::Add3DObject, cmd::LoadWellLog, cmd::AdjustObjects, 0,
    cmd::Help,
};

struct Icon {
    int id;
    const char* path;
};

// Paths starting with ":/" are looked up in Qt's compiled-in resources, not on disk.
constexpr Icon kIcons[] = {
    {cmd::FileOpen, ":/icons/open.xpm"},
    {cmd::FileSaveAs, ":/icons/saveas.xpm"},
    {cmd::FilePrint, ":/icons/print.xpm"},
    {cmd::EditCut, ":/icons/cut.xpm"},
    {cmd::EditCopy, ":/icons/copy.xpm"},
    {cmd::EditPaste, ":/icons/paste.xpm"},
    {cmd::ReadRawData, ":/icons/rawdata.xpm"},
    {cmd::ReadGridData, ":/icons/griddata.xpm"},
    {cmd::AdjustColorScale, ":/icons/colorscale.xpm"},
    {cmd::DisplayParameters, ":/icons/parameters.xpm"},
    {cmd::VolumeRendering, ":/icons/volume.xpm"},
    {cmd::PointAnnotation, ":/icons/annotation.xpm"},
    {cmd::OverlayTerrain, ":/icons/terrain.xpm"},
    {cmd::MakeSlices, ":/icons/slices.xpm"},
    {cmd::SliceRotation, ":/icons/slicerotation.xpm"},
    {cmd::ProcessParameters, ":/icons/processparams.xpm"},
    {cmd::EdgeDetection, ":/icons/edges.xpm"},
    {cmd::Coherence, ":/icons/coherence.xpm"},
    {cmd::Filter, ":/icons/filter.xpm"},
    {cmd::Undo, ":/icons/undo.xpm"},
    {cmd::AddGridSlice, ":/icons/gridslice.xpm"},
    {cmd::AddGridSurface, ":/icons/gridsurface.xpm"},
    {cmd::Add3DObject, ":/icons/solid.xpm"},
    {cmd::LoadWellLog, ":/icons/welllog.xpm"},
    {cmd::AdjustObjects, ":/icons/adjustobjects.xpm"},
    {cmd::Help, ":/icons/help.xpm"},
};

} // namespace

std::span<const MenuDef> mainMenu() { return kMenu; }

std::span<const int> toolbarButtons() { return kToolbar; }

const char* toolbarIcon(int id)
{
    // A linear search is enough for a table this short; the first row with the id wins.
    for (const Icon& icon : kIcons)
        if (icon.id == id)
            return icon.path;
    // An id without a row gives an empty string and not null, so the result can be turned into a
    // string unchecked.
    return "";
}

// Each result is the pair {enabled, checked}. The function only reads its arguments, so it may be
// called as often as the menus need.
CommandState commandRule(int id, const ViewState& v, const DocFlags& d)
{
    const bool gridShown = v.shown == Shown::Grid;
    switch (id) {
    case cmd::FileSaveAs:
    case cmd::EditCopy:
        return {v.dataShown(), false};
    case cmd::AdjustColorScale:
        // The volume's (or the points') colours: not while objects alone are shown.
        return {v.dataShown() && v.shown != Shown::Objects, false};
    case cmd::DataOutput:
        return {gridShown, false};
    case cmd::Undo:
        // In slice mode the flag of the selected slice replaces the volume's. With undoAvailable
        // true but selectedSliceProcessed false, Undo is enabled outside slice mode and disabled
        // inside it.
        return {v.sliceMode ? d.selectedSliceProcessed : d.undoAvailable, false};
    case cmd::PointAnnotation:
        return {v.controlsEnabled, false};
    case cmd::VolumeRendering:
        // Checked while the volume is drawn by rays; not for scattered points.
        return {gridShown && !v.sliceMode, d.displayMode == 2};
    // This rule looks at the display mode alone; whether a volume exists is tested again by the
    // handler, OnOverlayTerrain.
    case cmd::OverlayTerrain:
        return {d.displayMode == 1, false};
    case cmd::MakeSlices:
        return {v.controlsEnabled, v.sliceMode};
    case cmd::SliceRotation:
        return {v.sliceMode, v.sliceRotationMode};
    // In slice mode these act on a slice, so a selection is required; otherwise a shown grid is
    // enough.
    case cmd::EdgeDetection:
    case cmd::Filter:
        return {v.sliceMode ? d.sliceSelected : gridShown, false};
    case cmd::Coherence:
        // Needs the whole volume, so slice mode rules it out, and a coherence result already on
        // show disables it.
        return {!v.sliceMode && gridShown && !d.coherenceShown, false};
    // The form's button ids share this switch with the menu commands, so their values must differ
    // from the ids above or it will not compile.
    case form::Cut:
    case form::CutPreview:
    case form::CutScroll:
        return {v.controlsEnabled, false};
    case cmd::EditCut:
    case cmd::EditPaste:
    case cmd::FileEmptyItem:
        return {false, false};
    default:
        return {true, false};
    }
}

} // namespace vox::app
