/*
 * Finds a volume file's node count without reading its values and hands it to CheckWholeVolume,
 * letting a file it cannot open pass so that its reader reports the error.
 */
#include "core/formats/volumefit.h"

#include <cstring>

#include "core/base/inputfile.h"
#include "core/formats/gridfile.h"
#include "core/store/budget.h"
#include "core/store/zarrstore.h"

namespace vox {

Result CheckWholeVolumeFile(const std::string& path)
{
    if (WholeVolumeNeed() <= 0)
        return Result::Ok();
    if (IsZarrStore(path)) {
        ZarrStore store;
        if (!store.Open(path, 0))
            return Result::Ok(); // its reader says what is wrong
        return CheckWholeVolume(store.LevelBytes(0) / sizeof(float));
    }
    InputFile file(path);
    if (!file.ok())
        return Result::Ok();
    std::uint8_t head[kGridHeaderSize];
    GridFileHeader grid;
    // The header's count is used only if the header plus four bytes per node equals the file size
    // exactly; otherwise the size-based estimate below applies.
    if (file.ReadAt(0, head, sizeof head) == sizeof head && ParseGridHeader(head, sizeof head, grid) &&
        (std::memcmp(grid.magic, "DSGD", 4) == 0 || std::memcmp(grid.magic, "DSBB", 4) == 0) && grid.header.nx > 0 &&
        grid.header.ny > 0 && grid.header.nz > 0 &&
        std::uint64_t(kGridHeaderSize) + 4 * std::uint64_t(grid.header.NodeCount()) == file.size())
        return CheckWholeVolume(grid.header.NodeCount());
    return CheckWholeVolume(file.size() / sizeof(float), true);
}

} // namespace vox
