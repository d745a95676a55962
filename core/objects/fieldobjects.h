#pragma once
// The readers the object commands use, over every kind: each kind's own
// (surface.h, gridslice.h, solid.h, welllog.h, terrain.h, trisurface.h),
// the surface command's, which takes grids and triangulated surfaces
// alike, and the object menus' file dialog filters from the format
// registry. Each reader fills a new object as the object commands add it
// and returns a count (0 or more), or a negative code with messageText set
// and the object otherwise left as it was.
#include <string>

#include "core/objects/gridslice.h"
#include "core/objects/sceneobject.h"
#include "core/objects/solid.h"
#include "core/objects/surface.h"
#include "core/objects/trisurface.h"
#include "core/objects/welllog.h"

namespace vox {

// Any surface file: a TSurf into a triangulated surface, anything else as
// ReadSurfaceGrid.
int ReadAnySurface(SceneObject& object, const std::string& path, int band = 1);

// The object menus' file dialog filters, from the format registry.
std::string SurfaceGridFilter(); // "添加Surfer GRID切片", "叠加地形", the overlay
std::string SurfaceFilter();     // "添加Surfer GRID曲面": grids and triangulated surfaces
std::string WellFilter();        // "载入测井数据"
std::string WellPathFilter();    // a path for a LAS log: GOCAD wells and deviation surveys

} // namespace vox
