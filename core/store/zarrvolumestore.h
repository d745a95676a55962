#pragma once
// One level of a chunked store seen through the volume store interface:
// z-slabs are read through the store's brick cache, nothing is held whole.
#include "core/store/volumestore.h"
#include "core/store/zarrstore.h"

namespace vox {

class ZarrVolumeStore final : public VolumeStore {
public:
    // `store` (opened) outlives this view.
    ZarrVolumeStore(ZarrStore& store, int level);

    const GridHeader& header() const override { return header_; }
    const float* data() const override { return nullptr; }
    float* data() override { return nullptr; }
    Result ReadSlab(std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out) const override;
    // A store is written whole by WriteZarrStore; slabs are not written back.
    Result WriteSlab(std::int32_t zBegin, std::int32_t zEnd, const float* values) override;

private:
    ZarrStore& store_;
    int level_;
    GridHeader header_;
};

} // namespace vox
