/*
 * Reads wells into well log objects and can later lay a loaded log along a well path. ReadWellFile
 * picks ReadLas, ReadPathWell or ReadWellLog from the head of the file, its name and the options
 * given. ReadLas and ReadPathWell gather parallel vectors of heights, values, x/y pairs and
 * measured depths, then hand them to FinishWell, which derives the box and colours. AttachWellPath
 * goes through FinishWell again, using the measured depths kept in the object to find the new
 * positions.
 */
#include "core/objects/welllog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/base/filebytes.h"
#include "core/base/lines.h"
#include "core/base/numbers.h"
#include "core/base/textcodec.h"
#include "core/formats/lasfile.h"
#include "core/formats/registry.h"
#include "core/formats/wellpath.h"
#include "core/model/toolbox.h"
#include "core/objects/objectfiles.h"

namespace vox {

namespace {

// Strips tabs only; spaces at the ends are dropped later by WellFields.
std::string_view TrimTabs(std::string_view s)
{
    while (!s.empty() && s.front() == '\t')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == '\t')
        s.remove_suffix(1);
    return s;
}

// The fields of a line separated by any of ", |\t"; runs of separators
// make no empty fields.
std::vector<std::string_view> WellFields(std::string_view line)
{
    // The fields are views into the line, so the text behind it must outlive them. "12.5, 80|x"
    // gives 12.5, 80 and x.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t start = line.find_first_not_of(", |\t", i);
        if (start == std::string_view::npos)
            break;
        std::size_t end = line.find_first_of(", |\t", start);
        if (end == std::string_view::npos)
            end = line.size();
        out.push_back(line.substr(start, end - start));
        i = end;
    }
    return out;
}

} // namespace


int ReadWellLog(SceneObject& o, const std::string& path)
{
    std::string bytes;
    const int read = ReadFileBytes(path, bytes);
    if (read == -2) {
        o.messageText = kObjectNoMemory;
        return -1;
    }
    if (read != 0) {
        o.messageText = "打开测井数据文件出错！";
        return -1;
    }
    std::vector<double> depths, logs;
    double head[3] = {0, 0, 0};
    bool gotHead = false;
    // raw, line and the fields all point into this string, so it has to live until the loop is
    // done.
    const std::string text = DecodeText(bytes);
    LineCursor lines(text);
    std::string_view raw;
    try {
        for (long long number = 0; lines.Next(raw); ++number) {
            const std::string_view line = TrimTabs(raw);
            if (line.empty() || line.front() == '\'' || line.substr(0, 2) == "//")
                continue;
            const std::vector<std::string_view> f = WellFields(line);
            if (f.empty())
                continue; // nothing but separators
            // Two leading numbers make a data line and further fields are ignored: "100, 3.5, 7"
            // stores depth 100 and value 3.5.
            const bool data = CToolBox::IsNumber(f[0]) && f.size() >= 2 && CToolBox::IsNumber(f[1]);
            if (data) {
                depths.push_back(ToNumber(f[0]));
                logs.push_back(ToNumber(f[1]));
                continue;
            }
            // Header lines may stand only before the data. After the first depth, a line that is
            // neither data, comment nor empty stops the read, even a "pos" line.
            if (!depths.empty()) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "第%lld行遇到异常数据!\n", number);
                o.messageText = buf + std::string(line);
                return -1;
            }
            if (CToolBox::IsNumber(f[0]))
                continue; // a number without a value before the data: a header
            std::string first(f[0]);
            // tolower is undefined for negative values other than EOF, hence the cast for bytes
            // above 127.
            for (char& c : first)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // Only the first three letters count, in either case. Coordinates left out become 0:
            // "POS,500,200" gives 500, 200, 0.
            if (first.compare(0, 3, "pos") == 0) {
                for (int c = 0; c < 3; ++c)
                    head[c] = std::size_t(c + 1) < f.size() ? ToNumber(f[std::size_t(c) + 1]) : 0.0;
                gotHead = true;
            }
        }
    } catch (const std::bad_alloc&) {
        o.messageText = kObjectNoMemory;
        return -1;
    }
    const int points = int(depths.size());
    double dLo = 0, dHi = 0, vLo = 0, vHi = 0;
    // minmax_element returns the end iterator for an empty vector, which must not be dereferenced.
    // A file without data is accepted with zero points and ranges of 0.
    if (points > 0) {
        const auto [d0, d1] = std::minmax_element(depths.begin(), depths.end());
        const auto [v0, v1] = std::minmax_element(logs.begin(), logs.end());
        dLo = *d0, dHi = *d1, vLo = *v0, vHi = *v1;
    }
    // The object's data is written only from here on, so the failures above touch nothing but
    // messageText.
    o.nodeValues = std::move(depths);
    o.overlayValues = std::move(logs);
    o.headX = head[0], o.headY = head[1], o.headZ = head[2];
    o.hasHead = gotHead;
    o.xMin = o.yMin = o.zMin = dLo;
    o.xMax = o.yMax = o.zMax = dHi;
    o.colorMin = vLo, o.colorMax = vHi;
    o.type = kObjectWellLog;
    o.countY = points;
    o.nCol = o.nRow = 1;
    o.colorScale.SetDefault();
    o.colorScale.SpreadEvenly(o.colorMin, o.colorMax);
    return points;
}

