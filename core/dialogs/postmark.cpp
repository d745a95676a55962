/*
 * Counts a Post file, reads its points with the chosen columns and reports their ranges beside
 * those of the box. PostFileStep fills a working set, which the model then takes over; Open
 * repairs its column choices and reads, and a changed coordinate column reads again. OnOK reads
 * once more before it marks the set as shown. Most edits stay in the working set, but the colours
 * and OnDelete reach the document directly.
 */
#include "core/dialogs/postmark.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/base/ids.h"
#include "core/base/ui.h"
#include "core/formats/postfile.h"

namespace vox {

namespace d = ids::postdlg;

namespace {

bool FileExists(const std::string& path)
{
    // With an error code the check does not throw: an unreadable path, like a directory, counts as
    // no file.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Counts the file with the wait cursor, its message shown.
bool Count(const std::string& path, AnnotationSet& set)
{
    WaitCursor wait;
    return ShowResult(CountPostData(path, set));
}

} // namespace

bool PostFileStep(AnnotationSet& set, const std::function<std::string()>& chooseFile)
{
    if (!set.postPath.empty() && FileExists(set.postPath))
        return Count(set.postPath, set);
    if (!set.postPath.empty()) {
        const std::string text = "找不到粘贴文件\n\n" + set.postPath + "\n\n是否要继续?";
        if (Ui::message(text, "查找文件？", MsgButtons::YesNo) != MsgResult::Yes)
            return false;
    }
    // Calling an empty std::function would throw, so a missing chooser counts as a cancelled
    // choice.
    const std::string path = chooseFile ? chooseFile() : std::string();
    if (path.empty())
        return false;
    return Count(path, set);
}

// The document's set is held by reference and must outlive the model; the box is copied.
PostMarkModel::PostMarkModel(AnnotationSet working, AnnotationSet& document, const GridHeader& box)
    : set(std::move(working)), document_(document), box_(box)
{
}

std::vector<std::string> PostMarkModel::ColumnEntries() const
{
    std::vector<std::string> entries{"None"};
    // "None" takes index 0, so file columns count from 1 and a stored choice equals its list
    // index.
    for (std::string& name : PostColumnNames(set))
        entries.push_back(std::move(name));
    return entries;
}

int PostMarkModel::Choice(Column c) const
{
    const int cols[4] = {set.postColX, set.postColY, set.postColZ, set.postColText};
    return cols[c];
}

int PostMarkModel::Open()
{
    // Choices kept from another file may not fit this one: 5 with 4 columns becomes 0, while 4 is
    // still valid.
    for (int* col : {&set.postColX, &set.postColY, &set.postColZ, &set.postColText})
        if (*col < 0 || *col > set.postColumns)
            *col = 0;
    if (set.postColumns < 3)
        set.postColZ = 0;
    Read();
    return set.postCount;
}

void PostMarkModel::Read()
{
    // Cleared first, so a failed or empty read leaves no ranges of an earlier one on show.
    rangesText.clear();
    if (!ShowResult(ReadPostPoints(set, &Ui::progress())) || set.postCount <= 0)
        return;
    char buf[512];
    std::snprintf(buf, sizeof buf, "x范围:%.3f to %.3f\ny范围:%.3f to %.3f\nz范围:%.3f to %.3f", box_.xMin, box_.xMax,
                  box_.yMin, box_.yMax, box_.zMin, box_.zMax);
    rangesText = buf;
    const PostRanges r = PostDataRanges(set);
    const char* names[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        if (!r.chosen[a])
            continue;
        std::snprintf(buf, sizeof buf, "\nPost %s %.3f--%.3f", names[a], r.min[a], r.max[a]);
        rangesText += buf;
    }
    caption = "标注->当前打开标注文件：" + set.postPath;
}

void PostMarkModel::OnColumnChanged(Column c, int index)
{
    if (index < 0 || index > set.postColumns)
        index = 0;
    // The order must match the Column enum, which indexes this array.
    int* cols[4] = {&set.postColX, &set.postColY, &set.postColZ, &set.postColText};
    *cols[c] = index;
    // A new text column is only stored here; the read in OnOK picks it up.
    if (c != Text)
        Read();
}

void PostMarkModel::SetSymbolColor(Rgb c)
{
    set.postSymbolColor = c;
    // Written to both sets, so the colour survives when the copy is dropped and agrees when the
    // copy is stored.
    document_.postSymbolColor = c;
}

void PostMarkModel::SetFontColor(Rgb c)
{
    set.postFontColor = c;
    document_.postFontColor = c;
}

std::vector<int> PostMarkModel::CheckedFields()
{
    return {d::SymbolScale, d::TextScale, d::Interval, d::Decimals};
}

std::string PostMarkModel::FieldText(int id) const
{
    switch (id) {
    // The vox:: prefix is needed because this member hides the free function of the same name.
    case d::SymbolScale: return vox::FieldText(set.postSymbolScale);
    case d::TextScale: return vox::FieldText(set.postTextScale);
    case d::Interval: return std::to_string(set.postInterval);
    case d::Decimals: return std::to_string(set.postDecimals);
    default: return {};
    }
}

bool PostMarkModel::SetField(int id, std::string_view text, std::string* message)
{
    FieldRule rule;
    switch (id) {
    case d::SymbolScale:
    case d::TextScale: rule = FieldRule::RealIn(1e-6, 99999); break;
    case d::Interval: rule = FieldRule::IntegerIn(1, 9999); break;
    case d::Decimals: rule = FieldRule::IntegerIn(0, 10); break;
    default: return true;
    }
    const std::optional<double> v = CheckField(text, rule, message);
    // A refused text leaves the set unchanged.
    if (!v)
        return false;
    switch (id) {
    case d::SymbolScale: set.postSymbolScale = float(*v); break;
    case d::TextScale: set.postTextScale = float(*v); break;
    case d::Interval: set.postInterval = int(*v); break;
    // Only Decimals gets here, since the first switch already returned for unknown ids.
    default: set.postDecimals = int(*v); break;
    }
    return true;
}

int PostMarkModel::OnOK()
{
    Read();
    if (set.postCount <= 0) {
        // Resets the working copy only; the document's set is not touched here.
        set.Reset();
        return 0;
    }
    set.postLines = set.postCount;
    set.postOn = true;
    return set.postCount;
}

bool PostMarkModel::OnDelete()
{
    if (Ui::message("是否从视图中删除当前点位数据？", "警告！", MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    document_.Reset();
    return true;
}

} // namespace vox
