#pragma once
// The document's scene objects as a whole: adding an object to the scene
// (placing it in the scene box, or letting it define the box), deleting one
// (the terrain too: terrain.h lays it on the volume), and the order in
// which they are drawn.
#include <string>
#include <vector>

#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/objects/sceneobject.h"
#include "core/objects/terrain.h"

namespace vox {

// The box an object spans in the picture's axes (X, Y up, Z) and its colour
// range: a surface or GRID slice maps its x, y and heights by its orientation
// (0: heights along X, y along Y, x along Z; 1: x, heights, y; 2: x, y, heights).
GridHeader ObjectSceneBox(const SceneObject& object);

// Places the object into the scene box: with sceneExisted, the scene box and
// value range are stored, placedInScene set and (for a kind scaled into the
// scene) the scale multiplied by the object's largest span over the box's
// largest span; otherwise the object's own extents become its scene box.
void PlaceObject(SceneObject& object, const GridHeader& scene, bool sceneExisted);

// Adds a freshly read object to the document's list. Without a scene shown
// the object defines the scene box (the volume's extents and value range
// become its box) and the placement counters restart at 0. The object is
// placed in the box; with translate its translation becomes the placement
// counters, which then grow by 1. The view then shows data.
// Returns the object's index.
int AddObject(CVoxDoc& doc, ViewState& view, SceneObject object, bool translate = true);

// Deletes entry index of the list, or the terrain when index equals the
// list's size (the volume's Y extent goes back down). False for any other index.
bool DeleteObject(CVoxDoc& doc, int index);

// The objects in drawing order: every opaque object in list order, then the
// transparent ones not marked to be drawn last, then the last one marked
// drawn-last, then the terrain.
std::vector<const SceneObject*> ObjectDrawOrder(const CVoxDoc& doc);

// The rows of the object dialog's list: the type names of the listed objects,
// then "3D表面地形" when there is a terrain.
std::vector<std::string> ObjectListRows(const CVoxDoc& doc);

} // namespace vox
