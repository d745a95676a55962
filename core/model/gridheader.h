#pragma once
// The header of a 3D grid: node counts, the world extents of the first and
// last node on each axis and the value range used for colouring. One value
// shared by the grid file, the document, the gridding and the batch tool.
#include <cstddef>
#include <cstdint>

namespace vox {

struct GridHeader {
    std::int32_t nx = 0, ny = 0, nz = 0;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;
    double valueMin = 0, valueMax = 0;

    std::size_t NodeCount() const { return std::size_t(nx) * std::size_t(ny) * std::size_t(nz); }
    bool operator==(const GridHeader&) const = default;
};

} // namespace vox
