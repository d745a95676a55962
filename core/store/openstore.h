#pragma once
// The volume store a streaming pass walks, by what the path names: level 0
// of a chunked store (a folder, read brick by brick) or a grid file read in
// place (GridFileStore).
#include <memory>
#include <string>

#include "core/store/volumestore.h"

namespace vox {

// The store's message when it cannot be opened (that of the chunked store or
// of the grid reader).
Result OpenVolumeStore(const std::string& path, std::unique_ptr<VolumeStore>& out);

} // namespace vox
