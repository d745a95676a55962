#pragma once
// The figures of `isosurface --stats` for a volume store without building
// the meshes: per colour class, the polygons, polygon corners and vertices
// the built meshes would have. The volume is any store (a chunked store, a
// grid file read in place); it is read in z-slabs of node classes within a
// memory budget, and each slab's cells are counted by the isosurface
// build's own walk (CountSurfaceCells), so the figures are those of the meshes.
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace vox {

class ColorScale;
class VolumeStore;

struct IsoMeshFigures {
    int classIndex = 0;
    long long corners = 0, polygons = 0, vertices = 0;
};

// One entry per class that occurs (class >= 0), ascending. valueMin/valueMax:
// the range the scale is applied with; memoryBudget 0: MemoryBudget(). A
// store that fails to read a slab (or reports a failure in Status()) gives
// its message.
Result IsosurfaceFiguresStreaming(const VolumeStore& store, const ColorScale& scale, double valueMin,
                                  double valueMax, std::uint64_t memoryBudget, std::vector<IsoMeshFigures>& out);
// The same for the store at storePath: a chunked store or a grid file (OpenVolumeStore).
Result IsosurfaceFiguresStreaming(const std::string& storePath, const ColorScale& scale, double valueMin,
                                  double valueMax, std::uint64_t memoryBudget, std::vector<IsoMeshFigures>& out);

} // namespace vox
