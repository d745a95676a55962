#pragma once
// The document's scene objects as a whole: adding an object to the scene
// (placing it in the scene box, or letting it define the box), deleting one,
// laying the terrain on the volume, and the order in which they are drawn.
#include <string>
#include <vector>

#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/objects/sceneobject.h"

namespace vox {

// The box an object spans in the picture's axes (X, Y up, Z) and its colour
// range: a surface or GRID slice maps its x, y and heights by its orientation
// (0: heights along X, y along Y, x along Z; 1: x, heights, y; 2: x, y, heights).
GridHeader ObjectSceneBox(const SceneObject& object);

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

// "叠加地形" after its file was chosen: reads the GRID, which must have one
// column per X node and one row per Z node of the volume, and lays it on the
// volume in place of the current terrain (which stays when the new one is
// refused). Shows its messages. Returns 0 or a negative code. Any 2D grid
// file (ReadSurfaceGrid: band, from 1, of a raster of several).
int LayTerrain(CVoxDoc& doc, const std::string& path, int band = 1);

// Attaches a terrain read from a GRID of nx x nz nodes to the loaded volume:
// raises the volume's Y extent by the terrain's height range, takes the
// volume's top values under it, its scene box, spacing and colour range.
// The caller has removed the previous terrain. -1 when memory ran out.
int AttachTerrain(CVoxDoc& doc, SceneObject& terrain);

// Attaches a terrain read from a scene file to the volume read with it. The
// stored extents already hold the terrain's raise, so the volume is not
// raised again; the terrain takes the volume's box, counts and spacing, and
// keeps its stored transform, colour scale and values under it (taken from
// the volume's top layer only when the record held none). -3 when the
// terrain does not have one node per X and Z node of the volume (the
// caller leaves it out), -1 when
// memory ran out.
int AttachStoredTerrain(CVoxDoc& doc, SceneObject& terrain);

// Removes the terrain, lowering the volume's Y extent by what it raised.
void RemoveTerrain(CVoxDoc& doc);

// The objects in drawing order: every opaque object in list order, then the
// transparent ones not marked to be drawn last, then the last one marked
// drawn-last, then the terrain.
std::vector<const SceneObject*> ObjectDrawOrder(const CVoxDoc& doc);

// The rows of the object dialog's list: the type names of the listed objects,
// then "3D表面地形" when there is a terrain.
std::vector<std::string> ObjectListRows(const CVoxDoc& doc);

} // namespace vox
