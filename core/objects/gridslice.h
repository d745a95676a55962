#pragma once
// The GRID slice (type 0, "直切片"): a flat section coloured by a 2D grid's
// values, lying in the plane its orientation names (0 across X, 1 across Y,
// 2 across Z).
#include <string>

#include "core/objects/sceneobject.h"

namespace vox {

// "添加Surfer GRID切片": any 2D grid file (ReadSurfaceGrid; band from 1) as a
// new vertical slice (orientation 2). A count, or a negative code with
// messageText set and the object left as it was.
int ReadGridSlice(SceneObject& object, const std::string& path, int band = 1);

} // namespace vox
