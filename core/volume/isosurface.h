#pragma once
// Isosurfaces: one closed surface per colour class, the boundary between the
// nodes of that class and all other nodes. A marching-cubes walk over the grid
// cells decides membership by the nodes' colour classes (not by a threshold),
// puts every vertex at the midpoint of its cube edge and takes the normals
// from the gradient of the node values.
#include <array>
#include <cstdint>
#include <vector>

#include "core/model/voxdoc.h"

#include "core/base/progress.h"

namespace vox {

class VolumeStore;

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
    // Where the build reports its stage ("正在构造等值面..."); none: it shows nothing.
    ProgressReporter* progress = nullptr;
};

// The message of a build that ran out of memory (the meshes are gone).
inline constexpr const char* kIsoOutOfMemory = "内存不足！";

// Where the vertices of the document's meshes are: each vertex is kept as
// its cube edge, and its position and normal are computed from the edge and
// the volume. Position: the edge's midpoint in world units, node coordinates
// being origin + index * spacing in single precision. Normal: the mean of the
// value gradients at the edge's two ends (not normalised), a node outside the
// grid having none.
class MeshGeometry {
public:
    // Over the document's own values.
    explicit MeshGeometry(const CVoxDoc& doc);
    // Over the values of a store of the document's grid that holds its
    // whole array in memory (the normals read neighbours anywhere in it);
    // with any other store every vertex is outside.
    MeshGeometry(const CVoxDoc& doc, const VolumeStore& values);

    // The position and normal of the vertex on edge e (either may be null);
    // false, with NaN written, for an edge outside the document's grid.
    bool Vertex(IsoMesh::Edge e, float position[3], float normal[3]) const;
    // Every vertex of the mesh, x, y, z each, into arrays of 3 * VertexCount()
    // floats (either may be null); false when an edge lies outside the grid.
    bool Compute(const IsoMesh& mesh, float* positions, float* normals) const;
    // The edge from node (i, j, k) (each -1 .. n) one step along axis (0 x, 1 y, 2 z).
    IsoMesh::Edge EdgeFrom(int i, int j, int k, int axis) const
    {
        return (std::uint64_t(i + 1) + w_ * (std::uint64_t(j + 1) + h_ * std::uint64_t(k + 1))) * 3 + std::uint64_t(axis);
    }

private:
    void Gradient(int i, int j, int k, float g[3]) const;

    int nx_ = 0, ny_ = 0, nz_ = 0;
    float dx_ = 0, dy_ = 0, dz_ = 0;
    const float* values_ = nullptr;
    std::uint64_t w_ = 0, h_ = 0, edges_ = 0;
    std::vector<float> at_[3]; // node coordinates per axis, node index + 1
};

// Which classes' surfaces are watertight. A cell face whose diagonal corners
// are of class c and whose other two are not is ambiguous for the surface of
// c: the case table joins the two c corners across it or cuts each off, by
// the case of the cell. Where the two cells sharing such a face choose
// differently, the surface of c has a slit there, through which an eye may
// see into the class's solid.
class SurfaceSeals {
public:
    explicit SurfaceSeals(const CVoxDoc& doc);
    // The surface of class c has no slit (false for a class without a mesh).
    bool Sealed(int c) const { return c >= 0 && std::size_t(c) < sealed_.size() && sealed_[std::size_t(c)]; }

private:
    std::vector<bool> sealed_;
};

// For every polygon of the mesh, in order: the one other class c >= 0 of
// the cells it touches (the four around each corner's cube edge), when those
// cells lie in the grid and hold only the mesh's class and c and both
// classes' surfaces are sealed; -1 for every other polygon. In such cells
// the surface of c has exactly the same polygons (a case and its complement
// share their entry) and the two classes' solids fill them, so every point
// of the polygon, its edges and corners included, lies inside the solid the
// two watertight surfaces bound together. With both drawn opaque, an eye
// outside every solid meets a drawn polygon nearer than it at every pixel.
std::vector<ClassIndex> PolygonPartners(const CVoxDoc& doc, const IsoMesh& mesh, const SurfaceSeals& seals);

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
// The same for the volume whose values `values` holds (the document's
// grid; its classes are those in the document). The document's own values
// are a MemoryStore over doc.grid.values.
int BuildIsosurfaces(CVoxDoc& doc, const VolumeStore& values, const IsoBuildOptions& options);

// What BuildIsosurfaces would give every class's mesh, counted without
// building it: vertices (VertexCount), polygon corners and polygons, by class.
struct SurfaceFigures {
    std::vector<std::size_t> vertices, corners, polygons;
};

// Adds to `figures` (grown to classCount entries) what the cells named by
// node planes zBegin .. zEnd - 1 give the surface of each class 0 ..
// classCount - 1 (cell plane z has its corners on node planes z - 1 and z,
// so the cell planes are 0 .. nz). `planes` holds the classes of the node
// planes firstPlane, firstPlane + 1, ... of a grid of nx * ny * nz nodes,
// at least those the cells' corners lie on. Summed over cell planes 0 .. nz
// in any pieces, the figures are those of the meshes built from the whole
// grid's classes, one mesh per class that occurs. Runs on up to `threads`
// threads (0: as many as allowed); throws std::bad_alloc when memory runs out.
void CountSurfaceCells(const NodeClasses& planes, int firstPlane, int nx, int ny, int nz, int classCount, int zBegin,
                       int zEnd, int threads, SurfaceFigures& figures);

} // namespace vox
