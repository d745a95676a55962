/*
 * Turns the text of GOCAD wells and deviation surveys into WellPathData, whose stations lie in one
 * flat array as (measured depth, x, y, z up). Each reader loads the file's bytes through Read and
 * hands them to its parser, which decodes the text and walks it line by line. The parsers collect
 * into a local WellPathData and move it to the caller's only at the end, so a failed parse leaves
 * the old well as it was. Failures carry -1 for a file that cannot be read, -2 for the wrong
 * format, -3 for bad data and -4 for memory. The Identify functions only score a file's first
 * bytes, and At looks positions up in the finished stations.
 */
#include "core/formats/wellpath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/base/filebytes.h"
#include "core/base/lines.h"
#include "core/base/numbers.h"
#include "core/base/textcodec.h"

namespace vox {

namespace {

constexpr const char* kNoMemory = "分配内存失败！请关闭一些程序重试！";
constexpr const char* kNotWell = "文件格式不正确！请选择一个GOCAD井文件（*.wl）！";
constexpr const char* kNotSurvey = "文件格式不正确！测斜数据须为测深、井斜角、方位角三列！";
constexpr double kPi = 3.14159265358979323846;

// Fields separated by any of ", |\t;"; runs of separators make no empty fields.
std::vector<std::string_view> Fields(std::string_view line)
{
    // The fields are views into the text behind line and hold only while that text lives. A
    // carriage return counts as a separator too. For example "a, b||c" gives a, b and c, so an
    // empty column vanishes and the later ones move up.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t start = line.find_first_not_of(", |\t;\r", i);
        if (start == std::string_view::npos)
            break;
        std::size_t end = line.find_first_of(", |\t;\r", start);
        if (end == std::string_view::npos)
            end = line.size();
        out.push_back(line.substr(start, end - start));
        i = end;
    }
    return out;
}

// file is the opening of the message, not a file name; the line number and what follow it.
Result LineFail(const char* file, long long line, const char* what)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "第%lld行：", line);
    return Result::Fail(-3, std::string(file) + buf + what);
}

Result Read(const std::string& path, std::string& bytes)
{
    const int r = ReadFileBytes(path, bytes);
    // Running out of memory keeps its own code and message; every other failure counts as an open
    // error.
    if (r == -2)
        return Result::Fail(-4, kNoMemory);
    if (r != 0)
        return Result::Fail(-1, "打开测井数据文件出错！");
    return Result::Ok();
}

} // namespace

bool WellPathData::At(double md, double& x, double& y, double& z) const
{
    const std::size_t n = StationCount();
    if (n == 0)
        return false;
    const double* s = stations.data();
    // Depths at or above the first station take its position, and so does every depth when there
    // is just one. Past this test and the next one md lies strictly between the first and last
    // depth, which the search below relies on.
    if (n == 1 || md <= s[0]) {
        x = s[1], y = s[2], z = s[3];
        return true;
    }
    if (md >= s[4 * (n - 1)]) {
        x = s[4 * (n - 1) + 1], y = s[4 * (n - 1) + 2], z = s[4 * (n - 1) + 3];
        return true;
    }
    // The first station at or below md.
    std::size_t lo = 0, hi = n - 1;
    // Halves the bracket while keeping depth[lo] <= md < depth[hi], so lo ends as the last station
    // at or below md and hi as the one after it. With depths 0, 100, 200 and md 150, mid is 1, lo
    // becomes 1, and t below is 0.5.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        (s[4 * mid] <= md ? lo : hi) = mid;
    }
    const double* a = s + 4 * lo;
    const double* b = s + 4 * hi;
    const double t = b[0] > a[0] ? (md - a[0]) / (b[0] - a[0]) : 0.0;
    x = a[1] + t * (b[1] - a[1]);
    y = a[2] + t * (b[2] - a[2]);
    z = a[3] + t * (b[3] - a[3]);
    return true;
}

