// The one road of every command's volume input: the open service, or a
// streaming pass for inputs larger than the memory budget.
#include <sys/stat.h>

#include "cli/commands.h"
#include "core/formats/gridfile.h"
#include "core/formats/registry.h"
#include "core/service/open.h"
#include "core/store/budget.h"
#include "core/store/zarrstore.h"

namespace vox::cli {

bool LoadVolume(CVoxDoc& doc, const std::string& path, const std::string& array)
{
    return OpenVolumeShown(doc, path, array) == 0;
}

bool LoadVolume(CVoxDoc& doc, const Args& a)
{
    return LoadVolume(doc, a.positional[0], a.get("array").value_or(""));
}

bool StreamsGridFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= kGridHeaderSize)
        return false;
    if (std::uint64_t(st.st_size) - kGridHeaderSize <= MemoryBudget())
        return false;
    const FormatEntry* f = IdentifyFile(path);
    return f && std::string(f->id) == "grid";
}

bool StreamsInput(const std::string& path) { return IsZarrStore(path) || StreamsGridFile(path); }

} // namespace vox::cli
