#include "core/objects/solid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/base/binio.h"
#include "core/base/filebytes.h"
#include "core/formats/gridfile.h"
#include "core/model/gridheader.h"
#include "core/objects/objectfiles.h"

namespace vox {

namespace {

// The largest number of nodes a solid may hold.
constexpr std::int64_t kMaxNodes = std::numeric_limits<std::int32_t>::max();

} // namespace

int ReadGrid3D(SceneObject& o, const std::string& path)
{
    std::string bytes;
    const int read = ReadFileBytes(path, bytes);
    if (read == -2) {
        o.messageText = kObjectNoMemory;
        return -4;
    }
    if (read != 0) {
        o.messageText = kObjectOpenFailed;
        return -1;
    }
    // The grid file's layout (one parser); the solid keeps its own rules on
    // top of it: "DSGD" only, counts of 1 allowed, any value range.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "DSGD", 4) != 0) {
        o.messageText = "文件格式不正确！该操作只支持3D GRID文件格式！";
        return -2;
    }
    constexpr const char* kBadData = "读文件异常错误！文件数据不正确！";
    GridFileHeader file;
    if (!ParseGridHeader(bytes.data(), bytes.size(), file)) {
        o.messageText = kBadData;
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
        o.messageText = kBadData;
        return -5;
    }
    BinReader r(reinterpret_cast<const std::uint8_t*>(bytes.data()) + kGridHeaderSize, bytes.size() - kGridHeaderSize);
    // Two counts below 2^31 multiply within 64 bits, three need not.
    const std::int64_t columns = std::int64_t(nx) * ny;
    const std::int64_t n = columns > kMaxNodes ? kMaxNodes + 1 : columns * nz;
    if (n > kMaxNodes || std::int64_t(r.remaining() / 4) < n) {
        o.messageText = kBadData;
        return -5;
    }
    std::vector<double> values;
    try {
        values.resize(std::size_t(n));
    } catch (const std::bad_alloc&) {
        o.messageText = kObjectNoMemory;
        return -4;
    }
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double& v : values) {
        v = double(r.f32());
        if (!std::isfinite(v))
            v = kObjectBlank * 10; // not drawn, as any value above 1e10 (-inf too)
        else if (!SceneObject::IsBlankValue(v))
            lo = std::min(lo, v), hi = std::max(hi, v);
    }
    // A value range that is not usable is the range of the values.
    if (!std::isfinite(vMin) || !std::isfinite(vMax) || vMin > vMax) {
        vMin = lo <= hi ? lo : 0.0;
        vMax = lo <= hi ? hi : 0.0;
    }
    o.countX = nx, o.countY = ny, o.countZ = nz;
    o.nCol = nx, o.nRow = nz;
    o.xMin = ext[0], o.xMax = ext[1], o.yMin = ext[2], o.yMax = ext[3], o.zMin = ext[4], o.zMax = ext[5];
    o.dx = nx > 1 ? (o.xMax - o.xMin) / (nx - 1) : 0.0;
    o.dy = ny > 1 ? (o.yMax - o.yMin) / (ny - 1) : 0.0;
    o.dz = nz > 1 ? (o.zMax - o.zMin) / (nz - 1) : 0.0;
    o.colorMin = vMin, o.colorMax = vMax;
    o.nodeValues = std::move(values);
    o.type = kObjectSolid;
    o.baseColor = Rgb{0, 0, 255};
    o.colorScale.SetDefault();
    o.colorScale.SpreadEvenly(o.colorMin, o.colorMax);
    return int(n);
}

} // namespace vox
