/*
 * Chooses the kind of store from the path, opens it, and hands it over as a VolumeStore for
 * slab-wise reading.
 */
#include "core/store/openstore.h"

#include "core/store/gridfilestore.h"
#include "core/store/zarrstore.h"
#include "core/store/zarrvolumestore.h"

namespace vox {

Result OpenVolumeStore(const std::string& path, std::unique_ptr<VolumeStore>& out)
{
    if (IsZarrStore(path)) {
        // Level 0, through the store's brick cache.
        auto store = std::make_unique<ZarrStore>();
        // `out` is assigned only after a successful open, so on failure the caller's pointer is
        // unchanged.
        if (Result r = store->Open(path, 0); !r)
            return r;
        out = std::make_unique<ZarrVolumeStore>(std::move(store), 0);
        return Result::Ok();
    }
    auto file = std::make_unique<GridFileStore>();
    if (Result r = file->Open(path); !r)
        return r;
    out = std::move(file);
    return Result::Ok();
}

} // namespace vox