std::vector<double> MinimumCurvature(const std::vector<double>& md, const std::vector<double>& inc,
                                     const std::vector<double>& azi, double x0, double y0, double z0)
{
    std::vector<double> out;
    // Lists of unequal length are cut to the shortest.
    const std::size_t n = std::min({md.size(), inc.size(), azi.size()});
    if (n == 0)
        return out;
    // The previous station starts as a vertical one at the head, depth 0. A first row at depth 100
    // and 10 degrees is therefore reached by an arc that bends away from the vertical, not by a
    // straight slanted line.
    double pmd = 0, pinc = 0, pazi = 0, x = x0, y = y0, z = z0;
    out.insert(out.end(), {0.0, x, y, z});
    for (std::size_t i = 0; i < n; ++i) {
        const double i1 = pinc * kPi / 180, i2 = inc[i] * kPi / 180;
        const double a1 = pazi * kPi / 180, a2 = azi[i] * kPi / 180;
        const double dmd = md[i] - pmd;
        // The cosine of the angle between the two directions. Rounding can carry it just past 1
        // for equal directions, where acos would give NaN, hence the clamp.
        const double c = std::cos(i2 - i1) - std::sin(i1) * std::sin(i2) * (1 - std::cos(a2 - a1));
        const double dogleg = std::acos(std::clamp(c, -1.0, 1.0));
        // The ratio factor stretches the averaged directions to a circular arc. It tends to 1 as
        // the bend vanishes, and the threshold avoids 0/0 on straight stretches. From vertical to
        // 90 degrees due east over 100, dogleg is 1.5708 and rf 1.2732, so east and down are both
        // 50 * 1 * 1.2732 = 63.66.
        const double rf = dogleg > 1e-9 ? 2 / dogleg * std::tan(dogleg / 2) : 1.0;
        const double north = dmd / 2 * (std::sin(i1) * std::cos(a1) + std::sin(i2) * std::cos(a2)) * rf;
        const double east = dmd / 2 * (std::sin(i1) * std::sin(a1) + std::sin(i2) * std::sin(a2)) * rf;
        const double down = dmd / 2 * (std::cos(i1) + std::cos(i2)) * rf;
        x += east, y += north, z -= down;
        // With a first depth of 0 the step has no length and x, y, z are still the head. The row
        // replaces the head station put in above, so depth 0 does not appear twice.
        if (i == 0 && md[0] == 0)
            out.resize(0); // the survey's first station is the head itself
        out.insert(out.end(), {md[i], x, y, z});
        pmd = md[i], pinc = inc[i], pazi = azi[i];
    }
    return out;
}

int IdentifyGocadWell(const unsigned char* head, std::size_t n, std::size_t)
{
    const char* magic = "GOCAD Well";
    // The length is tested first so that memcmp stays within the n bytes given.
    return n >= std::strlen(magic) && std::memcmp(head, magic, std::strlen(magic)) == 0 ? 100 : 0;
}

int IdentifyDeviationSurvey(const unsigned char* head, std::size_t n, std::size_t)
{
    const std::string text(reinterpret_cast<const char*>(head), std::min<std::size_t>(n, 2048));
    LineCursor lines(text);
    std::string_view line;
    // Looks at no more than the first 8 lines, so a few title or head lines may come before the
    // column names. The depth name must match whole, the other two by their beginning, in any
    // letter case. The parser itself does not need this line: a bare table of numbers scores 0
    // here but still parses.
    for (int k = 0; k < 8 && lines.Next(line); ++k) {
        const auto f = Fields(TrimBlanks(line));
        if (f.size() < 3)
            continue;
        const std::string a = AsciiUpper(f[0]), b = AsciiUpper(f[1]), c = AsciiUpper(f[2]);
        if ((a == "MD" || a == "DEPTH" || a == "DEPT") && b.starts_with("INC") && c.starts_with("AZ"))
            return 70;
    }
    return 0;
}

