#include "core/objects/sceneobject.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "core/base/binio.h"
#include "core/base/lines.h"
#include "core/base/numbers.h"
#include "core/base/textcodec.h"
#include "core/model/toolbox.h"
#include "core/base/filebytes.h"
#include "core/formats/gridfile.h"
#include "core/formats/surfergrid.h"
#include "core/model/gridheader.h"

namespace vox {

namespace {

constexpr const char* kNoMemory = "分配内存失败！请关闭一些程序重试！";
constexpr const char* kOpenFailed = "打开文件失败！请确认您是否有读取该文件得权限！";

// The largest number of nodes any object may hold.
constexpr std::int64_t kMaxNodes = std::numeric_limits<std::int32_t>::max();

} // namespace

const char* ObjectTypeName(std::int32_t type)
{
    switch (type) {
    case kObjectGridSlice: return "直切片";
    case kObjectSurface: return "二维曲面";
    case kObjectSolid: return "3D实体";
    case kObjectWellLog: return "测井数据";
    case kObjectTriSurface: return "三角网曲面";
    default: return "未知数据";
    }
}

std::string SceneObject::WellName() const
{
    const auto end = std::find(wellName.begin(), wellName.end(), '\0');
    return DecodeText(std::string_view(wellName.data(), std::size_t(end - wellName.begin())));
}

void SceneObject::SetWellName(const std::string& utf8)
{
    const std::vector<char> field = FixedGbkField(utf8, wellName.size());
    std::copy(field.begin(), field.end(), wellName.begin());
}

void SceneObject::Place(const GridHeader& scene, bool sceneExisted)
{
    if (sceneExisted) {
        sceneXMin = scene.xMin, sceneXMax = scene.xMax;
        sceneYMin = scene.yMin, sceneYMax = scene.yMax;
        sceneZMin = scene.zMin, sceneZMax = scene.zMax;
        sceneValueMin = scene.valueMin, sceneValueMax = scene.valueMax;
        placedInScene = true;
        if (type == kObjectWellLog)
            return;
        const double objectSpan = std::max({xMax - xMin, yMax - yMin, zMax - zMin});
        const double sceneSpan = std::max({scene.xMax - scene.xMin, scene.yMax - scene.yMin, scene.zMax - scene.zMin});
        // A span of zero (or one that is not a number) leaves the scale alone.
        if (objectSpan > 0 && sceneSpan > 0 && std::isfinite(objectSpan / sceneSpan)) {
            const double f = objectSpan / sceneSpan;
            scaleX *= f;
            scaleY *= f;
            scaleZ *= f;
        }
        return;
    }
    sceneXMin = xMin, sceneXMax = xMax;
    sceneYMin = yMin, sceneYMax = yMax;
    sceneZMin = zMin, sceneZMax = zMax;
    sceneValueMin = colorMin, sceneValueMax = colorMax;
    placedInScene = false;
}

namespace {

constexpr const char* kSurferFormat = "文件格式不正确！请选择一个Surfer GRID网格化文件！\n系统支持Surfer7.0或者Surfer 6.0文件格式！";
constexpr const char* kSurferData = "读取Surfer GRID文件数据出现错误！";

std::string Format(const char* pattern, int a, int b, int c, int d)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, pattern, a, b, c, d);
    return buf;
}

} // namespace

int SceneObject::ReadSurferGrid(const std::string& path)
{
    SurferGrid g;
    const SurferError e = ReadSurferGridFile(path, g);
    struct Outcome {
        int code;
        const char* text;
    };
    const Outcome o = [&]() -> Outcome {
        switch (e) {
        case SurferError::None: return {0, ""};
        case SurferError::Open: return {-1, kOpenFailed};
        case SurferError::Magic: return {-2, kSurferFormat};
        case SurferError::NoGrid:
        case SurferError::NoData: return {-4, kSurferFormat};
        case SurferError::Memory: return {-4, kNoMemory};
        case SurferError::Counts: return {g.version == 6 ? -5 : -3, kSurferData};
        case SurferError::Mismatch:
        case SurferError::Short:
        case SurferError::Extent: return {-3, kSurferData};
        }
        return {-3, kSurferData};
    }();
    if (o.code < 0) {
        messageText = o.text;
        return o.code;
    }
    TakeSurfaceGrid(g);
    return nCol * nRow;
}

