#pragma once
// The gridding dialog "数据组织" (dialog 130) as a model: which columns hold
// x, y, z and the value, the logarithm switches, the statistics of the data,
// the bounds, spacings and line counts of the output grid with their coupling,
// the method list with its descriptions, and the block sizes of dialog 148.
// The window binds its controls to the public members and calls the On...
// handlers; the three buttons are RunGridding, ShowRawPoints and
// CancelGridding. The model owns the points it reads; only "体成像" hands
// them to the document. When the window writes values back into edits it
// must not feed them to the handlers again: each handler already applies the
// whole chain of one user edit (a typed spacing sets the line count, which
// sets the spacing).
#include "core/formats/registry.h"
#include <array>
#include <string>
#include <vector>

#include "core/formats/pointfile.h"
#include "core/gridding/gridding.h"
#include "core/model/voxdoc.h"

namespace vox {

struct ViewState;

// Dialog templates and control ids.
namespace gridding_ids {
constexpr int IDD_DATA_ORGANIZE = 130;
constexpr int IDC_COLUMN_X = 1000, IDC_COLUMN_Y = 1001, IDC_COLUMN_Z = 1002, IDC_COLUMN_VALUE = 1003;
constexpr int IDC_LOG_X = 1080, IDC_LOG_Y = 1079, IDC_LOG_Z = 1078, IDC_LOG_VALUE = 1077;
constexpr int IDC_STATISTICS = 1006;
constexpr int IDC_X_MIN = 1005, IDC_Y_MIN = 1012, IDC_Z_MIN = 1016;
constexpr int IDC_X_MAX = 1009, IDC_Y_MAX = 1013, IDC_Z_MAX = 1017;
constexpr int IDC_X_SPACING = 1010, IDC_Y_SPACING = 1014, IDC_Z_SPACING = 1018;
constexpr int IDC_X_LINES = 1011, IDC_Y_LINES = 1015, IDC_Z_LINES = 1019;
constexpr int IDC_METHOD = 1088;
constexpr int IDC_SET_PARAMETERS = 1090;
constexpr int IDC_METHOD_DESCRIPTION = 1096;
constexpr int IDOK_WRITE_GRID = 1, IDCANCEL = 2, ID_SHOW_POINTS = 3;
constexpr int IDD_BLOCK_SET = 148;
constexpr int IDC_BLOCK_X = 1097, IDC_BLOCK_Y = 1098, IDC_BLOCK_Z = 1099;
} // namespace gridding_ids

// Texts of dialog 130.
namespace gridding_texts {
inline constexpr const char* kCaption = "数据组织";
inline constexpr const char* kColumnGroup = "选择数据列表";
inline constexpr const char* kQuantityLabels[4] = {"x", "y", "z", "Value"};
inline constexpr const char* kLogLabel = "取对数";
inline constexpr const char* kStatisticsGroup = "数据统计信息";
inline constexpr const char* kGridGroup = "数据插值选项";
inline constexpr const char* kGridColumns[4] = {"Minimum", "Maximum", "Spacing", "LineNo#"};
inline constexpr const char* kMethodGroup = "选择插值方法";
inline constexpr const char* kSetParameters = "设置参数";
inline constexpr const char* kWriteGrid = "输出GRD文件";
inline constexpr const char* kShowPoints = "体成像";
inline constexpr const char* kCancel = "取   消";
// Dialog 148.
inline constexpr const char* kBlockCaption = "分块设置";
inline constexpr const char* kBlockLabels[3] = {"X方向分块点数", "Y方向分块点数", "Z方向分块点数"};
inline constexpr const char* kBlockOk = "确定";
inline constexpr const char* kBlockCancel = "取消";
} // namespace gridding_texts

// Save-file filter of the grid file, when "输出GRD文件" asks where it goes.
inline const char* const kGridFileFilter = DialogFilter(Dialog::GridOutput);

// The method list, in list order; entry 5 has an empty text.
inline constexpr const char* kMethodNames[kGridMethodCount] = {
    "近点线性插值", "近点Cube插值", "局部距离加权插值", "全局距离加权插值", "径向基函数插值", "",
};
inline constexpr const char* kMethodDescriptions[kGridMethodCount] = {
    "完成规则网格数据的快速插值计算！",
    "完成散乱数据的快速插值计算！",
    "针对散乱数据采用局部距离加权函数,计算速度较快！",
    "针对散乱数据的全局按距离成反比的加权插值计算，速度受原始数据点数目和插值点数影响！",
    "针对散乱数据，计算速度受原始数据点数影响，该方法插值效果较好，计算速度慢！",
    "对于数据点比较多的散乱数据，采用分块进行插值计算！",
};

// Quantities of a point, in the order of the column lists.
enum Quantity { QuantityX = 0, QuantityY = 1, QuantityZ = 2, QuantityValue = 3 };

class DataOrganizeModel {
public:
    // The pre-scan's results; the document and settings outlive the model.
    // The settings keep the "取对数" switches and the block sizes across runs.
    DataOrganizeModel(CVoxDoc& doc, GriddingSettings& settings, PointFileInfo file);

