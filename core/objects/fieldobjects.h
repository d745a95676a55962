#pragma once
// Scene objects from the files geoscientists exchange: 2D grids of any
// raster format GDAL reads (Surfer 6/7 binary GRIDs by our own reader),
// LAS well logs, GOCAD well paths and deviation surveys, and GOCAD TSurf
// triangulated surfaces. Each reader fills a new object as the object
// commands add it and returns a count (0 or more), or a negative code with
// messageText set and the object otherwise left as it was.
#include <string>

#include "core/objects/sceneobject.h"

namespace vox {

// A surface from a 2D grid file (type 1): a Surfer 6 or 7 binary GRID by
// ReadSurferGrid, any other raster through GDAL (band 1-based).
int ReadSurfaceGrid(SceneObject& object, const std::string& path, int band = 1);

// A GRID of the surface's size as its overlay (LoadOverlayGrid for Surfer
// binary GRIDs, GDAL for the rest). Nothing changes on failure.
int LoadOverlayRaster(SceneObject& object, const std::string& path, int band = 1);

// Any well file into a well log (type 11): a LAS file (the curve named, or
// the first after the depth), a GOCAD well or a deviation survey (a column
// following the path: its first curve's values, else its heights; a survey
// is told by its header line naming MD, INC and AZI, or by the name ".dev"),
// or the text log of ReadWellLog. pathFile, when given, is a GOCAD well or a
// deviation survey whose path a LAS log follows (by measured depth).
int ReadWellFile(SceneObject& object, const std::string& path, const std::string& curve = {},
                 const std::string& pathFile = {});

// The well log follows the path of a GOCAD well or deviation survey by the
// measured depth of its samples (a LAS log; a text log has none): its
// samples take their places along the path and the head moves to the
// path's. Nothing changes on failure.
int AttachWellPath(SceneObject& well, const std::string& pathFile);

// A GOCAD TSurf file into a triangulated surface (type 12), in its own
// colour, or coloured by the vertex property named.
int ReadTriSurface(SceneObject& object, const std::string& path, const std::string& property = {});

// Any surface file: a TSurf into a triangulated surface, anything else as
// ReadSurfaceGrid.
int ReadAnySurface(SceneObject& object, const std::string& path, int band = 1);

// The object menus' file dialog filters, from the format registry.
std::string SurfaceGridFilter(); // "添加Surfer GRID切片", "叠加地形", the overlay
std::string SurfaceFilter();     // "添加Surfer GRID曲面": grids and triangulated surfaces
std::string WellFilter();        // "载入测井数据"
std::string WellPathFilter();    // a path for a LAS log: GOCAD wells and deviation surveys

} // namespace vox
