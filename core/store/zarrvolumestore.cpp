/*
 * Reads one level of a chunked store as z-slabs and writes a volume store of any kind out as a
 * chunked store. A slab read frames the range, allocates the slab's own array and lets the chunked
 * store fill it. The writer picks its source in order: the whole array if there is one, then the
 * bricks of a chunked level, then slabs read through the general interface and kept between calls.
 */
#include "core/store/zarrvolumestore.h"

#include <cstring>
#include <new>

namespace vox {

ZarrVolumeStore::ZarrVolumeStore(ZarrStore& store, int level)
    : store_(store), level_(level), header_(store.Header(level))
{
}

// The pointer must not be null: owned_ is declared before store_, so it takes the store first and
// the reference is then bound to the object it holds.
ZarrVolumeStore::ZarrVolumeStore(std::unique_ptr<ZarrStore> store, int level)
    : owned_(std::move(store)), store_(*owned_), level_(level), header_(store_.Header(level))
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
    // Set only once the read has succeeded; the slab points into its own array, so it stays usable
    // after this call.
    out.data = out.owned.data();
    return Result::Ok();
}

Result ZarrVolumeStore::WriteSlab(std::int32_t, std::int32_t, const float*)
{
    return Result::Fail(-5, "多尺度数据只能整体写出！");
}

Result WriteZarrStore(const std::string& path, const VolumeStore& store, const ZarrWriteOptions& options)
{
    const GridHeader& h = store.header();
    if (store.data())
        return WriteZarrStore(path, h, store.data(), options);
    if (const auto* zarr = dynamic_cast<const ZarrVolumeStore*>(&store))
        return WriteZarrStore(
            path, h,
            [&](int z0, int z1, int y0, int y1, float* out) { return zarr->ReadRegion(0, h.nx, y0, y1, z0, z1, out); },
            options);
    // Whole layers only: each brick layer is read once and its row bands served from it.
    ZSlab slab;
    return WriteZarrStore(
        path, h,
        [&](int z0, int z1, int y0, int y1, float* out) {
            // A call for the same z range reuses the planes already read; another range drops them
            // before the next read.
            if (!slab.data || slab.zBegin != z0 || slab.zEnd != z1) {
                slab = ZSlab();
                if (Result r = store.ReadSlab(z0, z1, 0, slab); !r)
                    return r;
            }
            const std::size_t row = std::size_t(h.nx);
            for (int z = z0; z < z1; ++z)
                std::memcpy(out + std::size_t(z - z0) * (y1 - y0) * row,
                            slab.data + (std::size_t(z - slab.first) * h.ny + y0) * row,
                            std::size_t(y1 - y0) * row * sizeof(float));
            return store.Status(); // the copy is what the bricks get: it holds the store's values
        },
        options);
}

Result CreateZarrVolume(const std::string& path, const VolumeStore& store, ProgressReporter* progress)
{
    ZarrWriteOptions o;
    o.progress = progress;
    return WriteZarrStore(path, store, o);
}

} // namespace vox