    // Opening: fills the column choices (0, 1, 2, 3; no value column with
    // three columns), reads the file, analyses it, selects method 0, builds
    // the statistics and proposes bounds, line counts and spacings from the
    // data. Returns 1, or -1 when the read or the analysis failed (the
    // dialog then ends at once).
    int Open();

    // Entries of each column list: the header's names, or "Colomn A", "Colomn B", ...
    std::vector<std::string> ColumnEntries() const;

    // The full read with the current column choices and coordinate logarithms
    // into the model's points; on success the data ranges, the line count
    // (kept points) and the bucket spacings follow it. Returns the kept
    // points or -1 (the points are then empty).
    int ReadPointFile();
    // The distinct coordinates of the points (AnalyseDistinctCoordinates of
    // the gridding job); each axis's count becomes its grid line count.
    // Returns the product of the three counts, or -1 after "分配内存失败！"
    // (points freed).
    int AnalyseDistinctCoordinates();
    // Statistics text, method description and the state of "设置参数".
    void UpdateStatistics();

    // ---- handlers of the controls
    // A column list's selection changed (column -1: none). Reads and analyses
    // again; for x, y or z that axis's bounds, line count and spacing follow
    // the new data. Returns 1, or -1 when the read or analysis failed.
    int OnColumnChanged(int quantity, int column);
    // A "取对数" box was clicked: the switch goes to the settings.
    void OnLogClicked(int quantity, bool on);
    // Text of a line-count edit changed: below 2 it is ignored; otherwise the
    // axis's line count, and the spacing becomes the data range / (count - 1).
    // Returns whether anything followed.
    bool OnLineCountChanged(int axis, int count);
    // Text of a spacing edit changed: 0 is ignored; otherwise the line count
    // becomes trunc(range / spacing + 1), which then rewrites the spacing as a
    // typed line count would. Returns whether anything followed.
    bool OnSpacingChanged(int axis, double spacing);
    // The method list's selection changed (-1: none).
    void OnMethodChanged(int index);
    // "设置参数" opens dialog 148 only with the blocked method selected.
    bool CanSetParameters() const { return setParamsEnabled && method == 5; }

    // What "输出GRD文件" grids: the points, the bound edits, the line counts,
    // the method and the settings' value logarithm and block sizes.
    GriddingRequest MakeRequest() const;

    CVoxDoc& doc;
    GriddingSettings& settings;
    PointSet points; // the points of the last full read; the document gets them only by "体成像"
    std::array<bool, 3> pointsLog{}; // the coordinate logarithms the points were read with

    // ---- members bound to the controls
    PointFileInfo file;                    // pre-scan results
    int lineCount = 0;                     // "数据最大行数目": the kept points after a read
    std::array<int, 4> column{0, 1, 2, 3}; // lists 1000 ... 1003; -1 no selection
    std::array<bool, 4> logOption{};       // boxes 1080, 1079, 1078, 1077 (x, y, z, value)
    std::array<double, 4> dataMin{}, dataMax{};   // ranges of x, y, z and value
    std::array<double, 3> bucket{0.1, 0.1, 0.1};
    std::array<int, 3> distinctCount{};
    std::array<std::vector<float>, 3> distinct;   // ascending distinct coordinates
    std::array<int, 3> lines{10, 10, 10};          // the grid's line counts (nx, ny, nz)
    std::array<float, 3> boundMin{}, boundMax{};   // edits 1005/1009, 1012/1013, 1016/1017 (as the points: float)
    std::array<double, 3> spacing{};               // edits 1010, 1014, 1018
    std::array<int, 3> lineEdit{};                 // edits 1011, 1015, 1019
    int method = -1;                               // list 1088
    std::string statistics;                        // static 1006
    std::string description;                       // static 1096
    bool setParamsEnabled = false;                 // button 1090

private:
    double SpacingFor(int axis) const;
};

// Dialog 148 "分块设置": the three block sizes, loaded from the settings and
// stored back on "确定" (no range enforced).
struct BlockSetModel {
    explicit BlockSetModel(const GriddingSettings& s) : x(s.blockSizeX), y(s.blockSizeY), z(s.blockSizeZ) {}
    void Store(GriddingSettings& s) const
    {
        s.blockSizeX = x;
        s.blockSizeY = y;
        s.blockSizeZ = z;
    }
    int x, y, z;
};

// "输出GRD文件": grids the model's points (read again first when a coordinate's
// "取对数" changed since they were read) into outPath, or the proposed
// GridOutputPath of the point file. The document is not touched: the caller
// says where the file went (outcome.path), keeps it as the document's grid
// path, and on GriddingStatus::CannotWrite may ask for another path and call
// again. A read that keeps no point gives NoPoints.
GriddingOutcome RunGridding(DataOrganizeModel& model, const std::string& outPath = {});

// "体成像": the points move from the model into the document (cleared first)
// as the display; with logValue their values and value range become natural
// logarithms; the colour scale is spread over the value range, the view shows
// raw points, the points are grouped by class and the layer states reset. Returns the number of groups, or -1 after
// "分配内存失败！" (the document is then cleared).
int ShowRawPoints(DataOrganizeModel& model, ViewState& view);

// "取   消": frees the model's points; the document is not touched.
void CancelGridding(DataOrganizeModel& model);

// The view after new data: slice mode off, cutting bounds zero.
void ResetViewForNewData(ViewState& view);

} // namespace vox
