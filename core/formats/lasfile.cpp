/*
 * Turns the text of a LAS well log into a LasLog. ParseLas decodes the bytes and walks the lines
 * once, with the current section as its state: a "~" line changes the section, and the lines below
 * it go to header splitting or to number gathering. The curve lines fix how many values a data row
 * has, so they must come before the data, as must the null value and the wrap and delimiter
 * settings. Results gather in a local log that replaces the caller's on success. ReadLasFile loads
 * a file and hands it on, while IdentifyLas judges the first bytes alone.
 */
#include "core/formats/lasfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "core/base/filebytes.h"
#include "core/base/lines.h"
#include "core/base/textcodec.h"

namespace vox {

namespace {

constexpr const char* kNotLas = "文件格式不正确！请选择一个LAS测井数据文件（LAS 2.0或3.0）！";
constexpr std::size_t kMaxCurves = 4096;
constexpr std::size_t kMaxLine = 1 << 20;

// A whole token as a number ("+1.5", "-999.25", "1e3"); false for anything else.
bool Number(std::string_view t, double& v)
{
    t = TrimBlanks(t);
    // std::from_chars takes a leading minus but no plus, so the plus is dropped first.
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty())
        return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole token must be used up: "12abc" stops after two characters and is refused. Text
    // such as "inf" or "nan" still passes, which is why callers that need a finite value test for
    // it.
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

struct HeaderLine {
    std::string mnemonic, unit, value, description;
};

// "MNEM.UNIT  VALUE : DESCRIPTION": the mnemonic runs to the first dot, the
// unit from it to the next space, the value to the last colon.
bool SplitHeader(std::string_view line, HeaderLine& out)
{
    // "STRT.M  100.5 : START" gives mnemonic "STRT", unit "M", value "100.5" and description
    // "START". A line without a dot is no header line, and the callers skip it.
    const auto dot = line.find('.');
    if (dot == std::string_view::npos)
        return false;
    out.mnemonic = std::string(TrimBlanks(line.substr(0, dot)));
    std::string_view rest = line.substr(dot + 1);
    // The unit must touch the dot: in "WELL. A-1 : NAME" a space follows at once, so the unit is
    // empty and "A-1" goes to the value.
    std::size_t unitEnd = 0;
    while (unitEnd < rest.size() && rest[unitEnd] != ' ' && rest[unitEnd] != '\t')
        ++unitEnd;
    out.unit = std::string(rest.substr(0, unitEnd));
    rest = rest.substr(unitEnd);
    // LAS 3.0 appends "{format}" and "| association" after the description.
    const auto colon = rest.rfind(':');
    std::string_view value = colon == std::string_view::npos ? rest : rest.substr(0, colon);
    std::string_view description = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    out.value = std::string(TrimBlanks(value));
    out.description = std::string(TrimBlanks(description));
    return !out.mnemonic.empty();
}

// None lasts until the first "~" line. Lines under Other are passed over once a version section
// has been seen.
enum class Section { None, Version, Well, Curve, Parameter, Data, Other };

// Needs a line that starts with "~", since the first character is cut off unchecked. Case is
// ignored.
Section SectionOf(std::string_view line)
{
    // "~V", "~Well Information", "~Log_Definition", "~ASCII", "~Log_Data | Log_Definition"
    const std::string u = AsciiUpper(line.substr(1));
    auto starts = [&](const char* s) { return u.compare(0, std::strlen(s), s) == 0; };
    // Tested by prefix, so "~Log_Data | Log_Definition" is data although it names the definition
    // too.
    if (starts("LOG_DATA") || starts("A"))
        return Section::Data;
    // A lone letter counts when it is the whole name or a space follows; otherwise other sections
    // that merely begin with C, or with P below, would be taken for these.
    if (starts("LOG_DEFINITION") || starts("CURVE") || u == "C" || starts("C "))
        return Section::Curve;
    if (starts("LOG_PARAMETER") || starts("PARAMETER") || u == "P" || starts("P "))
        return Section::Parameter;
    if (starts("V"))
        return Section::Version;
    if (starts("W"))
        return Section::Well;
    return Section::Other;
}

} // namespace

// Compares without regard to ASCII case; of curves with the same mnemonic the first is found, and
// -1 means none.
int LasLog::CurveIndex(const std::string& mnemonic) const
{
    const std::string want = AsciiUpper(mnemonic);
    for (std::size_t i = 0; i < curves.size(); ++i)
        if (AsciiUpper(curves[i].mnemonic) == want)
            return int(i);
    return -1;
}

int IdentifyLas(const unsigned char* head, std::size_t n, std::size_t)
{
    // Comment lines ('#') and blank lines may come before "~V".
    std::size_t i = 0;
    while (i < n) {
        while (i < n && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
            ++i;
        if (i < n && head[i] == '#') {
            while (i < n && head[i] != '\n')
                ++i;
            continue;
        }
        break;
    }
    // Two bytes are needed here, so a head that ends within the leading comments or right after
    // "~" scores 0.
    return i + 1 < n && head[i] == '~' && (head[i + 1] == 'V' || head[i + 1] == 'v') ? 90 : 0;
}

// Failure codes: -2 for a file that is not a supported LAS, -3 for bad contents (mostly with the
// line number), -4 for lack of memory. On failure `out` is not assigned.
Result ParseLas(std::string_view bytes, LasLog& out)
{
    const std::string text = DecodeText(bytes);
    LasLog log;
    LineCursor lines(text);
    std::string_view raw;
    Section section = Section::None;
    bool sawVersion = false, sawCurves = false, sawData = false;
    char delimiter = ' ';
    // X and Y may come from separate lines and LOC from another, so which one gives the location
    // is settled after the last line.
    bool hasX = false, hasY = false, hasLoc = false;
    int curveSections = 0;
    double locX = 0, locY = 0;
    std::vector<double> row; // the values of the row being gathered (wrapped rows span lines)
    long long lineNo = 0;
    auto fail = [&](const std::string& what) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "第%lld行：", lineNo);
        return Result::Fail(-3, "LAS文件数据不正确！" + std::string(buf) + what);
    };
    try {
        while (lines.Next(raw)) {
            ++lineNo;
            if (raw.size() > kMaxLine)
                return fail("行太长");
            const std::string_view line = TrimBlanks(raw);
            if (line.empty() || line.front() == '#')
                continue;
            if (line.front() == '~') {
                // A new section may not begin while a wrapped row is still part full.
                if (section == Section::Data && !row.empty())
                    return fail("数据行的值数与曲线数不符");
                section = SectionOf(line);
                if (section == Section::Version)
                    sawVersion = true;
                if (section == Section::Curve) {
                    // One curve section, before the data: the data's width is its count.
                    if (curveSections++ > 0 || sawData)
                        return fail("多于一个曲线段");
                }
                if (section == Section::Data) {
                    // The row width is the number of curves, so data cannot be read before at
                    // least one curve is known.
                    if (!sawVersion || !sawCurves || log.curves.empty())
                        return Result::Fail(-2, kNotLas);
                    if (sawData)
                        return fail("多于一个数据段");
                    sawData = true;
                }
                continue;
            }
            if (!sawVersion)
                return Result::Fail(-2, kNotLas);
            HeaderLine h;
            switch (section) {
            case Section::Version:
                if (!SplitHeader(line, h))
                    continue;
                if (AsciiUpper(h.mnemonic) == "VERS") {
                    double v = 0;
                    log.version = h.value;
                    // Exact comparison works because from_chars rounds "1.2" to the same double as
                    // the literal.
                    if (!Number(h.value, v) || (v != 2.0 && v != 3.0 && v != 1.2))
                        return Result::Fail(-2, "不支持的LAS版本：" + h.value + "（支持LAS 2.0和3.0）");
                } else if (AsciiUpper(h.mnemonic) == "WRAP") {
                    log.wrapped = AsciiUpper(h.value) == "YES";
                } else if (AsciiUpper(h.mnemonic) == "DLM") {
                    const std::string d = AsciiUpper(h.value);
                    delimiter = d == "COMMA" ? ',' : d == "TAB" ? '\t' : ' ';
                }
                break;
            case Section::Well: {
                if (!SplitHeader(line, h))
                    continue;
                const std::string m = AsciiUpper(h.mnemonic);
                double v = 0;
                // LAS 2.0 puts the well name before the colon; some writers put it after.
                const std::string& value = h.value.empty() ? h.description : h.value;
                // A number that fails to parse leaves the field as it was, because Number writes
                // to v and not to the log. Of the elevation mnemonics the first usable line in the
                // file wins.
                if (m == "WELL")
                    log.wellName = value;
                else if (m == "NULL" && Number(h.value, v))
                    log.nullValue = v;
                else if (m == "STRT" && Number(h.value, v))
                    log.start = v;
                else if (m == "STOP" && Number(h.value, v))
                    log.stop = v;
                else if (m == "STEP" && Number(h.value, v))
                    log.step = v;
                else if ((m == "X" || m == "XCOORD" || m == "XWELL") && Number(h.value, v))
                    log.x = v, hasX = true;
                else if ((m == "Y" || m == "YCOORD" || m == "YWELL") && Number(h.value, v))
                    log.y = v, hasY = true;
                else if ((m == "EKB" || m == "EDF" || m == "ELEV" || m == "EGL" || m == "KB" || m == "EREF") &&
                         Number(h.value, v) && !log.hasElevation)
                    log.elevation = v, log.hasElevation = true;
                else if (m == "LOC") {
                    // "LOC. 1000.0 2000.0 : LOCATION" when the location is two coordinates.
                    std::string s = h.value;
                    // With commas made spaces, "1000.0,2000.0" and "1000.0 2000.0" both give two
                    // numbers. One word that is no finite number, or a count other than two,
                    // leaves the location unset, as LOC may be plain text.
                    std::replace(s.begin(), s.end(), ',', ' ');
                    std::vector<double> xy;
                    std::string_view rest = s;
                    double a = 0;
                    bool numbers = true;
                    while (!(rest = TrimBlanks(rest)).empty()) {
                        // At the last word find returns npos; the minimum brings it back to the
                        // remaining length, so that the loop empties the rest and ends.
                        const auto sp = std::min(rest.find(' '), rest.size());
                        numbers = numbers && Number(rest.substr(0, sp), a) && std::isfinite(a);
                        xy.push_back(a);
                        rest.remove_prefix(sp);
                    }
                    if (numbers && xy.size() == 2)
                        locX = xy[0], locY = xy[1], hasLoc = true;
                }
                break;
            }
            case Section::Curve:
                if (!SplitHeader(line, h))
                    continue;
                // Bounds the row width as well, since each curve adds one value to a row.
                if (log.curves.size() >= kMaxCurves)
                    return fail("曲线太多");
                log.curves.push_back({h.mnemonic, h.unit, h.description});
                sawCurves = true;
                break;
            case Section::Parameter:
                if (SplitHeader(line, h))
                    log.parameters.emplace_back(h.mnemonic, h.value);
                break;
            case Section::Data: {
                // Fields split by the delimiter (spaces also around commas); quoted text is one field.
                std::size_t i = 0;
                const std::size_t want = log.curves.size();
                while (i < line.size()) {
                    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                        ++i;
                    if (i >= line.size())
                        break;
                    std::size_t end = i;
                    if (line[i] == '"') {
                        end = line.find('"', i + 1);
                        // The closing quote belongs to the token; an unclosed one runs to the end
                        // of the line. Either way the token is no number and becomes NaN, but it
                        // keeps its column.
                        end = end == std::string_view::npos ? line.size() : end + 1;
                    } else {
                        while (end < line.size() && line[end] != delimiter && line[end] != ' ' && line[end] != '\t' &&
                               line[end] != ',')
                            ++end;
                    }
                    const std::string_view token = line.substr(i, end - i);
                    i = end;
                    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                        ++i;
                    // One comma is taken per field, so with the comma delimiter "1,,3" gives 1,
                    // NaN, 3 and the later columns stay in place.
                    if (i < line.size() && line[i] == ',' && delimiter == ',')
                        ++i;
                    double v = 0;
                    // Text, the null value and infinities all become NaN, so users of the data
                    // have one mark for a missing value. The null value is compared as a number,
                    // so "-999.2500" matches -999.25.
                    if (!Number(token, v) || v == log.nullValue || !std::isfinite(v))
                        v = std::numeric_limits<double>::quiet_NaN();
                    row.push_back(v);
                    // Checked at each value, so a wrapped line cannot spill into the next row:
                    // with three curves, lines of 1 and 2 values make a row, but 1 and 3 fail.
                    if (row.size() > want)
                        return fail("数据行的值数与曲线数不符");
                }
                // Unwrapped: every line is a whole row. Wrapped: a row ends when it is full.
                if (!log.wrapped && row.size() != want)
                    return fail("数据行的值数与曲线数不符");
                if (row.size() == want) {
                    // The first curve is the depth, and it may not be missing; a depth equal to
                    // the null value is refused here too.
                    if (std::isnan(row[0]))
                        return fail("深度值不是数字");
                    // Rows are stored one after another: with three curves, row 2 (from 0) starts
                    // at index 6.
                    log.data.insert(log.data.end(), row.begin(), row.end());
                    ++log.rows;
                    row.clear();
                }
                break;
            }
            case Section::None:
            case Section::Other: break;
            }
        }
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "分配内存失败！请关闭一些程序重试！");
    }
    if (!sawVersion || !sawCurves || !sawData)
        return Result::Fail(-2, kNotLas);
    // A wrapped file may end only where a row is complete.
    if (!row.empty())
        return fail("文件在数据行中间结束");
    // An X and Y pair goes before LOC. A lone X or Y is no location, so without LOC both are set
    // back to 0.
    if (hasX && hasY)
        log.hasLocation = true;
    else if (hasLoc)
        log.x = locX, log.y = locY, log.hasLocation = true;
    else
        log.x = log.y = 0;
    if (log.rows == 0)
        return Result::Fail(-3, "LAS文件没有数据！");
    out = std::move(log);
    return Result::Ok();
}

Result ReadLasFile(const std::string& path, LasLog& log)
{
    std::string bytes;
    const int r = ReadFileBytes(path, bytes);
    // The reader's -2 is reported as lack of memory, which is -4 here; other failures become the
    // open error, -1.
    if (r == -2)
        return Result::Fail(-4, "分配内存失败！请关闭一些程序重试！");
    if (r != 0)
        return Result::Fail(-1, "打开测井数据文件出错！");
    return ParseLas(bytes, log);
}

} // namespace vox
