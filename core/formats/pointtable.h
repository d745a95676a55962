#pragma once
// The point table of "数据输出": the loaded volume as a text table, one line
// "x,y,z,value" per grid node (x fastest), readable again as a point file.
#include <string>

#include "core/model/voxdoc.h"

namespace vox {

// Writes the table through a temporary file renamed into place. Node
// coordinates are computed in double from the grid's extents; a node without
// a value is written with the value 10000000000.000000, the point files'
// "no value", so that reading the table back drops it. Returns the number of
// nodes written, or -1 when the file could not be created or written (the
// message was shown and an existing file is kept).
long long WritePointTable(const std::string& path, const VolumeGrid& grid);

} // namespace vox