Result ParseDeviationSurvey(std::string_view bytes, WellPathData& out)
{
    const std::string text = DecodeText(bytes);
    WellPathData w;
    std::vector<double> md, inc, azi;
    LineCursor lines(text);
    std::string_view raw;
    long long number = 0;
    try {
        while (lines.Next(raw)) {
            // Blank and comment lines are counted as well, so that messages give the line as an
            // editor shows it.
            ++number;
            const std::string_view line = TrimBlanks(raw);
            if (line.empty() || line.front() == '#' || line.front() == '\'' || line.starts_with("//"))
                continue;
            const auto f = Fields(line);
            if (f.empty())
                continue;
            double v[3];
            const bool data = f.size() >= 3 && ReadFiniteNumber(f[0], v[0]) && ReadFiniteNumber(f[1], v[1]) && ReadFiniteNumber(f[2], v[2]);
            // Until the first data row, a line that is not three numbers is taken as heading: a
            // head position, a well name, or text to ignore. After that row such a line is an
            // error, so the head and name must stand above the table.
            if (!data) {
                if (!md.empty())
                    return LineFail("测斜数据不正确！", number, "不是测深、井斜角、方位角三个数");
                if (AsciiUpper(f[0]).compare(0, 3, "POS") == 0 && f.size() >= 4) {
                    double h[3];
                    if (!ReadFiniteNumber(f[1], h[0]) || !ReadFiniteNumber(f[2], h[1]) || !ReadFiniteNumber(f[3], h[2]))
                        return LineFail("测斜数据不正确！", number, "井口坐标不是数值");
                    w.headX = h[0], w.headY = h[1], w.headZ = h[2], w.hasHead = true;
                } else if (AsciiUpper(f[0]) == "WELL" && f.size() >= 2) {
                    w.name = std::string(f[1]);
                }
                continue;
            }
            // The inclination runs from 0, straight down, past 90, horizontal, to 180, straight
            // up.
            if (v[1] < 0 || v[1] > 180)
                return LineFail("测斜数据不正确！", number, "井斜角须在0到180度之间");
            // Depths must grow strictly, since At searches them by halving. The first may be above
            // 0; MinimumCurvature then adds the head as a station at depth 0.
            if (v[0] < 0 || (!md.empty() && v[0] <= md.back()))
                return LineFail("测斜数据不正确！", number, "测深须从0起逐行增大");
            // fmod keeps the sign: 370 becomes 10 and -90 stays -90, which sine and cosine treat
            // like 270.
            md.push_back(v[0]), inc.push_back(v[1]), azi.push_back(std::fmod(v[2], 360.0));
        }
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, kNoMemory);
    }
    if (md.empty())
        return Result::Fail(-2, kNotSurvey);
    // Waits for the whole table because every position builds on the one before. Without a head
    // line the path starts at (0, 0, 0) and hasHead stays false.
    w.stations = MinimumCurvature(md, inc, azi, w.headX, w.headY, w.headZ);
    out = std::move(w);
    return Result::Ok();
}

Result ReadDeviationSurvey(const std::string& path, WellPathData& well)
{
    std::string bytes;
    if (Result r = Read(path, bytes); !r)
        return r;
    return ParseDeviationSurvey(bytes, well);
}