namespace {

// Expects at least one height, since the range below is dereferenced without a test. xy is either
// empty for a straight well or holds two numbers per sample.
void FinishWell(SceneObject& o, std::vector<double> heights, std::vector<double> values, std::vector<double> xy,
                std::vector<double> md)
{
    o.measuredDepths = std::move(md);
    double vLo = 0, vHi = 0;
    bool any = false;
    // Gaps are left out of the colour range. The first real value seeds both ends, so values of 50
    // to 120 give that range and are not pulled down to 0; with gaps alone it stays 0 to 0.
    for (double v : values)
        if (!SceneObject::IsBlankValue(v)) {
            vLo = any ? std::min(vLo, v) : v;
            vHi = any ? std::max(vHi, v) : v;
            any = true;
        }
    const auto [d0, d1] = std::minmax_element(heights.begin(), heights.end());
    o.xMin = o.yMin = o.zMin = *d0;
    o.xMax = o.yMax = o.zMax = *d1;
    if (!xy.empty()) {
        // A deviated well's box: its x and north ranges beside its heights.
        double x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
        for (std::size_t k = 0; k + 1 < xy.size(); k += 2)
            x0 = std::min(x0, xy[k]), x1 = std::max(x1, xy[k]), y0 = std::min(y0, xy[k + 1]), y1 = std::max(y1, xy[k + 1]);
        // The object's y range keeps the heights, so the path's second coordinate goes to the z
        // range.
        o.xMin = x0, o.xMax = x1, o.zMin = y0, o.zMax = y1;
    }
    // Counted before the move below empties heights.
    o.countY = int(heights.size());
    o.nodeValues = std::move(heights);
    o.overlayValues = std::move(values);
    o.wellPath = std::move(xy);
    o.colorMin = vLo, o.colorMax = vHi;
    o.type = kObjectWellLog;
    o.nCol = o.nRow = 1;
    o.colorScale.SetDefault();
    o.colorScale.SpreadEvenly(o.colorMin, o.colorMax);
}

Result ReadPath(const std::string& path, WellPathData& w)
{
    bool regular = false;
    const std::string head = ObjectFileHead(path, regular);
    if (!regular)
        return Result::Fail(-1, "打开测井数据文件出错！");
    // A file not recognised as a GOCAD well is tried as a deviation survey, so errors for unknown
    // files come from that reader.
    if (HeadScore(IdentifyGocadWell, head) > 0)
        return ReadGocadWell(path, w);
    return ReadDeviationSurvey(path, w);
}

int ReadLas(SceneObject& out, const std::string& path, const std::string& curve, const std::string& pathFile)
{
    LasLog log;
    if (Result r = ReadLasFile(path, log); !r)
        return FailObject(out, r.code, r.message);
    if (log.curves.size() < 2)
        return FailObject(out, -3, "LAS文件只有深度曲线，没有测井曲线！");
    // Curve 0 is the depth, so the first log curve is the default.
    int c = 1;
    if (!curve.empty()) {
        c = log.CurveIndex(curve);
        if (c < 0) {
            // The refusal lists the curves that can be chosen, leaving out the depth at index 0.
            std::string names;
            for (std::size_t k = 1; k < log.curves.size(); ++k)
                names += (k > 1 ? ", " : "") + log.curves[k].mnemonic;
            return FailObject(out, -6, "LAS文件中没有曲线" + curve + "！可选曲线：" + names);
        }
        if (c == 0)
            return FailObject(out, -6, "深度曲线不能作为测井曲线！");
    }
    WellPathData well;
    const bool followPath = !pathFile.empty();
    if (followPath)
        if (Result r = ReadPath(pathFile, well); !r)
            return FailObject(out, r.code, r.message);
    std::vector<double> heights, values, xy, mds;
    try {
        heights.reserve(log.rows), values.reserve(log.rows), mds.reserve(log.rows);
        // Without a path, heights count down from the elevation: with elevation 120, a depth of 30
        // lies at 90. With no elevation given it lies at -30.
        const double top = log.hasElevation ? log.elevation : 0.0;
        bool any = false;
        for (std::size_t r = 0; r < log.rows; ++r) {
            const double md = log.At(r, 0), v = log.At(r, std::size_t(c));
            // Kept so that AttachWellPath can place the samples along a path later.
            mds.push_back(md);
            any = any || !std::isnan(v);
            // A missing value keeps its row as a gap, so that all the vectors stay in step.
            values.push_back(std::isnan(v) ? kObjectGap : v);
            if (followPath) {
                double x = 0, y = 0, z = 0;
                well.At(md, x, y, z);
                heights.push_back(z);
                xy.push_back(x), xy.push_back(y);
            } else {
                heights.push_back(top - md);
            }
        }
        // Also true when the file has no rows, so FinishWell is not reached with empty heights.
        if (!any)
            return FailObject(out, -3, "曲线" + log.curves[std::size_t(c)].mnemonic + "没有数值（全部为NULL）！");
    } catch (const std::bad_alloc&) {
        return FailObject(out, -4, kObjectNoMemory);
    }
    SceneObject o = out;
    o.messageText.clear();
    // A path supplies the head in place of the LAS location, so the head belongs to the same path
    // as the samples.
    if (followPath) {
        o.hasHead = true;
        o.headX = well.headX, o.headY = well.headY, o.headZ = well.headZ;
    } else {
        o.hasHead = log.hasLocation;
        o.headX = log.hasLocation ? log.x : 0, o.headY = log.hasLocation ? log.y : 0;
        // The elevation goes into the head only together with a location; otherwise all three
        // coordinates are 0.
        o.headZ = log.hasLocation ? (log.hasElevation ? log.elevation : 0.0) : 0.0;
    }
    // The LAS file's own name comes first; the path's name is used only when that one is empty.
    o.SetWellName(log.wellName.empty() && followPath ? well.name : log.wellName);
    o.propertyName = log.curves[std::size_t(c)].mnemonic;
    const int points = int(heights.size());
    FinishWell(o, std::move(heights), std::move(values), std::move(xy), std::move(mds));
    out = std::move(o);
    return points;
}

int ReadPathWell(SceneObject& out, const std::string& path, const std::string& curve)
{
    WellPathData w;
    if (Result r = ReadPath(path, w); !r)
        return FailObject(out, r.code, r.message);
    const std::size_t stations = w.StationCount();
    std::vector<double> heights, values, xy, mds;
    std::string curveName;
    try {
        const std::vector<double>* log = nullptr;
        // Takes the first curve that has records, or the named one. A named curve without records
        // counts as not found. log points into w.curves, so w must stay as it is until the samples
        // are copied.
        for (const auto& [name, recs] : w.curves)
            if (!recs.empty() && (curve.empty() || name == curve)) {
                log = &recs;
                curveName = name;
                break;
            }
        if (!curve.empty() && !log)
            return FailObject(out, -6, "井文件中没有曲线" + curve + "！");
        if (log) {
            // Records are pairs of measured depth and value; the bound also skips an unpaired last
            // number.
            for (std::size_t k = 0; k + 1 < log->size(); k += 2) {
                double x = 0, y = 0, z = 0;
                w.At((*log)[k], x, y, z);
                heights.push_back(z);
                xy.push_back(x), xy.push_back(y);
                mds.push_back((*log)[k]);
                values.push_back(std::isnan((*log)[k + 1]) ? kObjectGap : (*log)[k + 1]);
            }
        } else {
            // No log: the column shows its height along the path.
            for (std::size_t k = 0; k < stations; ++k) {
                // A station is four numbers: measured depth, x, y and height. Station 2 therefore
                // takes elements 8 to 11, with its height at 11.
                heights.push_back(w.stations[4 * k + 3]);
                xy.push_back(w.stations[4 * k + 1]), xy.push_back(w.stations[4 * k + 2]);
                mds.push_back(w.stations[4 * k]);
                values.push_back(w.stations[4 * k + 3]);
            }
        }
    } catch (const std::bad_alloc&) {
        return FailObject(out, -4, kObjectNoMemory);
    }
    // FinishWell needs at least one height.
    if (heights.empty())
        return FailObject(out, -3, "井文件没有井轨迹点！");
    SceneObject o = out;
    o.messageText.clear();
    o.hasHead = w.hasHead;
    o.headX = w.headX, o.headY = w.headY, o.headZ = w.headZ;
    o.SetWellName(w.name);
    // Empty when the column is coloured by its heights.
    o.propertyName = curveName;
    const int points = int(heights.size());
    FinishWell(o, std::move(heights), std::move(values), std::move(xy), std::move(mds));
    out = std::move(o);
    return points;
}

} // namespace

