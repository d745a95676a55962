#include "core/objects/fieldobjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "core/formats/gdalraster.h"
#include "core/formats/lasfile.h"
#include "core/formats/registry.h"
#include "core/formats/surfergrid.h"
#include "core/formats/tsurffile.h"
#include "core/formats/wellpath.h"

namespace vox {

namespace {

constexpr const char* kOpenFailed = "打开文件失败！请确认您是否有读取该文件得权限！";
// A gap in a log: above 1e10, so not drawn.
constexpr double kGap = kObjectBlank * 10;

// The first bytes of a regular file (nothing for anything else).
std::string Head(const std::string& path, bool& regular)
{
    regular = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string head;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        regular = true;
        head.resize(kSniffBytes);
        const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
        head.resize(got > 0 ? std::size_t(got) : 0);
    }
    ::close(fd);
    return head;
}

int Score(int (*identify)(const unsigned char*, std::size_t, std::size_t), const std::string& head)
{
    return identify(reinterpret_cast<const unsigned char*>(head.data()), head.size(), head.size());
}

bool SurferBinary(const std::string& head)
{
    return head.size() >= 4 && (head.compare(0, 4, "DSBB") == 0 || head.compare(0, 4, "DSRB") == 0);
}

int Fail(SceneObject& o, int code, const std::string& text)
{
    o.messageText = text;
    return code < 0 ? code : -1;
}

void FinishWell(SceneObject& o, std::vector<double> heights, std::vector<double> values, std::vector<double> xy,
                std::vector<double> md)
{
    o.measuredDepths = std::move(md);
    double vLo = 0, vHi = 0;
    bool any = false;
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
        o.xMin = x0, o.xMax = x1, o.zMin = y0, o.zMax = y1;
    }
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
    const std::string head = Head(path, regular);
    if (!regular)
        return Result::Fail(-1, "打开测井数据文件出错！");
    if (Score(IdentifyGocadWell, head) > 0)
        return ReadGocadWell(path, w);
    return ReadDeviationSurvey(path, w);
}

int ReadLas(SceneObject& out, const std::string& path, const std::string& curve, const std::string& pathFile)
{
    LasLog log;
    if (Result r = ReadLasFile(path, log); !r)
        return Fail(out, r.code, r.message);
    if (log.curves.size() < 2)
        return Fail(out, -3, "LAS文件只有深度曲线，没有测井曲线！");
    int c = 1;
    if (!curve.empty()) {
        c = log.CurveIndex(curve);
        if (c < 0) {
            std::string names;
            for (std::size_t k = 1; k < log.curves.size(); ++k)
                names += (k > 1 ? ", " : "") + log.curves[k].mnemonic;
            return Fail(out, -6, "LAS文件中没有曲线" + curve + "！可选曲线：" + names);
        }
        if (c == 0)
            return Fail(out, -6, "深度曲线不能作为测井曲线！");
    }
    WellPathData well;
    const bool followPath = !pathFile.empty();
    if (followPath)
        if (Result r = ReadPath(pathFile, well); !r)
            return Fail(out, r.code, r.message);
    std::vector<double> heights, values, xy, mds;
    try {
        heights.reserve(log.rows), values.reserve(log.rows), mds.reserve(log.rows);
        const double top = log.hasElevation ? log.elevation : 0.0;
        bool any = false;
        for (std::size_t r = 0; r < log.rows; ++r) {
            const double md = log.At(r, 0), v = log.At(r, std::size_t(c));
            mds.push_back(md);
            any = any || !std::isnan(v);
            values.push_back(std::isnan(v) ? kGap : v);
            if (followPath) {
                double x = 0, y = 0, z = 0;
                well.At(md, x, y, z);
                heights.push_back(z);
                xy.push_back(x), xy.push_back(y);
            } else {
                heights.push_back(top - md);
            }
        }
        if (!any)
            return Fail(out, -3, "曲线" + log.curves[std::size_t(c)].mnemonic + "没有数值（全部为NULL）！");
    } catch (const std::bad_alloc&) {
        return Fail(out, -4, "分配内存失败！请关闭一些程序重试！");
    }
    SceneObject o = out;
    o.messageText.clear();
    if (followPath) {
        o.hasHead = true;
        o.headX = well.headX, o.headY = well.headY, o.headZ = well.headZ;
    } else {
        o.hasHead = log.hasLocation;
        o.headX = log.hasLocation ? log.x : 0, o.headY = log.hasLocation ? log.y : 0;
        o.headZ = log.hasLocation ? (log.hasElevation ? log.elevation : 0.0) : 0.0;
    }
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
        return Fail(out, r.code, r.message);
    const std::size_t stations = w.StationCount();
    std::vector<double> heights, values, xy, mds;
    std::string curveName;
    try {
        const std::vector<double>* log = nullptr;
        for (const auto& [name, recs] : w.curves)
            if (!recs.empty() && (curve.empty() || name == curve)) {
                log = &recs;
                curveName = name;
                break;
            }
        if (!curve.empty() && !log)
            return Fail(out, -6, "井文件中没有曲线" + curve + "！");
        if (log) {
            for (std::size_t k = 0; k + 1 < log->size(); k += 2) {
                double x = 0, y = 0, z = 0;
                w.At((*log)[k], x, y, z);
                heights.push_back(z);
                xy.push_back(x), xy.push_back(y);
                mds.push_back((*log)[k]);
                values.push_back(std::isnan((*log)[k + 1]) ? kGap : (*log)[k + 1]);
            }
        } else {
            // No log: the column shows its height along the path.
            for (std::size_t k = 0; k < stations; ++k) {
                heights.push_back(w.stations[4 * k + 3]);
                xy.push_back(w.stations[4 * k + 1]), xy.push_back(w.stations[4 * k + 2]);
                mds.push_back(w.stations[4 * k]);
                values.push_back(w.stations[4 * k + 3]);
            }
        }
    } catch (const std::bad_alloc&) {
        return Fail(out, -4, "分配内存失败！请关闭一些程序重试！");
    }
    if (heights.empty())
        return Fail(out, -3, "井文件没有井轨迹点！");
    SceneObject o = out;
    o.messageText.clear();
    o.hasHead = w.hasHead;
    o.headX = w.headX, o.headY = w.headY, o.headZ = w.headZ;
    o.SetWellName(w.name);
    o.propertyName = curveName;
    const int points = int(heights.size());
    FinishWell(o, std::move(heights), std::move(values), std::move(xy), std::move(mds));
    out = std::move(o);
    return points;
}

} // namespace