void SceneObject::ValueColor(double v, float rgb[3]) const
{
    if (colorScale.Classify(v, rgb) >= 0)
        return;
    const int n = colorScale.UsedCount();
    if (n == 0) {
        rgb[0] = baseColor.r / 255.0f, rgb[1] = baseColor.g / 255.0f, rgb[2] = baseColor.b / 255.0f;
        return;
    }
    const auto& c = v > colorScale.rangeMax ? colorScale.colors[std::size_t(n - 1)] : colorScale.colors[0];
    for (int k = 0; k < 3; ++k)
        rgb[k] = c[std::size_t(k)] / 255.0f;
}

void SceneObject::TakeSurfaceGrid(SurferGrid& g)
{
    sectionSize = g.sectionSize;
    nCol = g.nCol;
    nRow = g.nRow;
    xLL = g.xLL, yLL = g.yLL, xSize = g.xSize, ySize = g.ySize;
    zLow = g.zMin, zHigh = g.zMax, rotation = g.rotation, blankValue = g.blankValue;
    dx = g.xSize, dy = g.ySize;
    xMin = g.xMin, xMax = g.xMax, yMin = g.yMin, yMax = g.yMax;
    zMin = g.zMin, zMax = g.zMax;
    colorMin = g.zMin, colorMax = g.zMax;
    nodeValues = std::move(g.values);
    type = kObjectSurface;
    colorScale.SetDefault();
    colorScale.SpreadEvenly(colorMin, colorMax);
}

void SceneObject::TakeOverlayGrid(SurferGrid& g)
{
    colorMin = g.zMin;
    colorMax = g.zMax;
    overlayValues = std::move(g.values);
    colorScale.SetDefault();
    colorScale.SpreadEvenly(colorMin, colorMax);
}

std::string SceneObject::GridMismatchText(int cols, int rows) const
{
    return Format("网格不匹配！\n\n当前曲面网格大小：XGRID=%d,YGRID=%d\n文件曲面网格大小：XGRID=%d,YGRID=%d\n", nCol, nRow,
                  cols, rows);
}

int SceneObject::LoadOverlayGrid(const std::string& path)
{
    if (type != kObjectSurface) {
        messageText = "当前没有曲面产生！";
        return -1;
    }
    SurferGrid g;
    const SurferError e = ReadSurferGridFile(path, g, nCol, nRow);
    switch (e) {
    case SurferError::None: break;
    case SurferError::Open: messageText = "打开文件失败！"; return -1;
    case SurferError::Magic:
    case SurferError::NoGrid: messageText = "文件格式不正确！"; return -2;
    case SurferError::Counts:
        messageText = g.version == 6 ? "读文件异常错误！" : "读取文件错误！";
        return g.version == 6 ? -5 : -3;
    case SurferError::Mismatch:
        messageText = GridMismatchText(g.nCol, g.nRow);
        return -3;
    case SurferError::NoData: messageText = "文件格式不正确！"; return -4;
    case SurferError::Memory: messageText = "分配内存失败！"; return -4;
    case SurferError::Short:
    case SurferError::Extent: messageText = "读取文件错误！"; return -3;
    }
    TakeOverlayGrid(g);
    return nCol * nRow;
}

