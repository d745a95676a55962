#include "core/formats/gdalraster.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <dlfcn.h>
#include <gdal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "core/base/atomicfile.h"
#include "core/base/inputfile.h"

namespace vox {

namespace {

constexpr const char* kOpenFailed = "打开文件失败！请确认您是否有读取该文件得权限！";
constexpr const char* kNotRaster = "文件格式不正确！无法作为二维网格（栅格）文件读取！";
constexpr const char* kReadFailed = "读取栅格文件数据出现错误！";

// The drivers a 2D grid may be read with: the grid and elevation formats of
// the field. Drivers that follow references in a file to other files or to
// the network (VRT, WMS, ...) are not among them, nor formats of pictures.
const char* const kGridDrivers[] = {
    "GTiff", "COG", "AAIGrid", "GRASSASCIIGrid", "ZMap", "GSAG", "GSBG", "GS7BG", "netCDF", "XYZ", "HFA",
    "USGSDEM", "SRTMHGT", "EHdr", "ENVI", "ERS", "GXF", "NWT_GRD", "BT", nullptr};

// GDAL is loaded the first time a raster is read or written, not when the
// program starts: it brings over a hundred shared libraries whose loading
// costs every run of the batch tool some 25 ms on one core. The calls go
// through this table, filled from the library the build was configured
// against (VOX_GDAL_SONAME).
#define VOX_GDAL_CALLS(X)                                                                                              \
    X(GDALAllRegister) X(GDALOpenEx) X(GDALClose) X(GDALGetRasterCount) X(GDALGetRasterBand) X(GDALGetDescription)   \
    X(GDALGetRasterXSize) X(GDALGetRasterYSize) X(GDALGetGeoTransform) X(GDALGetRasterNoDataValue) X(GDALRasterIO)   \
    X(GDALGetDriverShortName) X(GDALGetDatasetDriver) X(GDALGetDriverByName) X(GDALCreate) X(GDALSetGeoTransform)   \
    X(GDALSetRasterNoDataValue) X(CPLGetLastErrorMsg) X(CPLPushErrorHandler) X(CPLPopErrorHandler) X(CPLErrorReset) \
    X(VSIGetMemFileBuffer) X(VSIUnlink)

struct GdalCalls {
#define VOX_GDAL_FIELD(name) decltype(&::name) name = nullptr;
    VOX_GDAL_CALLS(VOX_GDAL_FIELD)
#undef VOX_GDAL_FIELD
    bool loaded = false;
};

// The table, loaded and registered once; nullptr when the library cannot be
// loaded (then no raster format can be read).
const GdalCalls* Gdal()
{
    static GdalCalls calls;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen(VOX_GDAL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
        bool all = true;
#define VOX_GDAL_LOAD(name)                                                                                            \
    calls.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                                               \
    all = all && calls.name != nullptr;
        VOX_GDAL_CALLS(VOX_GDAL_LOAD)
#undef VOX_GDAL_LOAD
        if (!all)
            return; // the library stays loaded: other code of the process may use it
        calls.GDALAllRegister();
        calls.loaded = true;
    });
    return calls.loaded ? &calls : nullptr;
}

constexpr const char* kNoGdal = "无法载入栅格文件库（GDAL）！";

// GDAL's own errors are not printed: the program's message says what failed.
void CPL_STDCALL QuietErrors(CPLErr, CPLErrorNum, const char*) {}

// While it lives, GDAL's errors go to QuietErrors on this thread.
struct QuietScope {
    const GdalCalls& G;
    explicit QuietScope(const GdalCalls& calls) : G(calls) { G.CPLPushErrorHandler(QuietErrors); }
    ~QuietScope() { G.CPLPopErrorHandler(); }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;
};

struct Dataset {
    const GdalCalls& G;
    GDALDatasetH h = nullptr;
    explicit Dataset(const GdalCalls& calls) : G(calls) {}
    ~Dataset()
    {
        if (h)
            G.GDALClose(h);
    }
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;
};

std::string WithDetail(const GdalCalls& G, const char* text)
{
    const char* detail = G.CPLGetLastErrorMsg();
    std::string s = text;
    if (detail && *detail)
        s += std::string("\n") + detail;
    return s;
}

bool StartsWith(const unsigned char* head, std::size_t n, const char* magic)
{
    const std::size_t m = std::strlen(magic);
    return n >= m && std::memcmp(head, magic, m) == 0;
}

} // namespace

int IdentifyTiff(const unsigned char* head, std::size_t n, std::size_t)
{
    if (n < 4)
        return 0;
    const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big ? 90 : 0;
}

int IdentifySurferAscii(const unsigned char* head, std::size_t n, std::size_t) { return StartsWith(head, n, "DSAA") ? 95 : 0; }

