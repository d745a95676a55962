#pragma once
// The 3D solid (type 2, "3D实体"): a second grid shown as coloured boxes, one
// per node, each as wide as the node spacing.
#include <string>

#include "core/objects/sceneobject.h"

namespace vox {

// The program's own 3D grid file ("DSGD") into a new solid, with its own
// acceptance rules on top of the grid file's layout: "DSGD" only, counts
// of 1 allowed, any value range. A node count, or a negative code with
// messageText set and the object left as it was.
int ReadGrid3D(SceneObject& object, const std::string& path);

} // namespace vox
