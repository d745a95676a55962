// The one road of every command's volume input: the open service.
#include "cli/commands.h"
#include "core/service/open.h"

namespace vox::cli {

bool LoadVolume(CVoxDoc& doc, const std::string& path, const std::string& array)
{
    return OpenVolumeShown(doc, path, array) == 0;
}

bool LoadVolume(CVoxDoc& doc, const Args& a)
{
    return LoadVolume(doc, a.positional[0], a.get("array").value_or(""));
}

} // namespace vox::cli
