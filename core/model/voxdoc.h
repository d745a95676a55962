#pragma once
// The program's one document: the volume being shown, everything derived
// from it, the volume's colour scale and every display setting.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/indirect.h"
#include "core/model/annotations.h"
#include "core/model/colorscale.h"
#include "core/model/gridheader.h"
#include "core/model/processing.h"
#include "core/model/rgb.h"
#include "core/model/sliceset.h"

namespace vox {

// Scene objects belong to core/objects, above the document: it holds them
// behind pointers (core/objects/sceneobject.h completes the type).
class SceneObject;

// One colour class that occurs in the volume, with the bounding box of the
// node indices of its nodes.
struct ClassGroup {
    int classIndex = 0;
    int iMin = 999999, jMin = 999999, kMin = 999999;
    int iMax = -999999, jMax = -999999, kMax = -999999;
};

// Storage of the isosurface arrays, which can run to hundreds of megabytes
// and are sized once and then written from start to end: resize() leaves new
// elements unset instead of zeroing them first, and large arrays are asked to
// sit on large pages, which makes first writes far cheaper.
void* AllocateMeshArray(std::size_t bytes);
void FreeMeshArray(void* p, std::size_t bytes) noexcept;

template <class T>
class MeshArrayAllocator {
public:
    using value_type = T;
    MeshArrayAllocator() noexcept = default;
    template <class U>
    MeshArrayAllocator(const MeshArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateMeshArray(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeMeshArray(p, n * sizeof(T)); }

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        std::uninitialized_default_construct_n(p, 1);
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        std::construct_at(p, std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const MeshArrayAllocator<U>&) const noexcept { return true; }
};

template <class T>
using MeshArray = std::vector<T, MeshArrayAllocator<T>>;
using FloatArray = MeshArray<float>;

// The polygons of one class's isosurface, each vertex stored once: a cube
// edge's midpoint is one vertex however many polygons meet there. A vertex is
// kept as its cube edge alone; its position (the edge's midpoint, in world
// units) and its normal (the mean of the value gradients at the edge's ends,
// not normalised) follow from the edge and the volume, and are computed where
// they are needed (`MeshGeometry`). The polygons, triangles and
// quadrilaterals in the order they were built, list their corners as indices
// into the vertices, in cyclic order.
struct IsoMesh {
    using Index = std::uint32_t;
    // A cube edge: its lower node in the grid with a border of one node on
    // every side, i + 1 + (nx + 2) * (j + 1 + (ny + 2) * (k + 1)), times 3,
    // plus the axis it runs along (0 x, 1 y, 2 z).
    using Edge = std::uint64_t;

    int classIndex = 0;             // the colour class whose surface this is
    MeshArray<Edge> edges;          // the cube edge of each vertex
    MeshArray<Index> indices;       // the corners of every polygon, polygon after polygon
    MeshArray<std::uint8_t> sides;  // corners of each polygon: 3 or 4

    std::size_t VertexCount() const { return edges.size(); }
    std::size_t PolygonCount() const { return sides.size(); }
    // Polygon corners over all polygons (a vertex counted once per polygon using it).
    std::size_t CornerCount() const { return indices.size(); }
    bool empty() const { return sides.empty(); }

    // Calls f(corners, n) for every polygon in order, corners pointing at its n indices.
    template <class F>
    void ForEachPolygon(F&& f) const
    {
        const Index* at = indices.data();
        for (std::uint8_t n : sides) {
            f(at, int(n));
            at += n;
        }
    }
};

// Tick and label settings of one axis of the frame box.
struct AxisSettings {
    // The four box edges parallel to the axis that carry ticks:
    // X: front-top, front-bottom, back-top, back-bottom;
    // Y: front-left, front-right, back-left, back-right;
    // Z: left-top, right-top, left-bottom, right-bottom.
    std::array<bool, 4> edges{false, true, false, false};
    int tickCount = 20;
    int labelInterval = 5;
    bool showFirstLabel = false;
    bool showLastLabel = false;
    std::string title;
    double axisMin = 0, axisMax = 0, axisStep = 0;
    int decimals = 0;
    // The user set this axis's range himself: a newly loaded grid keeps it.
    bool rangeSetByUser = false;
    std::uint8_t spare = 0; // kept in the scene file's axis record, read by nothing else
};

// The gridding dialog's "取对数" switches and the block sizes of the blocked
// radial-basis method, kept for the run.
struct GriddingSettings {
    bool logX = false, logY = false, logZ = false, logValue = false;
    int blockSizeX = 30, blockSizeY = 30, blockSizeZ = 30;
};

// The loaded volume: its header and one float per node, node (i, j, k) at
// i + nx*(j + ny*k). A node without a value holds kBlankValue.
struct VolumeGrid : GridHeader {
    std::vector<float> values;