Result ParseGocadWell(std::string_view bytes, WellPathData& out)
{
    const std::string text = DecodeText(bytes);
    WellPathData w;
    LineCursor lines(text);
    std::string_view raw;
    long long number = 0;
    bool any = false, inHeader = false, depthDown = false, gotRef = false;
    bool inCurve = false;
    double ref[3] = {0, 0, 0};
    // PATH stations are relative to WREF; VRTX stations are absolute, their
    // measured depth the length along the path.
    std::vector<double> path;
    bool pathFromVertices = false;
    try {
        while (lines.Next(raw)) {
            ++number;
            const std::string_view line = TrimBlanks(raw);
            if (line.empty() || line.front() == '#')
                continue;
            // The first line that is neither blank nor a comment must carry the magic words, or
            // the file is refused.
            if (!any) {
                if (!line.starts_with("GOCAD Well"))
                    return Result::Fail(-2, kNotWell);
                any = true;
                continue;
            }
            // Lines inside the header braces are checked only for the name and the closing brace,
            // so none of them is mistaken for a keyword.
            if (inHeader) {
                std::string_view h = line;
                const bool closes = h.find('}') != std::string_view::npos;
                if (closes)
                    h = h.substr(0, h.find('}'));
                if (h.starts_with("name:"))
                    w.name = std::string(TrimBlanks(h.substr(5)));
                inHeader = !closes;
                continue;
            }
            if (line.starts_with("HEADER")) {
                const auto open = line.find('{');
                std::string_view rest = open == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(open + 1));
                // A header opened and closed on one line, such as "HEADER {name:W1}", gives its
                // name here and does not switch to header mode.
                const bool closes = rest.find('}') != std::string_view::npos;
                if (closes)
                    rest = rest.substr(0, rest.find('}'));
                if (rest.starts_with("name:"))
                    w.name = std::string(TrimBlanks(rest.substr(5)));
                inHeader = open != std::string_view::npos && !closes;
                continue;
            }
            const auto f = Fields(line);
            if (f.empty())
                continue;
            const std::string key(f[0]);
            // The sign and the reference point are only noted during the loop and applied after
            // it, so these lines may stand before or after the stations.
            if (key == "ZPOSITIVE") {
                depthDown = f.size() > 1 && AsciiUpper(f[1]) == "DEPTH";
                continue;
            }
            if (key == "WREF") {
                if (f.size() < 4 || !ReadFiniteNumber(f[1], ref[0]) || !ReadFiniteNumber(f[2], ref[1]) || !ReadFiniteNumber(f[3], ref[2]))
                    return LineFail("GOCAD井文件数据不正确！", number, "WREF须有三个坐标");
                gotRef = true;
                continue;
            }
            if (key == "PATH" || key == "VRTX") {
                double v[4] = {0, 0, 0, 0};
                const std::size_t need = 4;
                // VRTX needs three numbers, PATH four; further fields are ignored.
                for (std::size_t k = 0; k < need - (key == "VRTX" ? 1 : 0); ++k)
                    if (f.size() <= k + 1 || !ReadFiniteNumber(f[k + 1], v[k]))
                        return LineFail("GOCAD井文件数据不正确！", number, "井轨迹点不是数值");
                if (key == "VRTX") {
                    pathFromVertices = true;
                    // The leading 0 holds the place of the measured depth, so both kinds fill four
                    // numbers per station. The columns after it differ: x, y, z here, but z, dx,
                    // dy for PATH.
                    path.insert(path.end(), {0.0, v[0], v[1], v[2]}); // x, y, z; depth below
                } else {
                    path.insert(path.end(), {v[0], v[1], v[2], v[3]}); // zm, z, dx, dy
                }
                continue;
            }
            if (key == "WELL_CURVE") {
                inCurve = true;
                w.curves.emplace_back(std::string(), std::vector<double>());
                continue;
            }
            if (key == "END_CURVE") {
                inCurve = false;
                continue;
            }
            // inCurve is set only together with a new entry in curves, which keeps back() valid
            // here and for REC.
            if (inCurve && key == "PROPERTY" && f.size() > 1) {
                w.curves.back().first = std::string(f[1]);
                continue;
            }
            if (inCurve && key == "REC") {
                double md = 0, v = 0;
                if (f.size() < 3 || !ReadFiniteNumber(f[1], md))
                    return LineFail("GOCAD井文件数据不正确！", number, "REC须有测深和数值");
                // A value that does not read as a finite number becomes NaN, so the record keeps
                // its depth; a bad depth fails the file.
                if (!ReadFiniteNumber(f[2], v))
                    v = std::nan("");
                w.curves.back().second.insert(w.curves.back().second.end(), {md, v});
                continue;
            }
        }
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, kNoMemory);
    }
    if (!any)
        return Result::Fail(-2, kNotWell);
    const double sign = depthDown ? -1.0 : 1.0;
    const std::size_t n = path.size() / 4;
    if (n == 0 && !gotRef)
        return Result::Fail(-3, "GOCAD井文件没有井口（WREF）和井轨迹（PATH）！");
    w.hasHead = gotRef || n > 0;
    w.headX = ref[0], w.headY = ref[1], w.headZ = sign * ref[2];
    // A reference point alone still gives a path: one station at depth 0, which At returns for any
    // depth.
    if (n == 0) {
        w.stations = {0.0, w.headX, w.headY, w.headZ};
    } else if (pathFromVertices) {
        double md = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double* p = &path[4 * i];
            if (i > 0) {
                const double* q = &path[4 * (i - 1)];
                // Adds the straight distance from the previous vertex: (0, 0, 0) followed by (3,
                // 4, 0) gives depths 0 and 5.
                md += std::sqrt((p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]) +
                                (p[3] - q[3]) * (p[3] - q[3]));
            }
            w.stations.insert(w.stations.end(), {md, p[1], p[2], sign * p[3]});
        }
        // Without WREF the first vertex serves as the head.
        if (!gotRef)
            w.headX = path[1], w.headY = path[2], w.headZ = sign * path[3];
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const double* p = &path[4 * i];
            if (i > 0 && p[0] <= w.stations[4 * (i - 1)])
                return Result::Fail(-3, "GOCAD井文件数据不正确！井轨迹的测深须逐点增大");
            // Only x and y are offsets from the reference point; z is taken as it stands apart
            // from the sign. With WREF at x 500, y 600 and ZPOSITIVE Depth, the line "PATH 100 90
            // 3 4" becomes the station (100, 503, 604, -90).
            w.stations.insert(w.stations.end(), {p[0], ref[0] + p[2], ref[1] + p[3], sign * p[1]});
        }
    }
    // Logs without a PROPERTY line get a common name, so several of them can share it.
    for (auto& c : w.curves)
        if (c.first.empty())
            c.first = "curve";
    out = std::move(w);
    return Result::Ok();
}

Result ReadGocadWell(const std::string& path, WellPathData& well)
{
    std::string bytes;
    if (Result r = Read(path, bytes); !r)
        return r;
    return ParseGocadWell(bytes, well);
}

} // namespace vox
