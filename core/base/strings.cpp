/*
 * Looks up fixed interface texts by resource id. Both command functions go through resourceString
 * and cut its result at line breaks, the first line being the status text and the second the tool
 * tip. An unknown id gives an empty view, which both turn into an empty string.
 */
#include "core/base/strings.h"

#include "core/base/ids.h"

namespace vox {

namespace {

using namespace ids;

struct Entry {
    int id;
    std::string_view text;
};

// Views of string literals, which live as long as the program, so callers may keep a view that
// resourceString returns.
constexpr Entry kTable[] = {
    {str::DocTemplate, "Voxmira\n\nVoxmira\n\n\nVox.Document\nVox Document"},
    {str::SlicerCaption, "Property Sheet"},
    {str::AppTitle, "Voxmira"},
    {str::Idle, "就绪"},
    {str::IndicatorCaps, "大写"},
    {str::IndicatorNum, "数字"},
    {str::IndicatorScroll, "滚动"},

    {cmd::FileNew, "重新初始化当前视图\n初始化视图"},
    {cmd::FileOpen, "打开数据、场景或图片文件\n打开"},
    {cmd::FileSaveAs, "将当前图形保存为场景、VRML或图片文件\n保存为"},
    {cmd::FilePrintSetup, "更改打印机及打印选项\n打印设置"},
    {cmd::FilePrint, "打印当前图形\n打印"},
    {cmd::FilePrintPreview, "显示整页打印效果\n打印预览"},
    {cmd::EditCopy, "复制当前图形到剪贴板\n复制"},
    {cmd::EditCut, "剪切所选内容并放入剪贴板\n剪切"},
    {cmd::EditPaste, "插入剪贴板内容\n粘贴"},
    {cmd::AppAbout, "显示程序信息和版本号\n关于"},
    {cmd::AppExit, "退出程序\n退出"},
    {cmd::Help, "打开帮助文件\n帮助"},
    {cmd::ViewToolbar, "显示或隐藏工具栏\n显隐工具栏"},
    {cmd::ViewStatusBar, "显示或隐藏状态栏\n显隐状态栏"},

    {cmd::ReadGridData, "载入三维网格化数据\n读入网格化数据"},
    {cmd::ReadRawData, "读入原始三维数据\n读入原始数据"},
    {cmd::PointAnnotation, "使用点位标注\n使用点位标注"},
    {cmd::DisplayParameters, "设置图形显示参数\n参数设置"},
    {cmd::MakeSlices, "制作X、Y、Z方向切片\n制作切片"},
    {cmd::SliceRotation, "旋转选中的切片\n切片旋转"},
    {cmd::EdgeDetection, "对数据体或切片作边缘检测\n边缘检测"},
    {cmd::ProcessParameters, "设置数据处理方法及参数\n处理参数"},
    {cmd::Undo, "撤消上一次数据处理\n撤消"},
    {cmd::Coherence, "计算数据体的相干值\n相干"},
    {cmd::Filter, "对数据体或切片作滤波处理\n滤波"},
    {cmd::DataOutput, "输出数据\n数据输出"},
    {cmd::AddGridSurface, "读入Surfer GRID网格化文件，生成三维起伏地形曲面\n增加曲面"},
    {cmd::AdjustObjects, "调整图元的位置、大小、比例等\n调整图元"},
    {cmd::OverlayTerrain, "叠加地形数据到当前地层上\n叠加地形"},
    {cmd::Add3DObject, "添加三维物体到当前图形中\n增加3D 图元"},
    {cmd::AddGridSlice, "添加Surfer GRID切片\n添加Surfer GRID切片"},
    {cmd::LoadWellLog, "载入测井数据\n载入测井数据"},
    {cmd::AdjustColorScale, "调整色标\n调整色标"},
    {cmd::VolumeRendering, "用光线投射显示数据体内部（体绘制）\n体绘制"},
};

} // namespace

std::string_view resourceString(int id)
{
    // Linear search in table order: if an id were entered twice, the first entry would win.
    for (const Entry& e : kTable)
        if (e.id == id)
            return e.text;
    return {};
}

std::string commandStatusText(int id)
{
    std::string_view s = resourceString(id);
    // Without a line break find gives npos and substr keeps the whole text, so "就绪" comes back
    // unchanged.
    return std::string(s.substr(0, s.find('\n')));
}

std::string commandToolTip(int id)
{
    std::string_view s = resourceString(id);
    size_t nl = s.find('\n');
    // This test must precede the cut: npos + 1 wraps to 0, and the whole text would pass for a
    // tool tip.
    if (nl == std::string_view::npos)
        return {};
    s.remove_prefix(nl + 1);
    // Stops at the next line break, if there is one: "退出程序\n退出" gives "退出".
    return std::string(s.substr(0, s.find('\n')));
}

} // namespace vox
