#pragma once
// The kinds of scene object, one entry each: its type id (as stored and
// listed), the name the object dialog lists, its reader, how it is placed
// and what the scene file's record keeps of it. Each kind's readers live in
// its own file pair (surface, gridslice, solid, welllog, terrain,
// trisurface); its drawer is render's (render/objectdrawers.h, by the same
// type id). A new kind is one file pair and one entry in ObjectKinds().
#include <cstdint>
#include <string>
#include <vector>

namespace vox {

class SceneObject;

// The value arrays an object's record holds in the scene file.
enum class RecordArrays {
    Grid,  // nCol * nRow node values, and as many overlay values when it has them
    Solid, // countX * countY * countZ node values; the overlay is not stored
    Well,  // countY depths and countY log values, both always (padded with 0)
};

struct ObjectKind {
    std::int32_t type = 0;
    const char* name = "";  // its row in the object dialog's list
    bool listed = true;     // held in the object list (the terrain lies beside it, its row after the list's)
    // A new object of this kind from a file, with the object commands'
    // defaults (the first band, the first curve, its own colour): a count,
    // or a negative code with messageText set.
    int (*read)(SceneObject& object, const std::string& path) = nullptr;
    bool orientedBox = false;    // its x, y and heights map onto the picture's axes by its orientation
    bool scaledIntoScene = true; // placed into a scene box, it is scaled by its span over the box's
    bool stored = true;          // the scene file holds a record of it
    RecordArrays arrays = RecordArrays::Grid;
};

// Every kind, in the order of their type ids.
const std::vector<ObjectKind>& ObjectKinds();
// The kind of a type id; nullptr for a type no kind has.
const ObjectKind* FindObjectKind(std::int32_t type);

// The name the object dialog lists for a type ("未知数据" for a type no
// listed kind has).
const char* ObjectTypeName(std::int32_t type);
// Whether the scene file holds an object of this type (one of no known kind is kept as read).
bool StoredInScene(std::int32_t type);
// The value arrays a record of this type holds (a type of no known kind: a grid's).
RecordArrays RecordArraysOf(std::int32_t type);

} // namespace vox