    const GridHeader& Header() const { return *this; }
    void SetHeader(const GridHeader& h) { static_cast<GridHeader&>(*this) = h; }
    bool empty() const { return values.empty(); }
};

// The colour class of one node: an entry of the colour scale (at most 500),
// -1 for a node that is never drawn, -100 for one removed by the cutting box.
using ClassIndex = std::int16_t;

// The colour class of every node, stored in one byte per node while the
// colour scale has at most 127 entries (every class, -1 and -100 fit), in
// two bytes otherwise.
class NodeClasses {
public:
    using Narrow = std::int8_t;
    static constexpr int kNarrowClasses = 127;

    std::size_t size() const { return wide_ ? wide16_.size() : narrow8_.size(); }
    bool empty() const { return size() == 0; }
    bool wide() const { return wide_; }
    int operator[](std::size_t i) const { return wide_ ? int(wide16_[i]) : int(narrow8_[i]); }
    void Set(std::size_t i, int c)
    {
        if (wide_)
            wide16_[i] = ClassIndex(c);
        else
            narrow8_[i] = Narrow(c);
    }
    // n nodes, each of class 0, in the width that holds classCount classes;
    // the storage is hinted onto large pages. Throws std::bad_alloc.
    void Allocate(std::size_t n, int classCount);
    void Release();
    void swap(NodeClasses& other) noexcept
    {
        narrow8_.swap(other.narrow8_);
        wide16_.swap(other.wide16_);
        std::swap(wide_, other.wide_);
    }
    // Calls f with the array: a const Narrow* or a const ClassIndex* (a
    // mutable one on a mutable object), and returns what f returns.
    template <class F>
    decltype(auto) Visit(F&& f) const
    {
        return wide_ ? f(static_cast<const ClassIndex*>(wide16_.data())) : f(static_cast<const Narrow*>(narrow8_.data()));
    }
    template <class F>
    decltype(auto) Visit(F&& f)
    {
        return wide_ ? f(wide16_.data()) : f(narrow8_.data());
    }
    // The nodes of class c.
    std::size_t Count(int c) const;
    // Every class as a plain array, and the same filled from one (two bytes
    // when a value needs them).
    std::vector<ClassIndex> ToVector() const;
    void Assign(const std::vector<ClassIndex>& classes);
    bool operator==(const NodeClasses& other) const;

private:
    MeshArray<Narrow> narrow8_; // made without zeroing; Allocate zeroes them on every core
    MeshArray<ClassIndex> wide16_;
    bool wide_ = false;
};

// The colour class of every node and the groups of the classes that occur.
struct VolumeClasses {
    NodeClasses classOfNode;
    std::vector<ClassGroup> groups;
    std::vector<int> groupOfClass; // one per colour-scale entry
    float dx = 0, dy = 0, dz = 0;  // node spacing, set by the grouping
    bool allDrawn = true;          // no node of the last classification is in class -1
    // Names the last classification (ClassifyNodes gives each its own number,
    // across documents): drawing choices made per classification follow it.
    std::uint64_t classification = 0;
};

// Scattered points read from a point file: coordinates, one value each, and
// the box and value range they span.
struct PointSet {
    std::vector<float> x, y, z, value;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;
    double valueMin = 0, valueMax = 0;
    int distinctX = 0, distinctY = 0, distinctZ = 0;

