/*
 * Turns a grid read by the surface reader into a slice, retyping the object only once that read
 * succeeded.
 */
#include "core/objects/gridslice.h"

#include "core/objects/surface.h"

namespace vox {

int ReadGridSlice(SceneObject& object, const std::string& path, int band)
{
    const int n = ReadSurfaceGrid(object, path, band);
    if (n < 0)
        return n;
    object.type = kObjectGridSlice;
    object.orientation = 2;
    return n;
}

} // namespace vox