namespace {

// The first bytes in lower case from the first non-blank character, comment lines ('!') skipped.
std::string Opening(const unsigned char* head, std::size_t n, bool skipBang)
{
    std::string text(reinterpret_cast<const char*>(head), std::min<std::size_t>(n, 1024));
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = text.find_first_not_of(" \t\r\n");
    while (skipBang && at != std::string::npos && text[at] == '!') {
        at = text.find('\n', at);
        at = at == std::string::npos ? at : text.find_first_not_of(" \t\r\n", at);
    }
    return at == std::string::npos ? std::string() : text.substr(at);
}

} // namespace

int IdentifyEsriAscii(const unsigned char* head, std::size_t n, std::size_t)
{
    return Opening(head, n, false).compare(0, 5, "ncols") == 0 ? 85 : 0;
}

int IdentifyZmap(const unsigned char* head, std::size_t n, std::size_t)
{
    // ZMAP+: '!' comment lines, then a header line "@name, GRID, nodes per line".
    const std::string s = Opening(head, n, true);
    const auto eol = s.find('\n');
    return !s.empty() && s[0] == '@' && s.substr(0, eol).find("grid") != std::string::npos ? 80 : 0;
}

std::vector<std::string> GdalRasterBands(const std::string& path)
{
    std::vector<std::string> bands;
    if (!IsRegularFile(path))
        return bands;
    const GdalCalls* api = Gdal();
    if (!api)
        return bands;
    const GdalCalls& G = *api;
    QuietScope quiet(G);
    Dataset ds(G);
    ds.h = G.GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, kGridDrivers, nullptr, nullptr);
    if (!ds.h)
        return bands;
    const int n = G.GDALGetRasterCount(ds.h);
    for (int b = 1; b <= n && b <= 4096; ++b) {
        const char* d = G.GDALGetDescription(G.GDALGetRasterBand(ds.h, b));
        bands.emplace_back(d ? d : "");
    }
    return bands;
}

Result ReadGdalRaster(const std::string& path, int band, SurferGrid& grid, std::string* driver)
{
    // A regular file only: no device, no directory, no /vsi... or URL name.
    if (!IsRegularFile(path))
        return Result::Fail(-1, kOpenFailed);
    const GdalCalls* api = Gdal();
    if (!api)
        return Result::Fail(-2, kNoGdal);
    const GdalCalls& G = *api;
    QuietScope quiet(G);
    G.CPLErrorReset();
    Dataset ds(G);
    ds.h = G.GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, kGridDrivers, nullptr, nullptr);
    if (!ds.h)
        return Result::Fail(-2, WithDetail(G, kNotRaster));
    const int bands = G.GDALGetRasterCount(ds.h);
    if (bands < 1)
        return Result::Fail(-2, kNotRaster);
    if (band < 1 || band > bands) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "栅格文件没有第%d波段！该文件共有%d个波段。", band, bands);
        return Result::Fail(-6, buf);
    }
    const std::int64_t cols = G.GDALGetRasterXSize(ds.h), rows = G.GDALGetRasterYSize(ds.h);
    if (cols < 2 || rows < 2)
        return Result::Fail(-5, "栅格至少需要2行2列！");
    if (cols * rows > kMaxRasterNodes) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "栅格太大：%lld列 × %lld行，最多可读%lld个节点！", (long long)cols, (long long)rows,
                      (long long)kMaxRasterNodes);
        return Result::Fail(-5, buf);
    }
    double gt[6] = {0, 1, 0, 0, 0, 1};
    const bool georeferenced = G.GDALGetGeoTransform(ds.h, gt) == CE_None;
    if (!georeferenced)
        gt[0] = 0, gt[1] = 1, gt[2] = 0, gt[3] = 0, gt[4] = 0, gt[5] = 1;
    if (gt[2] != 0 || gt[4] != 0)
        return Result::Fail(-7, "不支持旋转的栅格：行列须沿东西、南北方向（地理变换不含旋转项）！");
    for (double v : gt)
        if (!std::isfinite(v))
            return Result::Fail(-3, kReadFailed);
    if (gt[1] == 0 || gt[5] == 0)
        return Result::Fail(-3, kReadFailed);

    GDALRasterBandH b = G.GDALGetRasterBand(ds.h, band);
    int hasNodata = 0;
    const double nodata = G.GDALGetRasterNoDataValue(b, &hasNodata);
    std::vector<double> values;
    try {
        values.resize(std::size_t(cols) * std::size_t(rows));
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "分配内存失败！请关闭一些程序重试！");
    }
    // GDAL's row 0 is the first line of the raster (the north edge when
    // gt[5] < 0); ours is the smallest y. Columns likewise by gt[1].
    const bool flipRows = gt[5] < 0, flipCols = gt[1] < 0;
    std::vector<double> line(static_cast<std::size_t>(cols));
    for (std::int64_t r = 0; r < rows; ++r) {
        if (G.GDALRasterIO(b, GF_Read, 0, int(r), int(cols), 1, line.data(), int(cols), 1, GDT_Float64, 0, 0) != CE_None)
            return Result::Fail(-3, WithDetail(G, kReadFailed));
        const std::int64_t j = flipRows ? rows - 1 - r : r;
        double* out = values.data() + std::size_t(j) * std::size_t(cols);
        for (std::int64_t i = 0; i < cols; ++i) {
            double v = line[std::size_t(flipCols ? cols - 1 - i : i)];
            if (!std::isfinite(v) || (hasNodata && (v == nodata || (std::isnan(nodata) && std::isnan(v)))) || v > 1.0e10)
                v = kSurferBlank;
            out[i] = v;
        }
    }
    SurferGrid g;
    g.version = 0;
    g.nCol = std::int32_t(cols);
    g.nRow = std::int32_t(rows);
    g.xSize = std::fabs(gt[1]);
    g.ySize = std::fabs(gt[5]);
    // Node at the pixel's centre: the first column's centre on the west.
    const double x0 = gt[0] + 0.5 * gt[1], x1 = gt[0] + (double(cols) - 0.5) * gt[1];
    const double y0 = gt[3] + 0.5 * gt[5], y1 = gt[3] + (double(rows) - 0.5) * gt[5];
    g.xMin = std::min(x0, x1), g.xMax = std::max(x0, x1);
    g.yMin = std::min(y0, y1), g.yMax = std::max(y0, y1);
    g.xLL = g.xMin, g.yLL = g.yMin;
    for (double v : {g.xMin, g.xMax, g.yMin, g.yMax})
        if (!std::isfinite(v))
            return Result::Fail(-3, kReadFailed);
    g.rotation = 0;
    g.blankValue = kSurferBlank;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double v : values) {
        if (v == kSurferBlank) {
            ++g.blankCount;
            continue;
        }
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    g.zMin = lo <= hi ? lo : 0.0;
    g.zMax = lo <= hi ? hi : 0.0;
    g.values = std::move(values);
    if (driver)
        *driver = G.GDALGetDriverShortName(G.GDALGetDatasetDriver(ds.h));
    grid = std::move(g);
    return Result::Ok();
}

} // namespace vox