int ReadWellFile(SceneObject& out, const std::string& path, const std::string& curve, const std::string& pathFile)
{
    bool regular = false;
    const std::string head = ObjectFileHead(path, regular);
    if (!regular)
        return FailObject(out, -1, "打开测井数据文件出错！");
    // LAS comes first because it is the only kind that can take a separate path file; past this
    // point a pathFile is refused.
    if (HeadScore(IdentifyLas, head) > 0)
        return ReadLas(out, path, curve, pathFile);
    if (!pathFile.empty())
        return FailObject(out, -2, "只有LAS测井数据可以沿井轨迹显示！");
    // A survey is known by its header line, or without one by the name ".dev".
    if (HeadScore(IdentifyGocadWell, head) > 0 || HeadScore(IdentifyDeviationSurvey, head) > 0 || ExtensionOf(path) == "dev")
        return ReadPathWell(out, path, curve);
    if (!curve.empty())
        return FailObject(out, -2, "只有LAS和GOCAD井文件可以选择曲线！");
    // ReadWellLog writes straight into the object it is given, so it works on a copy here.
    return ReadIntoCopy(out, [&](SceneObject& o) { return ReadWellLog(o, path); });
}

int AttachWellPath(SceneObject& well, const std::string& pathFile)
{
    // Each sample needs its own measured depth and value, or it could not be placed on the path.
    // An empty well is refused too, as FinishWell cannot take one.
    if (well.type != kObjectWellLog || well.measuredDepths.size() != well.nodeValues.size() ||
        well.overlayValues.size() != well.nodeValues.size() || well.nodeValues.empty())
        return FailObject(well, -2, "只有LAS测井数据可以沿井轨迹显示！");
    WellPathData w;
    if (Result r = ReadPath(pathFile, w); !r)
        return FailObject(well, r.code, r.message);
    // The new places are gathered apart from the well, so running out of memory midway leaves its
    // samples where they were.
    std::vector<double> heights, xy;
    try {
        for (double md : well.measuredDepths) {
            double x = 0, y = 0, z = 0;
            w.At(md, x, y, z);
            heights.push_back(z);
            xy.push_back(x), xy.push_back(y);
        }
    } catch (const std::bad_alloc&) {
        return FailObject(well, -4, kObjectNoMemory);
    }
    // The box and scale follow the new heights; the colours stay as they were.
    const ColorScale scale = well.colorScale;
    const double lo = well.colorMin, hi = well.colorMax;
    well.hasHead = true;
    well.headX = w.headX, well.headY = w.headY, well.headZ = w.headZ;
    // A name the well already has is kept.
    if (well.WellName().empty())
        well.SetWellName(w.name);
    const int points = int(heights.size());
    // FinishWell stores its vectors back into this same well, so it is handed copies of the ones
    // that do not change.
    std::vector<double> values = well.overlayValues, mds = well.measuredDepths;
    FinishWell(well, std::move(heights), std::move(values), std::move(xy), std::move(mds));
    // FinishWell has just reset the scale and the colour range, so the saved ones can only be put
    // back after it.
    well.colorScale = scale;
    well.colorMin = lo, well.colorMax = hi;
    well.messageText.clear();
    return points;
}

} // namespace vox
