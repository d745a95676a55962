#pragma once
// Scene objects: surfaces, GRID slices, the terrain laid on the volume, 3D
// solids, well logs and triangulated surfaces. Each object is one record:
// what every kind has (its placement in the scene, transform, opacity,
// texture and colour scale) and the fields of each kind, which keep the
// layout of the scene file's object record. The kinds, their readers and
// what the record keeps of each are in objectkinds.h; the document keeps
// the objects in its object list (the terrain beside it).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/colorscale.h"
#include "core/model/rgb.h"

namespace vox {

// Object types, as stored and listed (one kind each, objectkinds.h).
enum ObjectType : std::int32_t {
    kObjectGridSlice = 0, // "直切片"
    kObjectSurface = 1,   // "二维曲面"
    kObjectSolid = 2,     // "3D实体"
    kObjectTerrain = 10,  // "3D表面地形" (listed as "未知数据" should it sit in the list)
    kObjectWellLog = 11,  // "测井数据"
    kObjectTriSurface = 12, // "三角网曲面": a triangulated surface (GOCAD TSurf)
};

// A node value above this is blank (no value) in every object's values.
constexpr double kObjectBlank = 1.0e10;

// What every kind of object has: its type, its place in the scene, its own
// box and colour range, its transform, how it is blended and textured, its
// colour scale. The renderer's transform, blending and texture work needs
// no more than this.
struct ObjectCommon {
    std::int32_t type = kObjectSurface;
    std::string messageText; // message of the last failed read

    bool placedInScene = false; // placed into an existing scene box (not defining it)
    bool drawnLast = false;     // the one object drawn after all others
    double sceneXMin = 0, sceneXMax = 0, sceneYMin = 0, sceneYMax = 0, sceneZMin = 0, sceneZMax = 0;
    double sceneValueMin = 0, sceneValueMax = 0;
    double translateX = 0, translateY = 0, translateZ = 0; // normalised scene units
    double rotateX = 0, rotateY = 0, rotateZ = 0;          // degrees
    double scaleX = 1, scaleY = 1, scaleZ = 1;

    double xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;
    double colorMin = 0, colorMax = 0;
    Rgb baseColor{0, 0, 255};
    ColorScale colorScale; // the object's own scale (its colour manager's)

    double alpha = 1.0;
    bool transparent = false;
    std::int32_t textureChoice = 0;           // 0 nearest, 1 linear, 2 mipmapped
    std::array<std::int32_t, 3> textureNames{}; // kept for the scene file; the renderer owns the textures
    bool textureLoaded = false;
    bool textureOn = false;
    std::string texturePath;                  // bitmap file (UTF-8 path)

    // Colour (0..1) of a value on the object's scale, as the picture and the
    // mesh files show it: a value the scale gives no class takes the colour
    // of the nearer end (the last entry above the range, else the first); a
    // scale without entries gives the object's own colour.
    void ValueColor(double v, float rgb[3]) const;
};

// One scene object: the common part and the fields of each kind, all kinds'
// in one record as the scene file's object record lays them out (which
// fields a kind uses is its own file's to say).
class SceneObject : public ObjectCommon {
public:
    SceneObject() = default;
    virtual ~SceneObject() = default;
    SceneObject(const SceneObject&) = default;
    SceneObject& operator=(const SceneObject&) = default;
    SceneObject(SceneObject&&) = default;
    SceneObject& operator=(SceneObject&&) = default;

    // Surfer GRID header as read (a surface, a GRID slice, the terrain).
    std::int32_t sectionSize = 0;
    std::int32_t nRow = 0;  // rows of a GRID; a solid's Z count; 1 for a well log
    std::int32_t nCol = 0;  // columns of a GRID; a solid's X count; 1 for a well log
    double xLL = 0, yLL = 0, xSize = 0, ySize = 0, zLow = 0, zHigh = 0, rotation = 0, blankValue = 0;

    // GRID node values, a solid's node values, a well log's depths or a
    // triangulated surface's vertices.
    std::vector<double> nodeValues;
    // A surface's profile overlay, the terrain's volume values under it, a
    // well log's log values or a triangulated surface's vertex property.
    // Empty when there are none.
    std::vector<double> overlayValues;

    std::int32_t countX = 0, countY = 0, countZ = 0; // solid counts; volume counts under the terrain; well points
    std::int32_t orientation = 1; // a surface's, GRID slice's or triangulated surface's axes in the picture
    double dx = 0, dy = 0, dz = 0;  // node spacing

    // Well log only: head and label.
    double headX = 0, headY = 0, headZ = 0;
    bool hasHead = false;          // the file gave the head's position
    std::array<char, 20> wellName{}; // GBK, zero-terminated
    double labelSize = 0.1;
    bool labelOn = false;
    Rgb labelColor{255, 255, 255};
    double symbolSize = 0.1;
    Rgb symbolColor{255, 0, 255};
    bool symbolOn = false;

    // Terrain only: how far the volume's Y extent was raised (lower, upper).
    double yRaiseLow = 0, yRaiseHigh = 0;

    // Triangulated surface only: its vertices are nodeValues (x, y, height
    // each, as a surface's x, y and heights), its triangles three vertex
    // indices each, partStarts the first triangle of each part; a vertex
    // property, when one colours it, is overlayValues (one per vertex).
    std::vector<std::uint32_t> triangles;
    std::vector<std::uint32_t> partStarts;
    std::string propertyName; // the property in overlayValues ("" when none)

    // Well log only: the path the column follows, as stations of measured
    // depth, x, y and height (four numbers each, measured depth growing).
    // Empty: the column hangs straight down under the head.
    std::vector<double> wellPath;
    // The measured depth of each sample, when the file gave one (LAS, GOCAD
    // well, deviation survey); empty for a text log.
    std::vector<double> measuredDepths;

    // The well name as UTF-8, and set from UTF-8 (cut to 19 bytes of GBK on a
    // character boundary).
    std::string WellName() const;
    void SetWellName(const std::string& utf8);

    // Node (i, j) of a GRID, blank test included.
    static bool IsBlankValue(double v) { return !(v <= kObjectBlank); }
};

} // namespace vox
