#pragma once
// Whether a volume file can be read whole within the memory budget for the
// work at hand (core/store/budget.h: SetWholeVolumeNeed), told before it is read.
#include <string>

#include "core/base/result.h"

namespace vox {

// CheckWholeVolume for a volume file: the node count from a grid file's
// header or a store's finest level; for other formats estimated from the
// file's size (four bytes a node, which a compressed or narrow-typed file
// exceeds once read).
Result CheckWholeVolumeFile(const std::string& path);

} // namespace vox