int ReadSurfaceGrid(SceneObject& out, const std::string& path, int band)
{
    bool regular = false;
    const std::string head = Head(path, regular);
    if (!regular)
        return Fail(out, -1, kOpenFailed);
    if (SurferBinary(head)) {
        if (band != 1)
            return Fail(out, -6, "Surfer GRID文件只有一个波段！");
        SceneObject o = out;
        const int n = o.ReadSurferGrid(path);
        if (n < 0)
            return Fail(out, n, o.messageText);
        out = std::move(o);
        return n;
    }
    SurferGrid g;
    if (Result r = ReadGdalRaster(path, band, g); !r)
        return Fail(out, r.code, r.message);
    SceneObject o = out;
    o.messageText.clear();
    o.TakeSurfaceGrid(g);
    out = std::move(o);
    return out.nCol * out.nRow;
}

int LoadOverlayRaster(SceneObject& o, const std::string& path, int band)
{
    bool regular = false;
    const std::string head = Head(path, regular);
    if (o.type != kObjectSurface)
        return Fail(o, -1, "当前没有曲面产生！");
    if (!regular)
        return Fail(o, -1, "打开文件失败！");
    if (SurferBinary(head)) {
        SceneObject copy = o;
        const int n = copy.LoadOverlayGrid(path);
        if (n < 0)
            return Fail(o, n, copy.messageText);
        o = std::move(copy);
        return n;
    }
    SurferGrid g;
    if (Result r = ReadGdalRaster(path, band, g); !r)
        return Fail(o, r.code, r.message);
    if (g.nCol != o.nCol || g.nRow != o.nRow)
        return Fail(o, -3, o.GridMismatchText(g.nCol, g.nRow));
    o.TakeOverlayGrid(g);
    return o.nCol * o.nRow;
}

int ReadWellFile(SceneObject& out, const std::string& path, const std::string& curve, const std::string& pathFile)
{
    bool regular = false;
    const std::string head = Head(path, regular);
    if (!regular)
        return Fail(out, -1, "打开测井数据文件出错！");
    if (Score(IdentifyLas, head) > 0)
        return ReadLas(out, path, curve, pathFile);
    if (!pathFile.empty())
        return Fail(out, -2, "只有LAS测井数据可以沿井轨迹显示！");
    // A survey is known by its header line, or without one by the name ".dev".
    if (Score(IdentifyGocadWell, head) > 0 || Score(IdentifyDeviationSurvey, head) > 0 || ExtensionOf(path) == "dev")
        return ReadPathWell(out, path, curve);
    if (!curve.empty())
        return Fail(out, -2, "只有LAS和GOCAD井文件可以选择曲线！");
    SceneObject o = out;
    const int n = o.ReadWellLog(path);
    if (n < 0)
        return Fail(out, n, o.messageText);
    out = std::move(o);
    return n;
}

