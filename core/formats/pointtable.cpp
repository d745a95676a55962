#include "core/formats/pointtable.h"

#include <cstdio>

#include "core/base/atomicfile.h"
#include "core/base/blank.h"

namespace vox {

namespace {

Result Failure(const std::string& path)
{
    return Result::Fail(-1, "无法建立文件,请确认您是否对该文件有写权限！\n" + path);
}

double spacing(double lo, double hi, int n) { return n > 1 ? (hi - lo) / (n - 1) : 0.0; }

} // namespace

Result WritePointTableData(const std::string& path, const VolumeGrid& grid, long long& written)
{
    written = 0;
    AtomicFile file(path);
    if (!file.ok())
        return Failure(path);
    const double dx = spacing(grid.xMin, grid.xMax, grid.nx);
    const double dy = spacing(grid.yMin, grid.yMax, grid.ny);
    const double dz = spacing(grid.zMin, grid.zMax, grid.nz);
    file.write("x,y,z,value\n");
    std::string buffer;
    buffer.reserve(1 << 17);
    char line[1400]; // four "%f" of any double
    std::size_t node = 0;
    for (int k = 0; k < grid.nz && file.ok(); ++k) {
        const double z = k * dz + grid.zMin;
        for (int j = 0; j < grid.ny; ++j) {
            const double y = j * dy + grid.yMin;
            for (int i = 0; i < grid.nx; ++i, ++node) {
                const float v = node < grid.values.size() ? grid.values[node] : kBlankValue;
                const double value = IsBlank(v) ? kNoValue : double(v);
                const int n = std::snprintf(line, sizeof line, "%f,%f,%f,%f\n", i * dx + grid.xMin, y, z, value);
                buffer.append(line, std::size_t(n));
            }
            if (buffer.size() > (1 << 16)) {
                file.write(buffer);
                buffer.clear();
            }
        }
    }
    file.write(buffer);
    if (!file.ok() || !file.commit())
        return Failure(path);
    written = static_cast<long long>(node);
    return Result::Ok();
}

} // namespace vox
