#include "core/store/openstore.h"

#include "core/store/gridfilestore.h"
#include "core/store/zarrstore.h"
#include "core/store/zarrvolumestore.h"

namespace vox {

namespace {

// Level 0 of a chunked store with the store it reads from.
class OpenedZarrStore final : public VolumeStore {
public:
    Result Open(const std::string& path)
    {
        if (Result r = store_.Open(path, 0); !r)
            return r;
        view_ = std::make_unique<ZarrVolumeStore>(store_, 0);
        return Result::Ok();
    }
    const GridHeader& header() const override { return view_->header(); }
    const float* data() const override { return nullptr; }
    float* data() override { return nullptr; }
    Result ReadSlab(std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out) const override
    {
        return view_->ReadSlab(zBegin, zEnd, margin, out);
    }
    Result WriteSlab(std::int32_t zBegin, std::int32_t zEnd, const float* values) override
    {
        return view_->WriteSlab(zBegin, zEnd, values);
    }

private:
    ZarrStore store_;
    std::unique_ptr<ZarrVolumeStore> view_;
};

} // namespace

Result OpenVolumeStore(const std::string& path, std::unique_ptr<VolumeStore>& out)
{
    if (IsZarrStore(path)) {
        auto store = std::make_unique<OpenedZarrStore>();
        if (Result r = store->Open(path); !r)
            return r;
        out = std::move(store);
        return Result::Ok();
    }
    auto file = std::make_unique<GridFileStore>();
    if (Result r = file->Open(path); !r)
        return r;
    out = std::move(file);
    return Result::Ok();
}

} // namespace vox