    int Count() const { return static_cast<int>(x.size()); }
    bool empty() const { return x.empty(); }
    // The points' box and value range, with no node counts.
    GridHeader Box() const
    {
        GridHeader h;
        h.xMin = xMin, h.xMax = xMax, h.yMin = yMin, h.yMax = yMax, h.zMin = zMin, h.zMax = zMax;
        h.valueMin = valueMin, h.valueMax = valueMax;
        return h;
    }
};

// The values as they were before the last processing step ("撤消").
struct UndoCopy {
    std::vector<float> values;
    bool available = false;
    bool coherenceDone = false;        // coherence ran since the last load or undo
    double resultMin = 0, resultMax = 0; // range of the last step's computed values
};

// Where the volume shown comes from when it is a pyramid level of a chunked
// store, or a region of one, rather than the whole of a file.
struct StoreSource {
    std::string path;       // the store's folder; empty: not a store
    int level = 0;          // the level shown
    int overviewLevel = 0;  // the level the store opened at ("撤消" goes back to it)
    bool region = false;    // only the nodes first..last (of the level, x y z) are shown
    long long first[3] = {0, 0, 0}, last[3] = {0, 0, 0};

    bool Active() const { return !path.empty(); }
    // Less than the store's every node is shown.
    bool Reduced() const { return Active() && (level > 0 || region); }
};

// How the picture looks: text, colours, stretch, frame, ticks, axes and the
// volume's display mode. Kept for the run and saved in a scene file.
struct DisplaySettings {
    int displayMode = 0; // 0 isosurfaces, 1 voxel volume, 2 direct volume rendering ("体绘制")
    // Direct volume rendering: opacity of a shown class over one node spacing (0..1).
    float volumeOpacity = 0.1f;
    bool layersStartChecked = true;
    float transparency = 0.5f;
    bool transparent = false;
    float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
    bool showPointer = true;
    bool showFrame = true;
    bool showLegendValues = true;
    float fontScale = 0.3f;
    Rgb fontColor{255, 0, 0};
    Rgb backgroundColor{0, 0, 0};
    float majorTickLength = 0.03f, minorTickLength = 0.015f;
    Rgb majorTickColor{255, 255, 255};
    Rgb minorTickColor{0, 255, 255};
    std::array<AxisSettings, 3> axes; // X, Y, Z
    // Twelve flags of the frame kept in the scene file; nothing else reads them.
    std::array<std::uint8_t, 12> frameFlags{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

class CVoxDoc {
public:
    CVoxDoc();

    VolumeGrid grid;
    VolumeClasses classes;
    std::vector<IsoMesh> meshes;
    UndoCopy undo;
    ProcessingParams processing; // "数据处理方法"
    PointSet points;            // the scattered points shown by "体成像"
    GriddingSettings gridding;
    ColorScale colorScale = ColorScale::DocumentDefault();
    DisplaySettings display;
    SliceSet slices;            // the X, Y and Z slices, the selected one, playback
    std::string gridPath;
    AnnotationSet annotations;  // the point annotations of "点位标注"
    Indirect<std::vector<SceneObject>> objects; // added scene objects, in the order they were added
    IndirectOptional<SceneObject> terrain;      // the terrain laid on the volume ("叠加地形")
    StoreSource store;          // the store level (or region) the volume is, when it is one

    int GroupCount() const { return static_cast<int>(classes.groups.size()); }
    int MeshCount() const { return static_cast<int>(meshes.size()); }
    // The colour of class c of the colour table; black for a class outside it.
    std::array<std::uint8_t, 3> ClassRgb(int c) const
    {
        if (c < 0 || c >= colorScale.UsedCount())
            return {0, 0, 0};
        return colorScale.colors[static_cast<std::size_t>(c)];
    }

    // Raised whenever the values, classes, groups, meshes or points change, so
    // that drawing code can keep geometry between frames until then.
    std::uint64_t dataVersion = 0;
    void Touch() { ++dataVersion; }

    // ---- operations
    bool HasVolume() const { return grid.nx > 0 && !grid.values.empty(); }
    std::size_t NodeCount() const { return grid.NodeCount(); }

    // Releases the volume, its derived data, the slices, the point set and
    // the terrain, and resets the annotations; display settings, the colour
    // scale, the display mode and the scene objects survive.
    void ClearVolume();
    // No slices, occupancy arrays sized for the current grid, playback back
    // to its defaults (ascending, 1000 ms).
    void ResetSliceState() { slices.Reset(grid.Header()); }
    // Entry e of the colour scale gets valueMin + (valueMax - valueMin)*e/(count - 1).
    void SpreadColorScale() { SpreadColorScale(grid.valueMin, grid.valueMax); }
    // The same over another range (the value range of the points shown).
    void SpreadColorScale(double lo, double hi);
    // What the framework's new-document command does: nothing to the data.
    bool OnNewDocument() { return true; }
};

} // namespace vox
