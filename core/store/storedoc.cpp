#include "core/store/storedoc.h"

#include <algorithm>

#include "core/base/ui.h"
#include "core/formats/gridfile.h"
#include "core/model/voxdoc.h"
#include "core/store/zarrstore.h"

namespace vox {

int FinestLevelWithin(const ZarrStore& store, std::uint64_t budget, double bytesPerNode)
{
    for (int l = 0; l < store.LevelCount(); ++l)
        if (double(store.LevelBytes(l)) / sizeof(float) * bytesPerNode <= double(budget))
            return l;
    return store.LevelCount() - 1;
}

std::uint64_t DisplayBudget() { return std::min<std::uint64_t>(MemoryBudget(), 128ull << 20); }

int ReadStoreLevel(CVoxDoc& doc, const std::string& path, int level, double bytesPerNode, int* chosen,
                   std::uint64_t budget)
{
    ZarrStore store;
    Result r = store.Open(path, 0);
    if (r && level < 0)
        level = FinestLevelWithin(store, budget ? budget : MemoryBudget(), bytesPerNode);
    if (r && level >= store.LevelCount())
        r = Result::Fail(-3, "文件格式不对！");
    VolumeData v;
    if (r)
        r = store.ReadLevel(level, v, &Ui::progress(), true);
    if (r.cancelled())
        return GridCancelled;
    if (!r) {
        Ui::message(r.message);
        return r.code == -1 ? GridOpenError : r.code == -4 ? GridNoMemory : GridBadFormat;
    }
    if (chosen)
        *chosen = level;
    doc.ClearVolume();
    doc.grid.SetHeader(v.header);
    doc.grid.values = std::move(v.values);
    doc.ResetSliceState();
    doc.SpreadColorScale();
    return GridOk;
}

} // namespace vox
