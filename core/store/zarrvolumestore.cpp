#include "core/store/zarrvolumestore.h"

#include <new>

namespace vox {

ZarrVolumeStore::ZarrVolumeStore(ZarrStore& store, int level)
    : store_(store), level_(level), header_(store.Header(level))
{
}

Result ZarrVolumeStore::ReadSlab(std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out) const
{
    if (!FrameSlab(header_.nz, zBegin, zEnd, margin, out))
        return Result::Fail(-1, "数据范围不对！");
    const std::int32_t last = out.first + out.layers;
    try {
        out.owned.resize(std::size_t(header_.nx) * std::size_t(header_.ny) * std::size_t(out.layers));
    } catch (const std::bad_alloc&) {
        return Result::Fail(-4, "分配内存失败！");
    }
    if (Result r = store_.ReadRegion(level_, 0, header_.nx, 0, header_.ny, out.first, last, out.owned.data()); !r)
        return r;
    out.data = out.owned.data();
    return Result::Ok();
}

Result ZarrVolumeStore::WriteSlab(std::int32_t, std::int32_t, const float*)
{
    return Result::Fail(-5, "多尺度数据只能整体写出！");
}

} // namespace vox
