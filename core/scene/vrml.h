#pragma once
// The volume as a VRML 2.0 world: two viewpoints and a sky-and-ground
// background, then every visible isosurface as an indexed face set, or every
// opaque voxel as a semi-transparent box, inside one scaled transform.
#include <string>

#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

namespace vox {

enum VrmlResult { VrmlWritten = 1, VrmlNothing = 0, VrmlFailed = -1 };

// Writes nothing (VrmlNothing) while raw points are shown, in isosurface mode
// without meshes, or in another display mode. A file that cannot be created
// shows "创建文件失败!" (VrmlFailed). The file is written beside the target
// and renamed into place.
int WriteVrml(const std::string& path, const CVoxDoc& doc, const ViewState& view);

} // namespace vox
