#pragma once
// The triangulated surface (type 12, "三角网曲面"): a GOCAD TSurf's
// triangles in its own colour or coloured by a vertex property. Its
// vertices are nodeValues (x, y, height each), its triangles three vertex
// indices each, partStarts the first triangle of each part, the property
// (when one colours it) overlayValues, one per vertex. The scene file has
// no record for it.
#include <string>

#include "core/objects/sceneobject.h"

namespace vox {

// A GOCAD TSurf file into a new triangulated surface, in its own colour, or
// coloured by the vertex property named. A triangle count, or a negative
// code with messageText set and the object left as it was.
int ReadTriSurface(SceneObject& object, const std::string& path, const std::string& property = {});

} // namespace vox
