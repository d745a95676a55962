#pragma once
// One level of a chunked store seen through the volume store interface:
// z-slabs are read through the store's brick cache, nothing is held whole.
#include <memory>

#include "core/store/volumestore.h"
#include "core/store/zarrstore.h"

namespace vox {

class ZarrVolumeStore final : public VolumeStore {
public:
    // `store` (opened) outlives this view.
    ZarrVolumeStore(ZarrStore& store, int level);
    // A view that owns the (opened) store it reads.
    ZarrVolumeStore(std::unique_ptr<ZarrStore> store, int level);

    const GridHeader& header() const override { return header_; }
    const float* data() const override { return nullptr; }
    float* data() override { return nullptr; }
    Result ReadSlab(std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out) const override;
    // A store is written whole by WriteZarrStore; slabs are not written back.
    Result WriteSlab(std::int32_t zBegin, std::int32_t zEnd, const float* values) override;

    // The layers of one brick of the level: a slab of whole bricks decodes each brick once.
    std::int32_t SlabAlignment() const override { return store_.Level(level_).chunks[0]; }
    // Nodes [x0, x1) x [y0, y1) x [z0, z1) of the level, x fastest (ZarrStore::ReadRegion).
    Result ReadRegion(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, std::int64_t z0,
                      std::int64_t z1, float* out) const
    {
        return store_.ReadRegion(level_, x0, x1, y0, y1, z0, z1, out);
    }

private:
    std::unique_ptr<ZarrStore> owned_; // empty when the store is borrowed
    ZarrStore& store_;
    int level_;
    GridHeader header_;
};

// A store of any kind written as a chunked store: a store in memory from its
// array, a level of another chunked store through its bricks, any other slab
// by slab (a brick layer of whole planes at a time).
Result WriteZarrStore(const std::string& path, const VolumeStore& store, const ZarrWriteOptions& options);
// The registry's writer: any store as a chunked store, with the default bricks and budget.
Result CreateZarrVolume(const std::string& path, const VolumeStore& store, ProgressReporter* progress);

} // namespace vox
