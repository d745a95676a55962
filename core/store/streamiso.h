#pragma once
// The figures of `isosurface --stats` for a chunked store without building
// the meshes: per colour class, the polygons and polygon corners the case
// table gives every cell, and the vertices, which are the cube edges with
// exactly one end of the class (a node outside the grid being of none).
// Computed from z-slabs of node classes, the same numbers the built meshes have.
// The volume is any store (a chunked store, a grid file read in place).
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
// the range the scale is applied with. storePath: a chunked store or a grid
// file (OpenVolumeStore).
Result IsosurfaceFiguresStreaming(const VolumeStore& store, const ColorScale& scale, double valueMin,
                                  double valueMax, std::uint64_t memoryBudget, std::vector<IsoMeshFigures>& out);
Result IsosurfaceFiguresStreaming(const std::string& storePath, const ColorScale& scale, double valueMin,
                                  double valueMax, std::uint64_t memoryBudget, std::vector<IsoMeshFigures>& out);

} // namespace vox
