#pragma once
// The surface (type 1, "二维曲面"): a relief from a 2D grid, its heights
// mapped onto the picture's axes by its orientation, coloured by its
// heights or by a profile overlay of the same size. Its readers: Surfer 6
// and 7 binary GRIDs by our own reader, every other raster through GDAL.
// Each returns a count (0 or more), or a negative code with messageText set
// and the object otherwise left as it was.
#include <string>

#include "core/objects/sceneobject.h"

namespace vox {

struct SurferGrid;

// Surfer 6 ("DSBB") or 7 ("DSRB") binary GRID into a new surface.
int ReadSurferGrid(SceneObject& object, const std::string& path);
// A surface from any 2D grid file: a Surfer binary GRID by ReadSurferGrid,
// any other raster through GDAL (band 1-based).
int ReadSurfaceGrid(SceneObject& object, const std::string& path, int band = 1);

// A Surfer binary GRID of the same size as this surface becomes its overlay,
// and the colour scale is spread over the overlay's range.
int LoadOverlayGrid(SceneObject& object, const std::string& path);
// A GRID of the surface's size as its overlay (LoadOverlayGrid for Surfer
// binary GRIDs, GDAL for the rest).
int LoadOverlayRaster(SceneObject& object, const std::string& path, int band = 1);

// A read 2D grid (its values moved out) as the object's new surface, with
// the default colour scale spread over the grid's value range.
void TakeSurfaceGrid(SceneObject& object, SurferGrid& grid);
// A read 2D grid of the surface's size (its values moved out) as the
// overlay, the colour scale spread over the overlay's range.
void TakeOverlayGrid(SceneObject& object, SurferGrid& grid);
// The message for an overlay grid of another node count than the surface.
std::string GridMismatchText(const SceneObject& object, int cols, int rows);

} // namespace vox
