/*
 * Maps an object's type id to the function that draws it, through one table built on first use and
 * searched in order.
 */
#include "render/objectdrawers.h"

namespace vox {

const std::vector<ObjectDrawer>& ObjectDrawers()
{
    // The lambdas capture nothing, which lets them convert to the plain function pointer in
    // ObjectDrawer.
    static const std::vector<ObjectDrawer> drawers = {
        {kObjectGridSlice, true, [](const SceneObject& o, ObjectDrawCall& c) { DrawGridSlice(o, c.textured); }},
        {kObjectSurface, true, [](const SceneObject& o, ObjectDrawCall& c) { DrawSurface(o, c.textured); }},
        {kObjectSolid, false, DrawSolidObject},
        {kObjectTerrain, true, [](const SceneObject& o, ObjectDrawCall& c) { DrawTerrain(o, c.textured); }},
        {kObjectWellLog, false, [](const SceneObject& o, ObjectDrawCall&) { DrawWellLog(o); }},
        {kObjectTriSurface, false, [](const SceneObject& o, ObjectDrawCall&) { DrawTriSurface(o); }},
    };
    return drawers;
}

const ObjectDrawer* FindObjectDrawer(std::int32_t type)
{
    // The table is static, so the returned pointer stays valid after the call.
    for (const ObjectDrawer& d : ObjectDrawers())
        if (d.type == type)
            return &d;
    return nullptr;
}

} // namespace vox
