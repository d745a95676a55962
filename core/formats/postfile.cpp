/*
 * Counts and reads text files of annotation points. CountPostData must run first: it examines the
 * file and leaves path, column count, header flag and line count in the AnnotationSet, from which
 * PostColumnNames makes the names to choose from. ReadPostPoints then loads the file again and
 * uses that state and the chosen columns to fill the point arrays, whose extents PostDataRanges
 * reports. Both passes take their lines from Lines::NextData and split them with SplitPostFields,
 * which keeps their line numbering in step.
 */
#include "core/formats/postfile.h"

#include "core/base/filelines.h"
#include "core/base/lines.h"
#include "core/base/numbers.h"
#include "core/formats/pointfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <new>

#include "core/base/textcodec.h"
#include "core/model/toolbox.h"

namespace vox {

namespace {

// Reads and decodes the whole file. -1 when it cannot be read, -2 when
// memory ran out, -3 when it is no text the reader takes (binary content, a
// line over the line limit): `refused` then holds the message. Read a block
// at a time, so that such a file is refused before it is held.
int LoadText(const std::string& path, std::string& text, std::string& refused)
{
    FileLines lines(path);
    if (!lines.ok())
        return -1;
    try {
        std::string bytes;
        std::string_view block;
        // Bytes are gathered raw and decoded only once complete, because a block may end in the
        // middle of a multi-byte character.
        while (lines.NextBlock(block))
            bytes.append(block);
        if (lines.failed()) {
            if (lines.stop() == FileLines::Stop::ReadError)
                return -1;
            refused = lines.FailureMessage();
            return -3;
        }
        text = DecodeText(bytes);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    return 0;
}

// The message of LoadText's failure `r`.
std::string LoadMessage(int r, const std::string& refused)
{
    return r == -2 ? "分配内存失败！请关闭一些程序重试！" : r == -3 ? refused : "打开文件出错！";
}

// The lines of a text, and the next line that holds data.
class Lines : public LineCursor {
public:
    using LineCursor::LineCursor;
    // Moves past skipped lines and returns the next data line untrimmed; false means the text is
    // used up.
    bool NextData(std::string_view& line)
    {
        while (Next(line))
            if (!PostLineSkipped(line))
                return true;
        return false;
    }
};

} // namespace

bool PostLineSkipped(std::string_view line)
{
    // Trims only this function's own view; the caller's line keeps its blanks. A lone "5" counts
    // as too short and is skipped.
    line = TrimBlanks(line);
    if (line.size() < 2)
        return true;
    const char c = line[0];
    return c == '\'' || c == '#' || c == '!' || c == '/';
}

std::vector<std::string_view> SplitPostFields(std::string_view line)
{
    return SplitFields(line, kPostSeparators);
}

bool IsPlainDecimal(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    // At least one digit must have been seen: "5." and "-.5" pass, while an empty text, "+" and
    // "." fail.
    return digit;
}

// Every check comes before the first assignment to `set`, so a failure leaves it as it was.
Result CountPostData(const std::string& path, AnnotationSet& set)
{
    std::string text;
    std::string refused;
    if (const int r = LoadText(path, text, refused); r != 0)
        return Result::Fail(-1, LoadMessage(r, refused));
    Lines lines(text);
    std::string_view first;
    if (!lines.NextData(first)) {
        return Result::Fail(-1, "文件内容为空！");
    }
    const std::vector<std::string_view> fields = SplitPostFields(first);
    if (fields.size() < 2) {
        return Result::Fail(-1, "标注数据缺失:数据少于2列！");
    }
    if (fields.size() > kMaxTextFields)
        return Result::Fail(-1, "文件格式不对！第一行数据超过10000列。");
    // Starts at 1 for the line already taken as `first`.
    std::int64_t count = 1;
    std::string_view line, second;
    bool hasSecond = false;
    while (lines.NextData(line)) {
        if (!hasSecond) {
            // Only a view into `text`, which stays alive and unchanged until the function returns.
            second = line;
            hasSecond = true;
        }
        ++count;
    }

    // A header names the columns: a field that is no number above a number.
    bool header = false;
    if (hasSecond) {
        const std::vector<std::string_view> next = SplitPostFields(second);
        // "x,y,name" above "1,2,A" is a header, since x stands over 1. "1,2,A" above "3,4,B" is
        // not: the only column with text has text in both lines.
        for (std::size_t i = 0; i < fields.size() && !header; ++i)
            header = !CToolBox::IsNumber(fields[i]) && i < next.size() && CToolBox::IsNumber(next[i]);
    } else {
        // With a single data line there is nothing to compare, so one numeric field is enough to
        // make it data. If it is taken as a header, postLines becomes 0.
        header = std::none_of(fields.begin(), fields.end(), [](std::string_view f) { return CToolBox::IsNumber(f); });
    }

    // The count runs in 64 bits but postLines is an int, so the range is checked before the
    // conversion below.
    if (count - (header ? 1 : 0) > std::numeric_limits<int>::max())
        return Result::Fail(-1, "文件格式不对！");
    set.postPath = path;
    // Copies the fields into strings, because the views would dangle once `text` is gone.
    set.postFirstLine.assign(fields.begin(), fields.end());
    set.postColumns = static_cast<int>(fields.size());
    set.postHasHeader = header;
    set.postLines = int(header ? count - 1 : count);
    return Result::Ok();
}

std::vector<std::string> PostColumnNames(const AnnotationSet& set)
{
    std::vector<std::string> names;
    for (int c = 0; c < set.postColumns; ++c) {
        if (set.postHasHeader && std::size_t(c) < set.postFirstLine.size()) {
            names.push_back(set.postFirstLine[std::size_t(c)]);
        } else {
            char buf[48];
            // Letters reach up to c = 25, "Colomn Z"; the next column, c = 26, becomes "Colomn
            // 27".
            if (c < 26)
                std::snprintf(buf, sizeof buf, "Colomn %c", char('A' + c));
            else
                std::snprintf(buf, sizeof buf, "Colomn %d", c + 1);
            names.emplace_back(buf);
        }
    }
    return names;
}

Result ReadPostPoints(AnnotationSet& set, ProgressReporter* progressTo)
{
    set.postHasLabels = set.postColText > 0;
    // The old points go before anything can fail, so no failure leaves points from an earlier read
    // behind.
    set.FreePoints();
    if (set.postPath.empty() || set.postColumns < 2)
        return Result::Fail(-1, {});
    // A choice beyond the file's columns means none.
    for (int* col : {&set.postColX, &set.postColY, &set.postColZ, &set.postColText})
        if (*col < 0 || *col > set.postColumns)
            *col = 0;

    std::string text;
    std::string refused;
    if (const int r = LoadText(set.postPath, text, refused); r != 0)
        return Result::Fail(-1, LoadMessage(r, refused));
    // Room for the counted lines, but never more than the text holds: the
    // count may come from an older state of the file.
    const std::size_t textLines = std::size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    // With 500 lines counted and a text now holding 200 line breaks, the capacity is 201. A
    // negative count becomes 0.
    const int capacity = int(std::min<std::size_t>(std::size_t(std::max(set.postLines, 0)), textLines));
    std::vector<float> xs, ys, zs;
    std::vector<std::string> labels;
    try {
        // Each chosen array gains one entry per point and the loop stops at `capacity`, so the
        // later push_back calls never outgrow the room reserved here.
        if (set.postColX > 0)
            xs.reserve(std::size_t(capacity));
        if (set.postColY > 0)
            ys.reserve(std::size_t(capacity));
        if (set.postColZ > 0)
            zs.reserve(std::size_t(capacity));
        if (set.postColText > 0)
            labels.reserve(std::size_t(capacity));
    } catch (const std::bad_alloc&) {
        return Result::Fail(-1, "分配内存失败！请关闭一些程序重试！");
    }

    Lines lines(text);
    std::string_view line;
    // Uses NextData rather than Next, so comment lines above the header are passed over just as
    // they were when counting.
    if (set.postHasHeader)
        lines.NextData(line);

    const int cols[3] = {set.postColX, set.postColY, set.postColZ};
    std::vector<float>* out[3] = {&xs, &ys, &zs};
    NullProgress none;
    // Without a reporter the progress goes to `none`, so the loop needs no null check.
    ProgressScope progress(progressTo ? *progressTo : static_cast<ProgressReporter&>(none), "Reading...", 0, capacity, 100);
    int n = 0;
    // The arrays hold what was counted; lines the file gained since are not read.
    for (; n < capacity && lines.NextData(line); ++n) {
        if (n > 0 && n % 100 == 0)
            progress.Step();
        const std::vector<std::string_view> fields = SplitPostFields(line);
        for (int a = 0; a < 3; ++a) {
            if (cols[a] <= 0)
                continue;
            // From the 1-based choice to a 0-based field index.
            const std::size_t f = std::size_t(cols[a] - 1);
            if (f >= fields.size() || !CToolBox::IsNumber(fields[f])) {
                char head[128];
                // n is the index of the point being read, so the first data line after the header
                // is reported as 0. The arrays are still local here, and the set stays without
                // points.
                std::snprintf(head, sizeof head, "读文件出错，遇到异常的文件标志!出错行数:%d.\n", n);
                return Result::Fail(-1, head + std::string(line));
            }
            out[a]->push_back(static_cast<float>(ToNumber(fields[f])));
        }
        if (set.postColText > 0) {
            const std::size_t f = std::size_t(set.postColText - 1);
            std::string label;
            // A line too short for the label column still adds an empty label, which keeps labels
            // and coordinates at matching indexes.
            if (f < fields.size()) {
                label.assign(fields[f]);
                if (IsPlainDecimal(label))
                    label = CToolBox::TruncateDecimals(label, set.postDecimals);
            }
            labels.push_back(std::move(label));
        }
    }
    // The set receives the arrays only after every line has been read. A column not chosen leaves
    // its array empty.
    set.postX = std::move(xs);
    set.postY = std::move(ys);
    set.postZ = std::move(zs);
    set.postLabels = std::move(labels);
    set.postCount = n;
    if (n > 0)
        set.postHasLabels = true;
    return Result::Ok();
}

// An axis without a chosen column or without points keeps chosen = false and the range 0 to 0, so
// callers must look at `chosen` before using the limits.
PostRanges PostDataRanges(const AnnotationSet& set)
{
    PostRanges r;
    const std::vector<float>* arrays[3] = {&set.postX, &set.postY, &set.postZ};
    const int cols[3] = {set.postColX, set.postColY, set.postColZ};
    for (int a = 0; a < 3; ++a) {
        const std::vector<float>& v = *arrays[a];
        if (cols[a] <= 0 || v.empty())
            continue;
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        r.chosen[a] = true;
        r.min[a] = *lo;
        r.max[a] = *hi;
    }
    return r;
}

} // namespace vox
