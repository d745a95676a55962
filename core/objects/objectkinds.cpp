/*
 * Keeps one table of object kinds and answers lookups by type id from it. The table is built on
 * first use and not changed afterwards, so pointers to its entries stay valid. The other queries
 * go through a linear search that may find nothing, and each then falls back on its own default
 * instead of failing.
 */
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
    using Path = const std::string&;
    // Fields left out keep ObjectKind's defaults, and designators must follow its declaration
    // order. The lambdas are needed because default arguments are not part of a function's type:
    // ReadGridSlice, with its band parameter, would not convert to the two-parameter read pointer.
    return {
        {.type = kObjectGridSlice,
         .name = "直切片",
         .read = [](SceneObject& o, Path p) { return ReadGridSlice(o, p); },
         .orientedBox = true},
        {.type = kObjectSurface,
         .name = "二维曲面",
         .read = [](SceneObject& o, Path p) { return ReadSurfaceGrid(o, p); },
         .orientedBox = true},
        {.type = kObjectSolid, .name = "3D实体", .read = ReadGrid3D, .arrays = RecordArrays::Solid},
        {.type = kObjectTerrain,
         .name = "3D表面地形",
         .listed = false, // beside the list: its row comes after the list's
         .read = [](SceneObject& o, Path p) { return ReadTerrainGrid(o, p); }},
        {.type = kObjectWellLog,
         .name = "测井数据",
         .read = [](SceneObject& o, Path p) { return ReadWellFile(o, p); },
         .scaledIntoScene = false, // it stands at its own coordinates
         .arrays = RecordArrays::Well},
        {.type = kObjectTriSurface,
         .name = "三角网曲面",
         .read = [](SceneObject& o, Path p) { return ReadTriSurface(o, p); },
         .orientedBox = true,
         .stored = false}, // the scene file has no record for its triangles
    };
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
    // The terrain has an entry but is unlisted, so it gets the fallback name here too.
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
