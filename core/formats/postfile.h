#pragma once
// Post files: text tables of annotation points, one point per line, with
// coordinate columns and an optional label column, possibly under a header
// line that names the columns. Counting the file and reading it use one
// separator set and one rule for the lines they skip, so they agree on the
// number of data lines.
#include "core/base/result.h"
#include "core/formats/registry.h"
#include <string>
#include <string_view>
#include <vector>

#include "core/model/annotations.h"

namespace vox {

// Open-file filter of "点位标注".
inline const char* const kPostFileFilter = DialogFilter(Dialog::PostInput);

// Fields are separated by runs of these characters.
inline constexpr std::string_view kPostSeparators = ", |\t#;";

// A line that holds no data: without its surrounding blanks it is shorter
// than two characters, or it starts with ' # ! or / (comments, "//" included).
bool PostLineSkipped(std::string_view line);
// The fields of a data line.
std::vector<std::string_view> SplitPostFields(std::string_view line);

// Counts the file into `set`: postPath, postFirstLine, postColumns,
// postHasHeader and postLines (the data lines, less the header). The first
// data line is a header when one of its fields is not a number while the next
// data line holds a number in that column (when no data line follows, when
// none of its fields is a number). The points, column choices and settings
// are left as they are. On failure the result carries -1 and "打开文件出错！",
// "文件内容为空！" or "标注数据缺失:数据少于2列！" and `set` is untouched.
// Shows nothing (CountPostFile in core/service/shown.h shows it).
Result CountPostData(const std::string& path, AnnotationSet& set);

// The names the column lists show after "None": the header's fields, or
// "Colomn A", "Colomn B", … when the file has no header.
std::vector<std::string> PostColumnNames(const AnnotationSet& set);

// Reads the points of the counted file with the set's column choices: one
// point per data line after the header, at most postLines of them. The x, y
// and z fields chosen must be numbers; a label field that is a plain decimal
// number keeps postDecimals digits after its point, any other text stays as
// it is, and a line without the label field gets an empty label. On success
// the points are in the set and postCount says how many. Fails with -1 (no
// points kept): no path or fewer than two columns (no message),
// "打开文件出错！", "分配内存失败！请关闭一些程序重试！", the reason the text is
// refused, or "读文件出错，遇到异常的文件标志!出错行数:%d.\n%s" with the data
// line's number counted from 0 and its text. progress: "Reading...", a step
// per 100 lines (nullptr: none). Shows nothing (LoadPostData in
// core/service/shown.h shows it).
Result ReadPostPoints(AnnotationSet& set, ProgressReporter* progress = nullptr);

// The smallest and largest value read of each chosen coordinate (x, y, z).
struct PostRanges {
    bool chosen[3] = {false, false, false};
    double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
};
PostRanges PostDataRanges(const AnnotationSet& set);

// True for a plain decimal number: an optional sign, digits and at most one
// point, no exponent ("12.345", "-.5"); false for "1e-5" or text.
bool IsPlainDecimal(std::string_view text);

} // namespace vox
