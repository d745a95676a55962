#pragma once
// The volume as a VRML 2.0 world: two viewpoints and a sky-and-ground
// background, then every visible isosurface as an indexed face set, or every
// opaque voxel as a semi-transparent box, inside one scaled transform.
#include <string>

#include "core/base/result.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

namespace vox {

enum VrmlResult { VrmlWritten = 1, VrmlNothing = 0, VrmlFailed = -1 };

// Writes nothing (success, `written` false) while raw points are shown, in
// isosurface mode without meshes, or in another display mode. A file that
// cannot be created, or a world that would hold a number that is no number,
// fails with VrmlFailed and "创建文件失败!". The file is written beside the
// target and renamed into place. Shows nothing (WriteVrml in
// core/service/shown.h shows it).
Result WriteVrmlData(const std::string& path, const CVoxDoc& doc, const ViewState& view, bool& written);

} // namespace vox
