#pragma once
// The point table of "数据输出": the loaded volume as a text table, one line
// "x,y,z,value" per grid node (x fastest), readable again as a point file.
#include <string>

#include "core/base/result.h"
#include "core/model/voxdoc.h"
#include "core/store/volumestore.h"

namespace vox {

// Writes the table through a temporary file renamed into place. Node
// coordinates are computed in double from the grid's extents; a node without
// a value is written with the value 10000000000.000000, the point files'
// "no value", so that reading the table back drops it. `written` becomes the
// number of nodes written. Fails with -1 when the file could not be created
// or written (an existing file is kept): the message
// "无法建立文件,请确认您是否对该文件有写权限！\n" and the path, under the
// caption kPointTableCaption. Shows nothing.
inline constexpr const char* kPointTableCaption = "保存数据出错！";
Result WritePointTableData(const std::string& path, const VolumeGrid& grid, long long& written);
// The same from any store, slab by slab (a store in memory as one slab); the
// lines are the same whatever the slabs. A store whose values cannot be read
// fails with its own message (the old file kept).
Result WritePointTableData(const std::string& path, const VolumeStore& store, long long& written);

} // namespace vox
