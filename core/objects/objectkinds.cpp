#include "core/objects/objectkinds.h"

#include "core/objects/gridslice.h"
#include "core/objects/solid.h"
#include "core/objects/surface.h"
#include "core/objects/terrain.h"
#include "core/objects/trisurface.h"
#include "core/objects/welllog.h"

namespace vox {

namespace {

std::vector<ObjectKind> MakeKinds()
{
    std::vector<ObjectKind> k;
    auto add = [&k](std::int32_t type, const char* name, int (*read)(SceneObject&, const std::string&)) -> ObjectKind& {
        ObjectKind e;
        e.type = type;
        e.name = name;
        e.read = read;
        return k.emplace_back(e);
    };
    add(kObjectGridSlice, "直切片", [](SceneObject& o, const std::string& p) { return ReadGridSlice(o, p); })
        .orientedBox = true;
    add(kObjectSurface, "二维曲面", [](SceneObject& o, const std::string& p) { return ReadSurfaceGrid(o, p); })
        .orientedBox = true;
    add(kObjectSolid, "3D实体", ReadGrid3D).arrays = RecordArrays::Solid;
    {
        ObjectKind& terrain =
            add(kObjectTerrain, "3D表面地形", [](SceneObject& o, const std::string& p) { return ReadTerrainGrid(o, p); });
        terrain.listed = false;
    }
    {
        ObjectKind& well =
            add(kObjectWellLog, "测井数据", [](SceneObject& o, const std::string& p) { return ReadWellFile(o, p); });
        well.scaledIntoScene = false; // it stands at its own coordinates
        well.arrays = RecordArrays::Well;
    }
    {
        ObjectKind& tri =
            add(kObjectTriSurface, "三角网曲面", [](SceneObject& o, const std::string& p) { return ReadTriSurface(o, p); });
        tri.orientedBox = true;
        tri.stored = false; // the scene file has no record for its triangles
    }
    return k;
}

} // namespace

const std::vector<ObjectKind>& ObjectKinds()
{
    static const std::vector<ObjectKind> kinds = MakeKinds();
    return kinds;
}

const ObjectKind* FindObjectKind(std::int32_t type)
{
    for (const ObjectKind& k : ObjectKinds())
        if (k.type == type)
            return &k;
    return nullptr;
}

const char* ObjectTypeName(std::int32_t type)
{
    const ObjectKind* k = FindObjectKind(type);
    return k && k->listed ? k->name : "未知数据";
}

bool StoredInScene(std::int32_t type)
{
    const ObjectKind* k = FindObjectKind(type);
    return !k || k->stored;
}

RecordArrays RecordArraysOf(std::int32_t type)
{
    const ObjectKind* k = FindObjectKind(type);
    return k ? k->arrays : RecordArrays::Grid;
}

} // namespace vox