namespace vox {

Result WriteGeoTiff(const std::string& path, const SurferGrid& g)
{
    if (g.nCol < 2 || g.nRow < 2 || g.values.size() != std::size_t(g.nCol) * std::size_t(g.nRow))
        return Result::Fail(-3, "写入栅格文件出错！");
    const GdalCalls* api = Gdal();
    if (!api)
        return Result::Fail(-1, kNoGdal);
    const GdalCalls& G = *api;
    QuietScope quiet(G);
    GDALDriverH driver = G.GDALGetDriverByName("GTiff");
    if (!driver)
        return Result::Fail(-1, "写入栅格文件出错！");
    // GDAL writes into a file of its own memory, saved as every other file is.
    static std::atomic<unsigned> serial{0};
    const std::string temp = "/vsimem/voxmira-" + std::to_string(serial++) + ".tif";
    GDALDatasetH ds = G.GDALCreate(driver, temp.c_str(), g.nCol, g.nRow, 1, GDT_Float32, nullptr);
    if (!ds)
        return Result::Fail(-1, "创建文件失败!");
    const double dx = (g.xMax - g.xMin) / (g.nCol - 1), dy = (g.yMax - g.yMin) / (g.nRow - 1);
    double gt[6] = {g.xMin - dx / 2, dx, 0, g.yMax + dy / 2, 0, -dy};
    bool ok = G.GDALSetGeoTransform(ds, gt) == CE_None;
    GDALRasterBandH b = G.GDALGetRasterBand(ds, 1);
    constexpr double kNodata = -99999.0;
    ok = ok && G.GDALSetRasterNoDataValue(b, kNodata) == CE_None;
    std::vector<float> line(static_cast<std::size_t>(g.nCol));
    for (int r = 0; r < g.nRow && ok; ++r) {
        const int j = g.nRow - 1 - r; // the raster's first line is the north edge
        for (int i = 0; i < g.nCol; ++i) {
            const double v = g.values[std::size_t(i) + std::size_t(g.nCol) * std::size_t(j)];
            line[std::size_t(i)] = !(v <= 1.0e10) ? float(kNodata) : float(v);
        }
        ok = G.GDALRasterIO(b, GF_Write, 0, r, g.nCol, 1, line.data(), g.nCol, 1, GDT_Float32, 0, 0) == CE_None;
    }
    G.GDALClose(ds);
    vsi_l_offset size = 0;
    const GByte* bytes = ok ? G.VSIGetMemFileBuffer(temp.c_str(), &size, FALSE) : nullptr;
    bool saved = false;
    if (bytes) {
        AtomicFile out(path);
        saved = out.write(bytes, std::size_t(size)) && out.commit();
    }
    G.VSIUnlink(temp.c_str());
    if (!saved)
        return Result::Fail(-1, "写入栅格文件出错！");
    return Result::Ok();
}

} // namespace vox
