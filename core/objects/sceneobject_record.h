#pragma once
// The object record of the scene file: one added scene object (surface, GRID
// slice, 3D solid, well log) or the terrain, field by field as the file holds
// it, the same record for every kind (which value arrays it holds is the
// kind's, objectkinds.h). The scene file maps the document's SceneObjects to
// records when writing and back when reading; this is the one conversion.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/colorscale.h"
#include "core/model/rgb.h"

namespace vox {

class BinReader;
class BinWriter;
class SceneObject;

// Colours stored as int32 are Windows colour values: red in the low byte,
// then green, then blue.
constexpr std::int32_t WindowsColor(Rgb c)
{
    return std::int32_t(c.r) | std::int32_t(c.g) << 8 | std::int32_t(c.b) << 16;
}
constexpr Rgb FromWindowsColor(std::int32_t v)
{
    const auto u = std::uint32_t(v);
    return Rgb{std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16)};
}

struct SceneObjectRecord {
    static constexpr std::int32_t kVersion = 1288;
    static constexpr int kSolid = 2;     // 3D solid: countX*countY*countZ values
    static constexpr int kTerrain = 10;
    static constexpr int kWellLog = 11;  // countY points: depths and log values

    int type = 0;
    int sectionSize = 0, nRow = 0, nCol = 0;
    std::uint32_t padding = 0; // the 4 bytes after nCol, kept as read
    double xLL = 0, yLL = 0, xSize = 0, ySize = 0, zLow = 0, zHigh = 0, rotation = 0, blankValue = 0;
    bool placedInScene = false;
    double sceneXMin = 0, sceneXMax = 0, sceneYMin = 0, sceneYMax = 0, sceneZMin = 0, sceneZMax = 0;
    double sceneValueMin = 0, sceneValueMax = 0;
    double translateX = 0, translateY = 0, translateZ = 0;
    double rotateX = 0, rotateY = 0, rotateZ = 0;
    double scaleX = 1, scaleY = 1, scaleZ = 1;
    int countX = 0, countY = 0, countZ = 0, orientation = 1;
    double dx = 0, dy = 0, dz = 0, xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;
    double colorMin = 0, colorMax = 0;
    double headX = 0, headY = 0, headZ = 0;
    std::array<char, 20> wellName{}; // zero-terminated GBK, as stored
    double labelSize = 0.1;
    std::int32_t labelColor = 0xffffff; // Windows colour: red in the low byte
    bool labelOn = false;
    double symbolSize = 0.1;
    std::int32_t symbolColor = 0xff00ff;
    bool symbolOn = false;
    double alpha = 1.0;
    bool transparent = false;
    int textureChoice = 0;
    std::array<std::int32_t, 3> textureNames{}; // texture objects of a drawing context: 0 after a read
    bool textureLoaded = false, textureOn = false;
    std::string texturePath; // the stored bytes (GBK), without terminator
    std::vector<double> nodeValues;
    std::vector<double> overlayValues;
    ColorScale colorScale; // held by the object's colour manager

    // Values an array of this object holds, by what its kind's record keeps
    // (RecordArrays): countX*countY*countZ for a solid, countY for a well
    // log, nCol*nRow otherwise. -1 when that product is
    // negative or does not fit (a solid's beyond 2^31 - 1 values).
    std::int64_t ValueCount() const;
    // The well name as UTF-8.
    std::string WellName() const;
};

// The terrain is stored in the object record too.
using TerrainRecord = SceneObjectRecord;

// Results of reading an object record.
enum ObjectReadResult {
    ObjectRead = 1,
    ObjectShort = -1,       // the file ends inside the record, or a count cannot be right
    ObjectWrongVersion = -2,
    ObjectOutOfRange = -3,  // type outside 0..100, no rows or columns, or geometry that is no finite number
    ObjectWithoutValues = -4,
    ObjectNoMemory = -5,
};

// Writes the record in file order. The node value count is ValueCount()
// when nodeValues holds that many values, else 0, and the overlay value
// count likewise; a solid always writes 0 overlay values, a well log writes
// countY for both counts (its arrays are padded with 0 when shorter).
void WriteObject(BinWriter& out, const SceneObjectRecord& object);
// Reads one record into *object (unchanged unless ObjectRead). Every count is
// checked against the bytes left before anything is allocated. A well log
// without points (both counts 0 and countY 0) is accepted; an object other
// than a well log without node values (also with overlay values), and a well
// log with one array but not the other or a point count without points, are
// refused as ObjectWithoutValues. Texture names are reset.
// Reports nothing; the caller shows the message of the result.
int ReadObject(BinReader& in, SceneObjectRecord& object);
// The program's message for a failed ReadObject.
const char* ObjectReadMessage(int result);

// Writes the record of a scene object (its values straight from the object):
// colours as Windows colour values, the texture path in GBK, the padding 0.
void WriteObject(BinWriter& out, const SceneObject& object);
// The scene object a record describes, as it was stored (not placed again).
// A well log's head counts as given when it is not at 0, 0, 0 (the record
// has no flag for it); the texture path is decoded by the rule of DecodeText.
SceneObject ObjectOfRecord(SceneObjectRecord record);

} // namespace vox
