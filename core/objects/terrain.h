#pragma once
// The terrain (type 10, "3D表面地形"): a GRID of one node per volume column
// laid on the volume's top, which it raises by the GRID's height range,
// coloured by the volume's values under it. The document holds it beside
// the object list; it takes the volume's box, counts and spacing.
#include <string>

#include "core/model/voxdoc.h"
#include "core/objects/sceneobject.h"

namespace vox {

// Any 2D grid file (ReadSurfaceGrid: band, from 1, of a raster of several)
// as a terrain not yet laid on a volume. A count, or a negative code with
// messageText set and the object left as it was.
int ReadTerrainGrid(SceneObject& terrain, const std::string& path, int band = 1);

// "叠加地形" after its file was chosen: reads the GRID, which must have one
// column per X node and one row per Z node of the volume, and lays it on the
// volume in place of the current terrain (which stays when the new one is
// refused). Shows its messages. Returns 0 or a negative code.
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
// caller leaves it out), -1 when memory ran out.
int AttachStoredTerrain(CVoxDoc& doc, SceneObject& terrain);

// Removes the terrain, lowering the volume's Y extent by what it raised.
void RemoveTerrain(CVoxDoc& doc);

} // namespace vox
