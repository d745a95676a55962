#pragma once
// The volume in the picture: one shaded cube per visible node, the coloured
// shell of the grid box when every node is drawable and opaque, the scattered
// points as small cubes, or the isosurface meshes; plus the cutting preview.
//
// The geometry is kept in arrays (buffer objects where the context offers
// them) and replayed while the classes, layer states and settings it came
// from stay the same; the isosurfaces' arrays survive layer and colour
// changes. Nothing is issued that the depth test would hide at every point
// anyway: in the node-by-node path a face inside a block of opaque drawn
// nodes, among the isosurfaces a polygon between two drawn classes alone.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "render/frame.h"

namespace vox {

class ProgressReporter;

// Six quads with normals, shaded per face (z2 full, z1 /1.1, y2 /1.2, y1 /1.3,
// x1 /1.4, x2 /1.3), alpha a.
void DrawCube(float x1, float x2, float y1, float y2, float z1, float z2, float r, float g, float b, float a);
// Appends the faces of the cube DrawCube issues whose bits are set in faces
// (bit f for its f-th face: +z, -z, +y, -y, -x, +x), each as four corners of
// a quadrilateral with the normal and colour DrawCube gives them: 3 floats a
// position, 3 a normal, 4 a colour.
void AppendCubeFaces(std::vector<float>& positions, std::vector<float>& normals, std::vector<float>& colors,
                     float x1, float x2, float y1, float y2, float z1, float z2, float r, float g, float b, float a,
                     unsigned faces);
// The colour DrawCube leaves current: that of its last face.
void CubeLastColor(float r, float g, float b, float a, float out[4]);
// True when every corner of the box (min x, y, z, max x, y, z) lies beyond
// the near plane of the current matrices, so that the eye is outside it and
// no clipping at the near plane opens it.
bool BoxBeyondNearPlane(const std::array<float, 6>& box);

class VolumeRenderer {
public:
    VolumeRenderer();
    ~VolumeRenderer();
    VolumeRenderer(const VolumeRenderer&) = delete;
    VolumeRenderer& operator=(const VolumeRenderer&) = delete;

    // Draws the volume for the current frame. In voxel mode the coloured shell
    // of the box stands for the whole volume while every layer is shown and
    // nothing is transparent; once a layer was hidden or the transparent
    // switch was on, this renderer draws node by node until the classes are
    // computed again (a processing step, undo, a colour change, a reload).
    void Draw(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid);
    bool wholeVolumeDrawable() const { return wholeVolumeDrawable_; }
    // Builds the geometry the next frame of this document and view will keep
    // (the isosurfaces' arrays, or the visible voxel faces), when what is
    // kept is not theirs, with its progress ("正在绘图..."); draws nothing.
    // The context must be current (progress may show only between steps).
    void Prepare(const CVoxDoc& doc, const ViewState& view, ProgressReporter& progress);

    // Issue every face of every visible node in immediate mode, each frame,
    // as the plain definition reads (kept as the reference for tests and benchmarks).
    void SetImmediate(bool on) { immediate_ = on; }
    // Forget the kept geometry.
    void Invalidate();
    // Triangles of isosurfaces sent in the last frame drawn from kept
    // arrays, and how many the drawn meshes hold in all.
    std::size_t meshTrianglesSent() const { return meshTrianglesSent_; }
    std::size_t meshTrianglesHeld() const { return meshTrianglesHeld_; }

private:
    class Sink;
    struct Key {
        std::uint64_t dataVersion = 0;
        int mode = -1;
        bool shell = false, transparent = false, rawPoints = false;
        float transparency = 0;
        int layerCount = 0;
        std::vector<int> layerStates;
        int colorCount = 0;
        std::vector<std::uint8_t> colors;
        std::vector<float> values;
        std::array<double, 2> valueRange{};
        std::array<int, 3> distinct{};
        std::array<double, 6> extents{};
        std::array<int, 3> counts{};
        bool operator==(const Key&) const = default;
    };
    Key MakeKey(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid, bool shell) const;

    void DrawNodes(Sink& out, const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid, bool cull);
    void DrawShell(Sink& out, const CVoxDoc& doc, const FrameGrid& grid);
    void DrawPoints(Sink& out, const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid);
    void DrawMeshes(Sink& out, const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid);
    void DrawKeptMeshes(const CVoxDoc& doc, const ViewState& view);
    // The voxel path of this frame: the coloured shell or node by node.
    bool ChooseShell(const CVoxDoc& doc, const ViewState& view);
    void Issue(Sink& out, const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid, bool shell, bool cull);
    void KeepNodes(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid, bool shell);
    void KeepMeshes(const CVoxDoc& doc, const FrameGrid& grid);

    bool immediate_ = false;
    ProgressReporter* progress_ = nullptr; // while Prepare builds
    bool wholeVolumeDrawable_ = true;
    std::uint64_t classificationSeen_ = 0; // the classification the choice above was made for
    std::unique_ptr<Sink> kept_;
    Key key_;
    // The isosurfaces as arrays, one set per mesh, kept while the meshes and
    // the box they are drawn in stay the same.
    struct MeshArrays;
    std::vector<std::unique_ptr<MeshArrays>> meshArrays_;
    bool meshesKept_ = false;
    std::size_t meshTrianglesSent_ = 0, meshTrianglesHeld_ = 0;
    std::uint64_t meshVersion_ = 0;
    std::array<double, 6> meshExtents_{};
    std::array<float, 6> meshBox_{}; // of every kept mesh's vertices, normalised
};

} // namespace vox
