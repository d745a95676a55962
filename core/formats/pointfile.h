#pragma once
// Scattered point files: text, one point per line, three or more numeric
// columns (typically x, y, z and a value). A quick pre-scan finds the first
// data line, its columns and a possible header line and counts the lines;
// the full read parses every line into a PointSet with the columns chosen in
// the gridding dialog.
#include "core/base/result.h"
#include "core/formats/registry.h"
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vox {

struct PointSet;

// Which command started the pre-scan: the two differ only in the text of
// the column message (the threshold is three columns on both).
enum class PrescanSource { Menu, FileOpen };

// What the pre-scan found.
struct PointFileInfo {
    std::string path;
    int columnCount = 0;   // tokens on the first data line (at least 3)
    std::int64_t lineCount = 0; // lines from the first data line to the end, less the header
    bool hasHeader = false;
    std::vector<std::string> columnNames; // the header's tokens; empty without header
    bool utf8 = true;          // the text is UTF-8 by the decoding rule (else GBK)
    bool byteOrderMark = false; // a UTF-8 byte-order mark stands before the first line
};

// Open-file filter of both commands that read point files.
inline const char* const kPointFileFilter = DialogFilter(Dialog::PointInput);

// Pre-scan of a point file. On success fills `info`; otherwise the result
// carries -1 and the message ("打开文件出错！", "文件内容为空！",
// "数据格式不正确:数据少于3列！" or, from File Open, "...少于4列！"; a binary
// file, a line over 1 MiB or a first data line of more than 10000 fields is
// refused with the format message before it is held) and nothing changes.
// Shows nothing (PrescanPointFile in core/service/shown.h shows it).
Result PrescanPointData(const std::string& path, PrescanSource source, PointFileInfo& info);

// The answer to a data line whose first field is no number: Abort stops the
// read, Retry and Ignore skip the line.
enum class BadLineAnswer { Abort, Retry, Ignore };
// Asks the user about such a line: the text quotes it, the caption is "错误";
// the window offers 终止/重试/忽略. Called on the reading thread.
using BadLineQuestion = std::function<BadLineAnswer(const std::string& text, const std::string& caption)>;

// Column choices and options of one full read.
struct PointReadOptions {
    int columnX = 0, columnY = 1, columnZ = 2, columnValue = 3; // -1: no column chosen
    bool logX = false, logY = false, logZ = false;
    ProgressReporter* progress = nullptr; // "Reading...", a step per 100 lines; nullptr: none
    BadLineQuestion askBadLine;           // empty: such a line stops the read (Abort)
};

// The codes of a full read that failed: the file (or the choices) could not
// be read, or the read was stopped at a bad line (its question's text is the
// message: the one who answered has seen it already).
enum PointReadCode { PointReadFailed = -1, PointReadAborted = -3 };

// The columns the gridding dialog chooses first: 0, 1, 2 for x, y, z and 3
// for the value, none with only three columns.
std::array<int, 4> DefaultColumns(const PointFileInfo& info);
// The options of a read with these columns (x, y, z, value; -1 none) and
// logarithms (x, y, z; the value's is applied when the grid is written).
PointReadOptions ReadOptions(const std::array<int, 4>& column, const std::array<bool, 4>& log);

// What one full read found besides the points themselves.
struct PointReadResult {
    int kept = 0;
    double min[4] = {0, 0, 0, 0}; // x, y, z, value
    double max[4] = {0, 0, 0, 0};
    std::array<double, 3> bucket{1.0, 1.0, 1.0}; // (max - min)/(kept - 1) per axis when kept > 1
    // Data lines that gave no point: a first field that is no number (skipped
    // by Retry or Ignore), a chosen field missing, empty or no number, or a
    // coordinate or value that is not finite. (A value of 1e10 or more is a
    // point without a value, not counted here.)
    int skipped = 0;
};

// Full read into `points` (emptied first): every line after the header (room
// for the pre-scan's line count), with the extents and value range of the
// kept points in `result` (result.kept: the number of points). The document
// is not touched. Lines shorter than four bytes or starting with ' # ! / are
// skipped; a line whose first field is not a number is put to
// options.askBadLine, quoting the line (QuotedLine; Abort frees the points
// and fails with PointReadAborted, the others skip the line). Values of 1e10
// or more drop the point; x, y, z become natural logarithms where asked.
// Fails with PointReadFailed: no path or fewer than three columns (no
// message), "打开文件出错！", "分配内存失败！" or the reason the file stopped
// being readable; the points are then empty. Shows nothing and touches no
// global state: reads may run in several threads at once, each with its own
// options.
Result ReadPointData(PointSet& points, const PointFileInfo& info, const PointReadOptions& options,
                     PointReadResult& result);

// The fields of a line: the non-empty runs between any of `separators`.
std::vector<std::string_view> SplitFields(std::string_view line, std::string_view separators);
// A line of a user's file as a message quotes it: at most `limit`
// characters, each control character, replacement mark or byte that is not
// UTF-8 shown as '?'. The line is decoded text (DecodeText).
std::string QuotedLine(std::string_view line, std::size_t limit = 200);
// The line without tab characters at either end (spaces stay).
std::string_view TrimTabs(std::string_view line);

} // namespace vox