int AttachWellPath(SceneObject& well, const std::string& pathFile)
{
    if (well.type != kObjectWellLog || well.measuredDepths.size() != well.nodeValues.size() ||
        well.overlayValues.size() != well.nodeValues.size() || well.nodeValues.empty())
        return Fail(well, -2, "只有LAS测井数据可以沿井轨迹显示！");
    WellPathData w;
    if (Result r = ReadPath(pathFile, w); !r)
        return Fail(well, r.code, r.message);
    std::vector<double> heights, xy;
    try {
        for (double md : well.measuredDepths) {
            double x = 0, y = 0, z = 0;
            w.At(md, x, y, z);
            heights.push_back(z);
            xy.push_back(x), xy.push_back(y);
        }
    } catch (const std::bad_alloc&) {
        return Fail(well, -4, "分配内存失败！请关闭一些程序重试！");
    }
    // The box and scale follow the new heights; the colours stay as they were.
    const ColorScale scale = well.colorScale;
    const double lo = well.colorMin, hi = well.colorMax;
    well.hasHead = true;
    well.headX = w.headX, well.headY = w.headY, well.headZ = w.headZ;
    if (well.WellName().empty())
        well.SetWellName(w.name);
    const int points = int(heights.size());
    std::vector<double> values = well.overlayValues, mds = well.measuredDepths;
    FinishWell(well, std::move(heights), std::move(values), std::move(xy), std::move(mds));
    well.colorScale = scale;
    well.colorMin = lo, well.colorMax = hi;
    well.messageText.clear();
    return points;
}

int ReadTriSurface(SceneObject& out, const std::string& path, const std::string& property)
{
    TSurfData d;
    if (Result r = ReadTSurfFile(path, d); !r)
        return Fail(out, r.code, r.message);
    int prop = -1;
    if (!property.empty()) {
        for (std::size_t k = 0; k < d.propertyNames.size(); ++k)
            if (d.propertyNames[k] == property)
                prop = int(k);
        if (prop < 0)
            return Fail(out, -6, "TSurf文件中没有属性" + property + "！");
    }
    const std::size_t n = d.VertexCount();
    SceneObject o = out;
    try {
        o.messageText.clear();
        o.type = kObjectTriSurface;
        o.orientation = 1;
        double lo[3], hi[3];
        for (int k = 0; k < 3; ++k)
            lo[k] = std::numeric_limits<double>::infinity(), hi[k] = -lo[k];
        // Only vertices that a triangle uses span the box.
        std::vector<bool> used(n, false);
        for (std::uint32_t v : d.triangles)
            used[v] = true;
        for (std::size_t v = 0; v < n; ++v)
            if (used[v])
                for (int k = 0; k < 3; ++k)
                    lo[k] = std::min(lo[k], d.xyz[3 * v + std::size_t(k)]), hi[k] = std::max(hi[k], d.xyz[3 * v + std::size_t(k)]);
        o.xMin = lo[0], o.xMax = hi[0], o.yMin = lo[1], o.yMax = hi[1], o.zMin = lo[2], o.zMax = hi[2];
        o.colorMin = lo[2], o.colorMax = hi[2];
        o.overlayValues.clear();
        o.propertyName.clear();
        if (prop >= 0) {
            const std::size_t np = d.propertyNames.size();
            o.overlayValues.resize(n);
            double pLo = std::numeric_limits<double>::infinity(), pHi = -pLo;
            for (std::size_t v = 0; v < n; ++v) {
                const double p = d.properties[v * np + std::size_t(prop)];
                o.overlayValues[v] = std::isnan(p) ? kGap : p;
                if (!std::isnan(p) && used[v])
                    pLo = std::min(pLo, p), pHi = std::max(pHi, p);
            }
            if (!(pLo <= pHi))
                return Fail(out, -3, "属性" + property + "没有数值！");
            o.colorMin = pLo, o.colorMax = pHi;
            o.propertyName = property;
        }
        o.nodeValues = std::move(d.xyz);
        o.triangles = std::move(d.triangles);
        o.partStarts = std::move(d.partStarts);
        o.baseColor = d.hasColor ? Rgb{d.color[0], d.color[1], d.color[2]} : Rgb{0, 0, 255};
        o.countX = int(n);
        o.nCol = o.nRow = 0;
        o.dx = o.dy = o.dz = 0;
        o.colorScale.SetDefault();
        o.colorScale.SpreadEvenly(o.colorMin, o.colorMax);
    } catch (const std::bad_alloc&) {
        return Fail(out, -4, "分配内存失败！请关闭一些程序重试！");
    }
    out = std::move(o);
    return int(out.triangles.size() / 3);
}

int ReadAnySurface(SceneObject& o, const std::string& path, int band)
{
    bool regular = false;
    const std::string head = Head(path, regular);
    if (regular && Score(IdentifyTSurf, head) > 0)
        return ReadTriSurface(o, path);
    return ReadSurfaceGrid(o, path, band);
}

std::string SurfaceGridFilter() { return DialogFilter(Dialog::SurfaceGridInput); }

std::string SurfaceFilter() { return DialogFilter(Dialog::SurfaceInput); }

std::string WellPathFilter() { return DialogFilter(Dialog::WellPathInput); }

std::string WellFilter() { return DialogFilter(Dialog::WellLogInput); }

} // namespace vox
