// grid: a scattered point file gridded into a 3D grid file, as the gridding
// dialog's "输出GRD文件" does, without the dialog.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "core/store/budget.h"
#include "cli/json.h"
#include "core/service/shown.h"
#include "core/base/ui.h"
#include "core/formats/pointfile.h"
#include "core/gridding/gridding.h"

namespace vox::cli {

namespace {

// Turns a command line into a gridding request, runs it and prints what was written. Option values
// are parsed and checked first, then a prescan of the point file supplies the column count and the
// default columns. The points are read and moved into a proposed request, and the user's line
// counts, bounds, method and blocks replace the proposal's. A memory check comes last before the
// gridding itself. JSON appears only after a grid has been written; every earlier failure returns
// an exit code instead.
constexpr const char* kUsage =
    "grid POINTS --out GRID --method 0..5 [--columns X,Y,Z,V] [--lines NX,NY,NZ] "
    "[--bounds X0,X1,Y0,Y1,Z0,Z1] [--log x,y,z,value] [--blocks BX,BY,BZ] [--skip-bad-lines]";

// With --skip-bad-lines, a line that is not readable is reported on stderr as
// every message is and skipped, as the dialog's Ignore does (the reader
// counts the lines skipped).
BadLineAnswer ReportAndIgnore(const std::string& text, const std::string& caption)
{
    Ui::message(text, caption);
    return BadLineAnswer::Ignore;
}

} // namespace

int CmdGrid(const std::vector<std::string>& argv)
{
    Args a = ParseArgs(argv, {"out", "method", "columns", "lines", "bounds", "log", "blocks"}, {"skip-bad-lines"});
    if (auto stop = CheckArgs(a, kUsage,
            "Grids the scattered points of POINTS (text: x, y, z and value columns) into the\n"
            "3D grid file GRID, as the gridding dialog's \"输出GRD文件\" does. Methods:\n"
            "  0 近点线性插值   1 近点Cube插值   2 局部距离加权插值\n"
            "  3 全局距离加权插值   4 径向基函数插值   5 径向基函数插值, in blocks\n"
            "Methods 0-2 write one grid line fewer per axis than asked (at least 3 needed).\n"
            "Defaults are what the dialog proposes: columns 0,1,2,3 (no value column with\n"
            "three columns: values 0; -1 chooses none); line counts from the distinct\n"
            "coordinates; bounds from the data (points outside the bounds are left out;\n"
            "bounds are taken in single precision, as the coordinates are).\n"
            "--log takes natural logarithms of the named quantities (x, y, z: of the\n"
            "coordinates, so that bounds are logarithms too; value: of the values\n"
            "written). --blocks sets the block sizes of method 5 (default 30,30,30).\n"
            "A line whose first field is not a number stops the read (the dialog's\n"
            "Abort), or with --skip-bad-lines is skipped (its Ignore). Prints JSON: path,\n"
            "method, points, skipped (data lines that gave no point: skipped, a chosen field\n"
            "empty or no number, not finite) and the written header (nx ny nz,\n"
            "extents, value range).\n",
                              1, "expected one point file"))
        return *stop;
    const auto out = a.get("out");
    // An empty name is treated like a missing one.
    if (!out || out->empty())
        return UsageError(kUsage, "--out GRID is required");
    const auto methodText = a.get("method");
    std::vector<int> method;
    if (!methodText)
        return UsageError(kUsage, "--method 0..5 is required");
    // The list must parse as exactly one number before method[0] is read, and the range test keeps
    // later code to known methods.
    if (!ParseIntList(*methodText, 1, method) || method[0] < 0 || method[0] >= kGridMethodCount)
        return UsageError(kUsage, "--method must be one of 0, 1, 2, 3, 4, 5");

    // An empty list means that the option was not given. The overrides further down test for this,
    // so a default must not be filled in here.
    std::vector<int> columns, lines, blocks;
    std::vector<double> bounds;
    if (auto c = a.get("columns")) {
        // Only the value column may be -1: "0,1,2,-1" passes, while "0,-1,2,3" is refused. Whether
        // the file has that many columns can be checked only after the prescan.
        if (!ParseIntList(*c, 4, columns) || columns[0] < 0 || columns[1] < 0 || columns[2] < 0 || columns[3] < -1)
            return UsageError(kUsage, "--columns needs four column numbers X,Y,Z,V (from 0; V may be -1)");
    }
    if (auto l = a.get("lines")) {
        if (!ParseIntList(*l, 3, lines) || lines[0] < 2 || lines[1] < 2 || lines[2] < 2)
            return UsageError(kUsage, "--lines needs three line counts NX,NY,NZ of at least 2");
    }
    if (auto b = a.get("bounds")) {
        if (!ParseNumberList(*b, 6, bounds))
            return UsageError(kUsage, "--bounds needs six numbers X0,X1,Y0,Y1,Z0,Z1");
        // Numbers that parse can still be infinite or NaN, and neither can bound a grid.
        for (double d : bounds)
            if (!std::isfinite(d))
                return UsageError(kUsage, "--bounds needs six finite numbers");
    }
    if (auto b = a.get("blocks")) {
        if (!ParseIntList(*b, 3, blocks))
            return UsageError(kUsage, "--blocks needs three whole numbers BX,BY,BZ");
    }
    // Indexed in the order x, y, z, value, the same as the names array below; the two must stay in
    // step.
    std::array<bool, 4> logs{};
    if (auto l = a.get("log")) {
        std::size_t pos = 0;
        const std::string text = *l;
        // The test is <= so that a trailing comma is noticed. "x,value" gives x at 0 and value at
        // 2, then pos becomes 8, past the size of 7, and the loop ends. "x," leaves pos at 2,
        // equal to the size, so an empty name is looked up and refused, as is an empty list.
        while (pos <= text.size()) {
            std::size_t comma = text.find(',', pos);
            if (comma == std::string::npos)
                comma = text.size();
            const std::string name = text.substr(pos, comma - pos);
            const char* names[4] = {"x", "y", "z", "value"};
            bool known = false;
            for (int q = 0; q < 4; ++q) {
                if (name == names[q]) {
                    logs[q] = true;
                    known = true;
                }
            }
            if (!known)
                return UsageError(kUsage, "--log takes a list of x, y, z and value");
            pos = comma + 1;
        }
    }

    PointFileInfo info;
    if (PrescanPointFile(a.positional[0], PrescanSource::Menu, info) < 0)
        return kExitFailed;
    // Runs only when columns were given. In a file of four columns the numbers 0 to 3 pass and 4
    // is refused, before any point is read.
    for (int q = 0; q < 4 && !columns.empty(); ++q)
        if (columns[std::size_t(q)] >= info.columnCount)
            return UsageError(kUsage, "column " + std::to_string(columns[std::size_t(q)]) + " is beyond the file's " +
                                          std::to_string(info.columnCount) + " columns");

    // The read the dialog makes with these columns and logarithms.
    const std::array<int, 4> column =
        columns.empty() ? DefaultColumns(info) : std::array<int, 4>{columns[0], columns[1], columns[2], columns[3]};
    PointReadOptions opt = ReadOptions(column, logs);
    // Without this callback the reader keeps the bad-line handling that ReadOptions set up.
    if (a.has("skip-bad-lines"))
        opt.askBadLine = ReportAndIgnore;
    PointSet points;
    PointReadResult read;
    if (ReadPointFile(points, info, opt, read) < 0)
        return kExitFailed;

    // What the dialog proposes, then what was asked for.
    GriddingRequest request;
    // The points are moved into the call, so the local set must not be used after this; the number
    // printed at the end comes from the gridding result.
    if (!ProposeGridding(std::move(points), read.bucket, request)) {
        Ui::message("分配内存失败！");
        return kExitFailed;
    }
    // The overrides must follow the proposal, which fills in the request. With an empty list the
    // loop does not run and the proposed counts stand.
    for (std::size_t ax = 0; ax < 3 && !lines.empty(); ++ax)
        request.lines[ax] = lines[ax];
    for (std::size_t ax = 0; ax < 3 && !bounds.empty(); ++ax) {
        // Bounds come in pairs for each axis: for y, ax = 1 takes bounds[2] as the minimum and
        // bounds[3] as the maximum. The cast narrows them to single precision, so a bound such as
        // 0.1 is rounded to the nearest float.
        request.boundMin[ax] = static_cast<float>(bounds[2 * ax]);
        request.boundMax[ax] = static_cast<float>(bounds[2 * ax + 1]);
    }
    request.method = method[0];
    // The fourth flag is also handed on here, since the logarithm of the value is a setting of the
    // gridding request as well as of the read.
    request.logValue = logs[3];
    if (!blocks.empty())
        request.blockSize = {blocks[0], blocks[1], blocks[2]};

    // The grid is made whole in memory: one beyond the memory budget is refused before the work.
    if (const Result fits = CheckWholeVolume(std::uint64_t(request.lines[0]) * std::uint64_t(request.lines[1]) *
                                             std::uint64_t(request.lines[2]), false, false);
        !fits) {
        // The node count was multiplied in 64 bits, because 2000 lines on each axis already make
        // 8,000,000,000 nodes, more than 32 bits can hold.
        Ui::message(fits.message);
        return kExitFailed;
    }
    const GriddingOutcome result = GridPoints(request, *out);
    // A failed write gets its message here. Other outcomes without a written grid add no message
    // at this point and end with the same failure code.
    if (result.status == GriddingStatus::CannotWrite)
        Ui::message("写入GRD文件出错！");
    if (!result.written())
        return kExitFailed;

    // Taken from the result, not the request, so the printed counts and extents are those of the
    // grid as written, which can differ from what was asked.
    const GridHeader& h = result.header;
    Json j;
    j.beginObject();
    j.key("path").value(result.path);
    j.key("method").value(method[0]);
    j.key("points").value(result.points);
    // This count comes from the reader, while the number of points above it comes from the
    // gridding result.
    j.key("skipped").value(read.skipped);
    HeaderFields(j, h);
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

} // namespace vox::cli
