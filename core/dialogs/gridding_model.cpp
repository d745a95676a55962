/*
 * Holds the state behind a gridding dialog: which columns of a point file are used, the points
 * read from it, and the line count and spacing of each axis. Open reads the file, finds the
 * distinct coordinates and fills in proposals; the On... handlers then keep the fields consistent
 * as the user edits them. The dialog ends in RunGridding, which passes a request to GridPoints, in
 * ShowRawPoints, which hands the points to the document, or in CancelGridding. Reading must come
 * before the analysis, which uses the points and buckets the read leaves behind.
 */
#include "core/dialogs/gridding_model.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "core/model/toolbox.h"
#include "core/volume/classify.h"
#include "core/volume/loading.h"
#include "core/model/viewstate.h"
#include "core/model/axes.h"
#include "core/model/voxdoc.h"
#include "core/base/ui.h"

namespace vox {

namespace {

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The text is formatted twice, first only to measure it. A va_list cannot be walked again
    // after use, so the measuring pass gets a copy.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A negative result from the measuring pass means a format error and gives an empty string.
    std::string out(std::size_t(std::max(n, 0)), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    va_end(args);
    return out;
}

// trunc(v) as an int, saturated at the ends of the int range.
int TruncToInt(double v)
{
    // Written as a negation so that a NaN, which fails every comparison, ends here and never
    // reaches the cast, where it would be undefined behaviour.
    if (!(v > double(INT_MIN)))
        return INT_MIN;
    if (!(v < double(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(v);
}

} // namespace

// Document and settings are held by reference and must outlive the model. OnLogClicked writes
// straight into the settings.
DataOrganizeModel::DataOrganizeModel(CVoxDoc& d, GriddingSettings& s, PointFileInfo f)
    : doc(d), settings(s), file(std::move(f))
{
    // Clamped before narrowing, since a count above the int range would not survive the cast.
    // ReadPointFile later replaces it with the number of points kept.
    lineCount = int(std::min<std::int64_t>(file.lineCount, INT_MAX));
    // The boxes show the switches the document keeps, so that what is
    // applied is what is shown.
    logOption = {settings.logX, settings.logY, settings.logZ, settings.logValue};
}

std::vector<std::string> DataOrganizeModel::ColumnEntries() const
{
    std::vector<std::string> entries;
    for (int c = 0; c < file.columnCount; ++c) {
        // A header with fewer names than columns leaves the remaining columns to the generated
        // labels. Letters run on through ASCII up to '~', the 62nd column; the next one is
        // labelled with the number 63.
        if (file.hasHeader && std::size_t(c) < file.columnNames.size())
            entries.push_back(file.columnNames[std::size_t(c)]);
        else if ('A' + c <= '~')
            entries.push_back(Format("Colomn %c", char('A' + c)));
        else
            entries.push_back(Format("Colomn %d", c + 1));
    }
    return entries;
}

int DataOrganizeModel::Open()
{
    // The columns must be chosen first, because the read options are built from them.
    column = DefaultColumns(file);
    if (ReadPointFile() < 0 || AnalyseDistinctCoordinates() < 0)
        return -1;
    // Set before UpdateStatistics, which takes the description text from the method.
    method = 0;
    UpdateStatistics();
    for (int a = 0; a < 3; ++a) {
        boundMin[a] = static_cast<float>(dataMin[a]);
        boundMax[a] = static_cast<float>(dataMax[a]);
        lineEdit[a] = lines[a];
        spacing[a] = SpacingFor(a);
    }
    return 1;
}

// Reads the points with the current columns and log switches and returns how many were kept, or
// -1. Ranges, buckets and lineCount change only after a successful read. Callers follow it with
// AnalyseDistinctCoordinates so that the distinct coordinates match the new points.
int DataOrganizeModel::ReadPointFile()
{
    PointReadOptions opt = ReadOptions(column, logOption);
    opt.progress = &Ui::progress();
    opt.askBadLine = [](const std::string& text, const std::string& caption) {
        // 重试 skips the line as 忽略 does.
        return Ui::message(text, caption, MsgButtons::AbortRetryIgnore) == MsgResult::Abort ? BadLineAnswer::Abort
                                                                                           : BadLineAnswer::Ignore;
    };
    PointReadResult r;
    const Result read = ReadPointData(points, file, opt, r);
    if (!read) {
        if (read.code != PointReadAborted) // the user has seen the line he stopped at
            ShowResult(read);
        return -1;
    }
    const int kept = r.kept;
    // Remembers which log switches these coordinates were read with. RunGridding compares them
    // with the check boxes to see whether the file must be read again.
    pointsLog = {opt.logX, opt.logY, opt.logZ};
    for (int c = 0; c < 4; ++c) {
        // Indices 0 to 2 are the axes and 3 is the value.
        dataMin[std::size_t(c)] = r.min[c];
        dataMax[std::size_t(c)] = r.max[c];
    }
    for (int a = 0; a < 3; ++a)
        bucket[std::size_t(a)] = r.bucket[a];
    lineCount = kept;
    return kept;
}

int DataOrganizeModel::AnalyseDistinctCoordinates()
{
    // The qualifier is needed: inside the class the plain name would find this member and not the
    // free function.
    if (!vox::AnalyseDistinctCoordinates(points, bucket, distinct)) {
        Ui::message("分配内存失败！");
        points = PointSet{};
        return -1;
    }
    long long product = 1;
    for (std::size_t a = 0; a < 3; ++a) {
        distinctCount[a] = int(distinct[a].size());
        // Overwrites the line counts with one line per distinct coordinate. Callers that want to
        // keep the user's counts save them beforehand and put them back.
        lines[a] = distinctCount[a];
        // Limited after each factor, so the next multiplication still fits in a long long. 2000
        // distinct coordinates on each axis would give 8e9 and are returned as 2147483647.
        product = std::min<long long>(product * distinctCount[a], INT_MAX);
    }
    points.distinctX = distinctCount[0];
    points.distinctY = distinctCount[1];
    points.distinctZ = distinctCount[2];
    return int(product);
}

void DataOrganizeModel::UpdateStatistics()
{
    const char* head = "数据最大行数目：%d\nx的值范围：%.3f--%.3f (点数：%d)\ny值范围：%.3f--%.3f (点数：%d)\n"
                       "z值范围：%.3f--%.3f (点数：%d)\n";
    std::string text = Format(head, lineCount, dataMin[0], dataMax[0], distinctCount[0], dataMin[1], dataMax[1],
                              distinctCount[1], dataMin[2], dataMax[2], distinctCount[2]);
    // dataMin[3] and dataMax[3] are kept without the logarithm, which is taken here for display
    // only. It needs both ends above zero; otherwise the text reports the error.
    if (!settings.logValue)
        text += Format("颜色值范围：%.3f--%.3f", dataMin[3], dataMax[3]);
    else if (dataMin[3] > 0 && dataMax[3] > 0)
        text += Format("颜色值范围：%.3f--%.3f", std::log(dataMin[3]), std::log(dataMax[3]));
    else
        text += "颜色值范围：取对数时出现错误!!";
    statistics = std::move(text);
    if (method >= 0 && method < kGridMethodCount) {
        description = kMethodDescriptions[method];
        setParamsEnabled = method == 5;
    } else {
        description = kMethodDescriptions[0];
    }
}

double DataOrganizeModel::SpacingFor(int a) const
{
    // n lines enclose n - 1 intervals: a range of 0 to 100 with 11 lines gives 10. A single line
    // has no interval, so the spacing is 0 and no division takes place.
    const int n = lines[std::size_t(a)];
    return n > 1 ? (dataMax[std::size_t(a)] - dataMin[std::size_t(a)]) / (n - 1) : 0.0;
}

int DataOrganizeModel::OnColumnChanged(int quantity, int col)
{
    if (quantity < 0 || quantity > 3)
        return -1;
    column[std::size_t(quantity)] = col;
    // The analysis proposes new line counts for every axis; only the axis
    // whose column changed takes its proposal, the others keep what their
    // edits show.
    const std::array<int, 3> before = lines;
    if (ReadPointFile() < 0 || AnalyseDistinctCoordinates() < 0)
        return -1;
    for (int a = 0; a < 3; ++a)
        if (a != quantity)
            lines[std::size_t(a)] = before[std::size_t(a)];
    UpdateStatistics();
    // Quantity 3 is the value column, which has no bounds, line count or spacing to refresh.
    if (quantity < 3) {
        const std::size_t a = std::size_t(quantity);
        boundMin[a] = static_cast<float>(dataMin[a]);
        boundMax[a] = static_cast<float>(dataMax[a]);
        lineEdit[a] = lines[a];
        spacing[a] = SpacingFor(quantity);
    }
    return 1;
}

void DataOrganizeModel::OnLogClicked(int quantity, bool on)
{
    if (quantity < 0 || quantity > 3)
        return;
    logOption[std::size_t(quantity)] = on;
    // Same order as logOption. The points are not read again here; a changed axis switch takes
    // effect in RunGridding, so for now the coordinate ranges in the statistics still describe the
    // last read.
    bool* flag[4] = {&settings.logX, &settings.logY, &settings.logZ, &settings.logValue};
    *flag[quantity] = on;
    UpdateStatistics();
}

bool DataOrganizeModel::OnLineCountChanged(int axis, int count)
{
    if (axis < 0 || axis > 2)
        return false;
    const std::size_t a = std::size_t(axis);
    // The edit keeps whatever was typed, but lines takes only counts of 2 or more. A half-typed 1
    // on the way to 15 leaves the grid's count and spacing untouched.
    lineEdit[a] = count;
    if (count < 2)
        return false;
    lines[a] = count;
    spacing[a] = SpacingFor(axis);
    return true;
}

bool DataOrganizeModel::OnSpacingChanged(int axis, double value)
{
    if (axis < 0 || axis > 2)
        return false;
    const std::size_t a = std::size_t(axis);
    spacing[a] = value;
    // Zero would divide by zero, and an infinite or NaN spacing gives no usable count.
    if (value == 0 || !std::isfinite(value))
        return false;
    // A range of 0 to 10 with spacing 2.5 gives 10 / 2.5 + 1 = 5 lines. Spacing 3 gives 4.33, cut
    // to 4, and the call below then adjusts the spacing to 10 / 3 = 3.333 so that the lines end
    // exactly on the range.
    const int count = TruncToInt((dataMax[a] - dataMin[a]) / value + 1);
    lines[a] = count;
    lineEdit[a] = count;
    // The line-count edit changed in turn.
    OnLineCountChanged(axis, count);
    return true;
}

void DataOrganizeModel::OnMethodChanged(int index)
{
    method = index;
    UpdateStatistics();
}

// Gathers the current state without changing the model, so its points stay available for another
// run. Bounds come from boundMin and boundMax, not from the data range used for the spacing.
GriddingRequest DataOrganizeModel::MakeRequest() const
{
    GriddingRequest r;
    r.points = points;
    r.boundMin = boundMin;
    r.boundMax = boundMax;
    r.lines = lines;
    r.method = method;
    r.logValue = settings.logValue;
    r.distinct = distinct;
    r.blockSize = {settings.blockSizeX, settings.blockSizeY, settings.blockSizeZ};
    return r;
}

void ResetViewForNewData(ViewState& view)
{
    // Slice mode, cut positions and placement belong to the data shown before and would not fit
    // the extent of the new data.
    view.sliceMode = false;
    view.cutX1 = view.cutX2 = view.cutY1 = view.cutY2 = view.cutZ1 = view.cutZ2 = 0;
    view.placeX = view.placeY = view.placeZ = 0;
}

GriddingOutcome RunGridding(DataOrganizeModel& m, const std::string& outPath)
{
    const std::string path = outPath.empty() ? GridOutputPath(m.file.path) : outPath;
    // The points' coordinates follow the "取对数" switches at the next read;
    // the line counts stay what the edits show.
    const std::array<bool, 3> logs = {m.logOption[0], m.logOption[1], m.logOption[2]};
    // Only the three axis switches matter here; the value's logarithm goes into the request as a
    // flag and needs no new read.
    if (logs != m.pointsLog) {
        const std::array<int, 3> lines = m.lines;
        const bool read = m.ReadPointFile() >= 0 && m.AnalyseDistinctCoordinates() >= 0;
        // The analysis has replaced the line counts with its proposals, so the user's are put
        // back, also when the read failed.
        m.lines = lines;
        if (!read) {
            Ui::message("读数据文件出错！");
            GriddingOutcome out;
            out.status = GriddingStatus::NoPoints;
            out.path = path;
            return out;
        }
    }
    return GridPoints(m.MakeRequest(), path);
}

// Moves the points into the document and shows them without gridding. The model is left without
// points afterwards, so the file must be read again before it can grid. Returns the number of
// point groups, or -1.
int ShowRawPoints(DataOrganizeModel& m, ViewState& view)
{
    CVoxDoc& doc = m.doc;
    // Swapping with an empty vector releases the memory, whereas clear would keep the capacity.
    for (auto& d : m.distinct)
        std::vector<float>().swap(d);
    PointSet points = std::move(m.points);
    m.points = PointSet{};
    // The read left the values without their logarithm, so it is taken here. The logarithm keeps
    // the order, so the limits can be converted directly without a new search through the points.
    if (m.settings.logValue) {
        for (float& v : points.value)
            v = static_cast<float>(std::log(double(v)));
        points.valueMin = std::log(points.valueMin);
        points.valueMax = std::log(points.valueMax);
    }
    doc.ClearVolume();
    doc.points = std::move(points);
    // The colour scale and the axes are fitted to the points just stored, so both steps must
    // follow the assignment.
    doc.SpreadColorScale(doc.points.valueMin, doc.points.valueMax);
    view.shown = Shown::Points;
    SettleAxes(doc.display, doc.points.Box());
    ResetViewForNewData(view);
    if (!ShowResult(GroupPoints(doc, &Ui::progress()))) {
        // Without groups the points cannot be drawn, so the view is set to show nothing.
        view.shown = Shown::Nothing;
        return -1;
    }
    // Comes after the grouping, since the layer states are reset from the document as it now
    // stands.
    ResetLayerStates(doc, view);
    doc.Touch();
    return doc.GroupCount();
}

// Frees the points and the distinct coordinates. Log switches clicked meanwhile stay changed,
// because OnLogClicked has already stored them in the settings.
void CancelGridding(DataOrganizeModel& m)
{
    for (auto& d : m.distinct)
        std::vector<float>().swap(d);
    m.points = PointSet{};
}

} // namespace vox
