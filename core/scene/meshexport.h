#pragma once
// Meshes written for the tools people use next: binary PLY (per-vertex
// colour), Wavefront OBJ (one material per part, in a .mtl file beside it),
// binary STL (triangles only) and GOCAD TSurf (ASCII, one TSurf per part).
// Vertices are shared (each written once per part), faces are the polygons
// as built (triangles and quadrilaterals; STL and TSurf split each
// quadrilateral into two triangles), coordinates are world units in the
// volume's axes (x east, y up, z north; TSurf turns them into its own X
// east, Y north, Z up).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace vox {

class CVoxDoc;
struct ViewState;
class SceneObject;

// One part of what is written: a colour class's isosurface or a surface object.
struct ExportMesh {
    std::string name;                        // "class_3", "surface_1": no spaces
    std::array<std::uint8_t, 3> color{};     // the part's colour
    std::vector<double> xyz;                 // 3 per vertex: x east, y up, z north
    std::vector<std::uint8_t> vertexRgb;     // 3 per vertex, or empty: the part's colour
    std::vector<std::uint32_t> indices;      // polygon after polygon, 0-based in this part
    std::vector<std::uint8_t> sides;         // corners of each polygon: 3 or 4
    bool singlePrecision = false;            // the coordinates came from floats: printed as such

    // An isosurface keeps its positions in single precision and borrows its
    // polygons from the document's mesh (which outlives the export) instead
    // of xyz, indices and sides.
    std::vector<float> xyzFloat;
    std::span<const std::uint32_t> indexView;
    std::span<const std::uint8_t> sideView;

    std::size_t VertexCount() const { return (xyzFloat.empty() ? xyz.size() : xyzFloat.size()) / 3; }
    double Coord(std::size_t i) const { return xyzFloat.empty() ? xyz[i] : double(xyzFloat[i]); }
    std::span<const std::uint32_t> Indices() const { return indexView.empty() ? std::span<const std::uint32_t>(indices) : indexView; }
    std::span<const std::uint8_t> Sides() const { return sideView.empty() ? std::span<const std::uint8_t>(sides) : sideView; }
};

enum class MeshFileType { None, Ply, Obj, Stl, TSurf };

// The type a name's extension asks for (".ply", ".obj", ".stl", ".ts").
MeshFileType MeshFileTypeOf(const std::string& path);

// The isosurfaces as the VRML world holds them: every mesh whose layer is
// not hidden, or only the mesh of class onlyClass (>= 0), in the grid's own
// world coordinates. A vertex that is not a finite number refuses the lot.
Result IsosurfaceMeshes(const CVoxDoc& doc, const ViewState& view, int onlyClass, std::vector<ExportMesh>& out);

// A surface or triangulated surface object in its own world coordinates
// (x, y and height as read, turned into the volume's axes by its
// orientation), each vertex coloured by its scale. Other kinds give an
// empty mesh.
ExportMesh ObjectMesh(const SceneObject& object, const std::string& name);

// Writes the parts in the type the path's extension names; an OBJ also
// writes its materials as the same name with ".mtl". Nothing is left
// behind on failure. "创建文件失败!" when a file cannot be written,
// "没有可输出的网格！" when there is no polygon, "不支持的文件类型！" for
// another extension.
Result WriteMeshFile(const std::string& path, const std::vector<ExportMesh>& meshes);

} // namespace vox