int SceneObject::ReadGrid3D(const std::string& path)
{
    std::string bytes;
    const int read = ReadFileBytes(path, bytes);
    if (read == -2) {
        messageText = kNoMemory;
        return -4;
    }
    if (read != 0) {
        messageText = kOpenFailed;
        return -1;
    }
    // The grid file's layout (one parser); the solid keeps its own rules on
    // top of it: "DSGD" only, counts of 1 allowed, any value range.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "DSGD", 4) != 0) {
        messageText = "文件格式不正确！该操作只支持3D GRID文件格式！";
        return -2;
    }
    constexpr const char* kBadData = "读文件异常错误！文件数据不正确！";
    GridFileHeader file;
    if (!ParseGridHeader(bytes.data(), bytes.size(), file)) {
        messageText = kBadData;
        return -5;
    }
    const GridHeader& h = file.header;
    const std::int32_t nx = h.nx, ny = h.ny, nz = h.nz;
    const double ext[6] = {h.xMin, h.xMax, h.yMin, h.yMax, h.zMin, h.zMax};
    double vMin = h.valueMin, vMax = h.valueMax;
    // Counts of at least one node, and extents that are numbers with spans that are too.
    bool geometry = true;
    for (int a = 0; a < 3; ++a)
        geometry = geometry && std::isfinite(ext[2 * a]) && std::isfinite(ext[2 * a + 1]) &&
                   std::isfinite(ext[2 * a + 1] - ext[2 * a]);
    if (nx < 1 || ny < 1 || nz < 1 || !geometry) {
        messageText = kBadData;
        return -5;
    }
    BinReader r(reinterpret_cast<const std::uint8_t*>(bytes.data()) + kGridHeaderSize, bytes.size() - kGridHeaderSize);
    // Two counts below 2^31 multiply within 64 bits, three need not.
    const std::int64_t columns = std::int64_t(nx) * ny;
    const std::int64_t n = columns > kMaxNodes ? kMaxNodes + 1 : columns * nz;
    if (n > kMaxNodes || std::int64_t(r.remaining() / 4) < n) {
        messageText = kBadData;
        return -5;
    }
    std::vector<double> values;
    try {
        values.resize(std::size_t(n));
    } catch (const std::bad_alloc&) {
        messageText = kNoMemory;
        return -4;
    }
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double& v : values) {
        v = double(r.f32());
        if (!std::isfinite(v))
            v = kObjectBlank * 10; // not drawn, as any value above 1e10 (-inf too)
        else if (!IsBlankValue(v))
            lo = std::min(lo, v), hi = std::max(hi, v);
    }
    // A value range that is not usable is the range of the values.
    if (!std::isfinite(vMin) || !std::isfinite(vMax) || vMin > vMax) {
        vMin = lo <= hi ? lo : 0.0;
        vMax = lo <= hi ? hi : 0.0;
    }
    countX = nx, countY = ny, countZ = nz;
    nCol = nx, nRow = nz;
    xMin = ext[0], xMax = ext[1], yMin = ext[2], yMax = ext[3], zMin = ext[4], zMax = ext[5];
    dx = nx > 1 ? (xMax - xMin) / (nx - 1) : 0.0;
    dy = ny > 1 ? (yMax - yMin) / (ny - 1) : 0.0;
    dz = nz > 1 ? (zMax - zMin) / (nz - 1) : 0.0;
    colorMin = vMin, colorMax = vMax;
    nodeValues = std::move(values);
    type = kObjectSolid;
    baseColor = Rgb{0, 0, 255};
    colorScale.SetDefault();
    colorScale.SpreadEvenly(colorMin, colorMax);
    return int(n);
}

namespace {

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

int SceneObject::ReadWellLog(const std::string& path)
{
    std::string bytes;
    const int read = ReadFileBytes(path, bytes);
    if (read == -2) {
        messageText = kNoMemory;
        return -1;
    }
    if (read != 0) {
        messageText = "打开测井数据文件出错！";
        return -1;
    }
    std::vector<double> depths, logs;
    double head[3] = {0, 0, 0};
    bool gotHead = false;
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
            const bool data = CToolBox::IsNumber(f[0]) && f.size() >= 2 && CToolBox::IsNumber(f[1]);
            if (data) {
                depths.push_back(ToNumber(f[0]));
                logs.push_back(ToNumber(f[1]));
                continue;
            }
            if (!depths.empty()) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "第%lld行遇到异常数据!\n", number);
                messageText = buf + std::string(line);
                return -1;
            }
            if (CToolBox::IsNumber(f[0]))
                continue; // a number without a value before the data: a header
            std::string first(f[0]);
            for (char& c : first)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (first.compare(0, 3, "pos") == 0) {
                for (int c = 0; c < 3; ++c)
                    head[c] = std::size_t(c + 1) < f.size() ? ToNumber(f[std::size_t(c) + 1]) : 0.0;
                gotHead = true;
            }
        }
    } catch (const std::bad_alloc&) {
        messageText = kNoMemory;
        return -1;
    }
    const int points = int(depths.size());
    double dLo = 0, dHi = 0, vLo = 0, vHi = 0;
    if (points > 0) {
        const auto [d0, d1] = std::minmax_element(depths.begin(), depths.end());
        const auto [v0, v1] = std::minmax_element(logs.begin(), logs.end());
        dLo = *d0, dHi = *d1, vLo = *v0, vHi = *v1;
    }
    nodeValues = std::move(depths);
    overlayValues = std::move(logs);
    headX = head[0], headY = head[1], headZ = head[2];
    hasHead = gotHead;
    xMin = yMin = zMin = dLo;
    xMax = yMax = zMax = dHi;
    colorMin = vLo, colorMax = vHi;
    type = kObjectWellLog;
    countY = points;
    nCol = nRow = 1;
    colorScale.SetDefault();
    colorScale.SpreadEvenly(colorMin, colorMax);
    return points;
}

} // namespace vox
