#pragma once
// Isosurfaces: one closed surface per colour class, the boundary between the
// nodes of that class and all other nodes. A marching-cubes walk over the grid
// cells decides membership by the nodes' colour classes (not by a threshold),
// puts every vertex at the midpoint of its cube edge and takes the normals
// from the gradient of the node values.
#include <array>
#include <cstdint>

#include "core/base/progress.h"

namespace vox {

class CVoxDoc;

// Corners of the cell named by node (x, y, z): the node offsets of corner k.
// Corners 0-3 form the face at y, corners 4-7 the face at y + 1; bit k of a
// case number is set when corner k lies outside the surface's class.
inline constexpr std::array<std::array<int, 3>, 8> kCubeCorners = {{
    {0, 0, 0}, {0, 0, -1}, {1, 0, -1}, {1, 0, 0},
    {0, 1, 0}, {0, 1, -1}, {1, 1, -1}, {1, 1, 0},
}};

// The twelve cube edges as corner pairs.
inline constexpr std::array<std::array<int, 2>, 12> kCubeEdges = {{
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
    {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
}};

// The polygons of one case: each pair (a, b) is a vertex at the midpoint of
// the edge between corners a and b, the pair (-1, -1) ends a polygon of 3 or 4
// vertices. The corner named first is the enclosed one.
struct CubeCase {
    int count = 0; // pairs in use
    std::array<std::array<std::int8_t, 2>, 32> pairs{};
};

// The 256 cases, computed on first use and never changed afterwards.
//
// For case c the corners whose bit is set are "outside". Up to three outside
// corners are enclosed; with five or more, the inside corners; with exactly
// four, the side that does not hold corner 7. So entries c and 255 - c are the
// same. Each group of enclosed corners joined by cube edges gets one piece: the
// polygon through the edges leaving the group, in cyclic order around it,
// wound so that its right-hand normal points towards the group. A pentagon
// (three corners in an L) becomes a quadrilateral and the triangle at the
// edge of the L's middle corner; a planar hexagon (a corner and its three
// neighbours) becomes two quadrilaterals split between its two vertices on
// edges along Y; a skew hexagon (four corners in a zig-zag) becomes four
// triangles: a middle one through every second vertex, starting at the
// vertex of the lowest-numbered corner with a single leaving edge, and the
// three around it.
class CubeCaseTable {
public:
    static const CubeCaseTable& Get();
    const CubeCase& operator[](int c) const { return entries_[static_cast<std::size_t>(c)]; }

private:
    CubeCaseTable();
    std::array<CubeCase, 256> entries_;
};

// Tuning of the build; the result never depends on it.
struct IsoBuildOptions {
    int threads = 0; // 0: chosen from the machine and the grid size
    // "取消" is offered beside the indicator; when the user stops the build,
    // no meshes are left (no message) and kWorkCancelled is returned.
    bool cancellable = false;
};

// Builds one IsoMesh per class group, in the groups' order (groups with a
// negative class get none), replacing the previous meshes. The surface of a
// class covers every cell that has a corner in the group's bounding box;
// corners outside the grid, or of any other class, count as outside.
// Consumes the groups: afterwards GroupCount() is 0, and GroupClasses must run
// again before the next build. Progress: "正在构造等值面...", one step per
// group. Returns MeshCount(), or -1 after "内存不足！" when the meshes do not fit
// in memory; the meshes built so far are then released and the volume stays.
int BuildIsosurfaces(CVoxDoc& doc);
int BuildIsosurfaces(CVoxDoc& doc, const IsoBuildOptions& options);

} // namespace vox
