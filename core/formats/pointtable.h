#pragma once
// The point table of "数据输出": the loaded volume as a text table, one line
// "x,y,z,value" per grid node (x fastest), readable again as a point file.
#include <string>

#include "core/model/voxdoc.h"
#include "core/store/volumestore.h"

namespace vox {

// Writes the table through a temporary file renamed into place. Node
// coordinates are computed in double from the grid's extents; a node without
// a value is written with the value 10000000000.000000, the point files'
// "no value", so that reading the table back drops it. Returns the number of
// nodes written, or -1 when the file could not be created or written (the
// message was shown and an existing file is kept).
long long WritePointTable(const std::string& path, const VolumeGrid& grid);
// The same from any store, slab by slab (a store in memory as one slab); the
// lines are the same whatever the slabs. A store whose values cannot be read
// shows its message and returns -1 as well.
long long WritePointTable(const std::string& path, const VolumeStore& store);

} // namespace vox
