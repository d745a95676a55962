/*
 * Turns a scene object into the run of bytes the scene file holds for it, and back. On saving,
 * recordWithoutValues copies the object's fields into a record and writeRecord puts them out,
 * taking the value arrays from the object itself. On loading, ReadObject fills and checks a
 * record, and ObjectOfRecord moves it into a scene object. No tags mark the fields, so writeRecord
 * and ReadObject must keep the same order and widths. The array lengths come from ValueCount(),
 * which depends on the object's type.
 */
#include "core/objects/sceneobject_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/base/binio.h"
#include "core/base/textcodec.h"
#include "core/objects/objectkinds.h"
#include "core/objects/sceneobject.h"

namespace vox {

namespace {

// Puts out exactly n numbers whatever the array holds: a shorter array is filled up with 0 and a
// longer one cut, so the fields behind it stay where the reader expects them.
void writeDoubles(BinWriter& out, const std::vector<double>& values, std::int64_t n)
{
    for (std::int64_t i = 0; i < n; ++i)
        out.f64(std::size_t(i) < values.size() ? values[std::size_t(i)] : 0.0);
}

// Reads n doubles into a new array; false when they are not all there.
bool readDoubles(BinReader& in, std::int64_t n, std::vector<double>& out, bool& noMemory)
{
    // Dividing the bytes left, rather than multiplying n by 8, cannot overflow. With 20 bytes
    // left, 20 / 8 = 2, so n = 3 is refused before memory is asked for.
    if (n < 0 || std::uint64_t(n) > in.remaining() / 8)
        return false;
    std::vector<double> values;
    try {
        values.resize(std::size_t(n));
    } catch (const std::bad_alloc&) {
        // Lets ReadObject tell a failed allocation from a file that is too short, as both return
        // false.
        noMemory = true;
        return false;
    }
    for (double& v : values)
        v = in.f64();
    out = std::move(values);
    return in.ok();
}

} // namespace

std::int64_t SceneObjectRecord::ValueCount() const
{
    std::int64_t d = 0;
    const RecordArrays arrays = RecordArraysOf(type);
    if (arrays == RecordArrays::Solid) {
        if (countX < 0 || countY < 0 || countZ < 0)
            return -1;
        // Three counts below 2^31 can overflow 64 bits: no more than an int32 of values.
        const std::int64_t xy = std::int64_t(countX) * countY;
        // The limit is divided by xy so that the product is never formed when too large: for 1000
        // x 1000 columns it gives 2147, and a countZ of 2148 is refused. An xy of 0 skips the
        // division and yields 0 values.
        if (xy > 0 && countZ > std::numeric_limits<std::int32_t>::max() / xy)
            return -1;
        d = xy * countZ;
    } else if (arrays == RecordArrays::Well) {
        d = countY;
    } else {
        d = std::int64_t(nCol) * nRow;
    }
    return d < 0 ? -1 : d;
}

std::string SceneObjectRecord::WellName() const
{
    return DecodeText(std::string(wellName.data(), strnlen(wellName.data(), wellName.size())));
}

namespace {

void writeRecord(BinWriter& out, const SceneObjectRecord& o, const std::vector<double>& nodeValues,
                 const std::vector<double>& overlayValues)
{
    // ReadObject compares the version before it reads anything else, so a change to the fields or
    // their order below needs a new kVersion and the same change there.
    out.i32(SceneObjectRecord::kVersion);
    out.i32(o.type);
    out.i32(o.sectionSize);
    out.i32(o.nRow);
    out.i32(o.nCol);
    out.u32(o.padding);
    for (double v : {o.xLL, o.yLL, o.xSize, o.ySize, o.zLow, o.zHigh, o.rotation, o.blankValue})
        out.f64(v);
    out.u8(o.placedInScene ? 1 : 0);
    for (double v : {o.sceneXMin, o.sceneXMax, o.sceneYMin, o.sceneYMax, o.sceneZMin, o.sceneZMax, o.sceneValueMin,
                     o.sceneValueMax, o.translateX, o.translateY, o.translateZ, o.rotateX, o.rotateY, o.rotateZ,
                     o.scaleX, o.scaleY, o.scaleZ})
        out.f64(v);
    for (int v : {o.countX, o.countY, o.countZ, o.orientation})
        out.i32(v);
    for (double v : {o.dx, o.dy, o.dz, o.xMin, o.xMax, o.yMin, o.yMax, o.zMin, o.zMax, o.colorMin, o.colorMax})
        out.f64(v);
    for (double v : {o.headX, o.headY, o.headZ})
        out.f64(v);
    out.bytes(o.wellName.data(), o.wellName.size());
    out.f64(o.labelSize);
    out.i32(o.labelColor);
    out.u8(o.labelOn ? 1 : 0);
    out.f64(o.symbolSize);
    out.i32(o.symbolColor);
    out.u8(o.symbolOn ? 1 : 0);
    out.f64(o.alpha);
    out.u8(o.transparent ? 1 : 0);
    out.i32(o.textureChoice);
    for (std::int32_t n : o.textureNames)
        out.i32(n);
    out.u8(o.textureLoaded ? 1 : 0);
    out.u8(o.textureOn ? 1 : 0);
    out.i32(std::int32_t(o.texturePath.size()));
    out.bytes(o.texturePath.data(), o.texturePath.size());

    // A count of -1 becomes 0 here, so counts that do not fit are stored as an object without
    // values.
    const std::int64_t d = std::max<std::int64_t>(o.ValueCount(), 0);
    std::int64_t nodeCount = nodeValues.empty() ? 0 : d;
    std::int64_t overlayCount = overlayValues.empty() ? 0 : d;
    const RecordArrays arrays = RecordArraysOf(o.type);
    if (arrays == RecordArrays::Solid)
        overlayCount = 0; // a solid's overlay values are not stored
    // Both arrays are written even if one is empty, since ReadObject refuses a well log with only
    // one. Five depths without log values are followed by five zeros.
    if (arrays == RecordArrays::Well)
        nodeCount = overlayCount = d;
    out.i32(std::int32_t(nodeCount));
    out.i32(std::int32_t(overlayCount));
    if (nodeCount > 0)
        writeDoubles(out, nodeValues, d);
    if (overlayCount > 0)
        writeDoubles(out, overlayValues, d);
    o.colorScale.Write(out);
}

} // namespace

void WriteObject(BinWriter& out, const SceneObjectRecord& o)
{
    writeRecord(out, o, o.nodeValues, o.overlayValues);
}

int ReadObject(BinReader& in, SceneObjectRecord& object)
{
    // Everything is read into a local record and moved to the caller's only at the end, so each
    // early return leaves that one untouched.
    SceneObjectRecord o;
    const std::int32_t version = in.i32();
    if (!in.ok())
        return ObjectShort;
    if (version != SceneObjectRecord::kVersion)
        return ObjectWrongVersion;
    o.type = in.i32();
    o.sectionSize = in.i32();
    o.nRow = in.i32();
    o.nCol = in.i32();
    o.padding = in.u32();
    for (double* v : {&o.xLL, &o.yLL, &o.xSize, &o.ySize, &o.zLow, &o.zHigh, &o.rotation, &o.blankValue})
        *v = in.f64();
    o.placedInScene = in.u8() != 0;
    // Tested before the ranges, so that a record cut off here is reported as short and not judged
    // by fields that were not there.
    if (!in.ok())
        return ObjectShort;
    // Rows and columns must be positive for every kind, even those whose value count does not use
    // them. That is why a well log carries 1 and 1.
    if (o.type < 0 || o.type > 100 || o.nRow <= 0 || o.nCol <= 0)
        return ObjectOutOfRange;
    for (double* v : {&o.sceneXMin, &o.sceneXMax, &o.sceneYMin, &o.sceneYMax, &o.sceneZMin, &o.sceneZMax,
                      &o.sceneValueMin, &o.sceneValueMax, &o.translateX, &o.translateY, &o.translateZ, &o.rotateX,
                      &o.rotateY, &o.rotateZ, &o.scaleX, &o.scaleY, &o.scaleZ})
        *v = in.f64();
    for (int* v : {&o.countX, &o.countY, &o.countZ, &o.orientation})
        *v = in.i32();
    for (double* v : {&o.dx, &o.dy, &o.dz, &o.xMin, &o.xMax, &o.yMin, &o.yMax, &o.zMin, &o.zMax, &o.colorMin,
                      &o.colorMax})
        *v = in.f64();
    for (double* v : {&o.headX, &o.headY, &o.headZ})
        *v = in.f64();
    in.bytes(o.wellName.data(), o.wellName.size());
    o.wellName.back() = 0; // the text ends inside its field
    o.labelSize = in.f64();
    o.labelColor = in.i32();
    o.labelOn = in.u8() != 0;
    o.symbolSize = in.f64();
    o.symbolColor = in.i32();
    o.symbolOn = in.u8() != 0;
    o.alpha = in.f64();
    o.transparent = in.u8() != 0;
    o.textureChoice = in.i32();
    // The three names are read although they are dropped at once, because the fields behind them
    // follow directly.
    for (std::int32_t& n : o.textureNames)
        n = in.i32();
    o.textureNames = {}; // names of another run's drawing context mean nothing here
    o.textureLoaded = in.u8() != 0;
    o.textureOn = in.u8() != 0;
    const std::int32_t pathLength = in.i32();
    // The length is checked against the bytes left before the path is copied. A negative length
    // passes and counts as no path.
    if (!in.ok() || (pathLength > 0 && std::size_t(pathLength) > in.remaining()))
        return ObjectShort;
    // Placement, geometry, colour range and sizes are numbers (the blank
    // value may be anything: it is only compared with).
    for (double v : {o.xLL, o.yLL, o.xSize, o.ySize, o.zLow, o.zHigh, o.rotation, o.sceneXMin, o.sceneXMax,
                     o.sceneYMin, o.sceneYMax, o.sceneZMin, o.sceneZMax, o.sceneValueMin, o.sceneValueMax,
                     o.translateX, o.translateY, o.translateZ, o.rotateX, o.rotateY, o.rotateZ, o.scaleX, o.scaleY,
                     o.scaleZ, o.dx, o.dy, o.dz, o.xMin, o.xMax, o.yMin, o.yMax, o.zMin, o.zMax, o.colorMin,
                     o.colorMax, o.headX, o.headY, o.headZ, o.labelSize, o.symbolSize, o.alpha})
        if (!std::isfinite(v))
            return ObjectOutOfRange;
    // Two finite ends can still have a span that is not: from -1e308 to 1e308 the difference
    // overflows to infinity. The order of the ends is not checked.
    for (const auto& [lo, hi] : {std::pair{o.xMin, o.xMax}, std::pair{o.yMin, o.yMax}, std::pair{o.zMin, o.zMax},
                                 std::pair{o.sceneXMin, o.sceneXMax}, std::pair{o.sceneYMin, o.sceneYMax},
                                 std::pair{o.sceneZMin, o.sceneZMax}, std::pair{o.colorMin, o.colorMax}})
        if (!std::isfinite(hi - lo))
            return ObjectOutOfRange;
    if (pathLength > 0) {
        o.texturePath.assign(reinterpret_cast<const char*>(in.pos()), std::size_t(pathLength));
        in.skip(std::size_t(pathLength));
    }
    const std::int32_t nodeCount = in.i32();
    const std::int32_t overlayCount = in.i32();
    if (!in.ok())
        return ObjectShort;
    // Every object but a well log holds its node values (overlay colours
    // without the heights they colour would be drawn as nothing); a well log
    // holds depths and values, or neither when it has no points.
    const RecordArrays arrays = RecordArraysOf(o.type);
    if (arrays != RecordArrays::Well && nodeCount <= 0)
        return ObjectWithoutValues;
    // Refuses one array without the other, and a countY other than 0 when there are no depths:
    // countY = 5 with both counts 0 fails, countY = 0 passes.
    if (arrays == RecordArrays::Well &&
        ((nodeCount > 0) != (overlayCount > 0) || (nodeCount <= 0 && o.countY != 0)))
        return ObjectWithoutValues;
    const std::int64_t d = o.ValueCount();
    if (d < 0 && (nodeCount > 0 || overlayCount > 0))
        return ObjectShort;
    bool noMemory = false;
    // The stored count only says whether the array is there; the number of values read is d, from
    // the record's own counts.
    if (nodeCount > 0 && !readDoubles(in, d, o.nodeValues, noMemory))
        return noMemory ? ObjectNoMemory : ObjectShort;
    // An overlay count on a solid is passed over, as writeRecord stores no overlay values for one;
    // its colour scale follows the node values directly.
    if (overlayCount > 0 && arrays != RecordArrays::Solid && !readDoubles(in, d, o.overlayValues, noMemory))
        return noMemory ? ObjectNoMemory : ObjectShort;
    if (!o.colorScale.Read(in))
        return ObjectShort;
    object = std::move(o);
    return ObjectRead;
}

const char* ObjectReadMessage(int result)
{
    switch (result) {
    case ObjectOutOfRange: return "读取数据异常错误！";
    case ObjectWithoutValues: return "读数据异常错误！";
    case ObjectNoMemory: return "内存不足！请释放更多内存！";
    // A short record and a wrong version share this text. ObjectRead would get it too, so ask only
    // after a failure.
    default: return "读取文件错误！";
    }
}

namespace {

// The fields an object and its record share, in either direction, but for
// the value arrays.
template <class From, class To>
void copySharedFields(const From& f, To& t)
{
    // Serves both saving and loading, so a field added to both types but not here is lost each
    // way. Label and symbol colours, the texture path and the value arrays are left to the
    // callers, which convert or move them.
    t.type = f.type;
    t.sectionSize = f.sectionSize, t.nRow = f.nRow, t.nCol = f.nCol;
    t.xLL = f.xLL, t.yLL = f.yLL, t.xSize = f.xSize, t.ySize = f.ySize;
    t.zLow = f.zLow, t.zHigh = f.zHigh, t.rotation = f.rotation, t.blankValue = f.blankValue;
    t.placedInScene = f.placedInScene;
    t.sceneXMin = f.sceneXMin, t.sceneXMax = f.sceneXMax, t.sceneYMin = f.sceneYMin, t.sceneYMax = f.sceneYMax;
    t.sceneZMin = f.sceneZMin, t.sceneZMax = f.sceneZMax;
    t.sceneValueMin = f.sceneValueMin, t.sceneValueMax = f.sceneValueMax;
    t.translateX = f.translateX, t.translateY = f.translateY, t.translateZ = f.translateZ;
    t.rotateX = f.rotateX, t.rotateY = f.rotateY, t.rotateZ = f.rotateZ;
    t.scaleX = f.scaleX, t.scaleY = f.scaleY, t.scaleZ = f.scaleZ;
    t.countX = f.countX, t.countY = f.countY, t.countZ = f.countZ, t.orientation = f.orientation;
    t.dx = f.dx, t.dy = f.dy, t.dz = f.dz;
    t.xMin = f.xMin, t.xMax = f.xMax, t.yMin = f.yMin, t.yMax = f.yMax, t.zMin = f.zMin, t.zMax = f.zMax;
    t.colorMin = f.colorMin, t.colorMax = f.colorMax;
    t.headX = f.headX, t.headY = f.headY, t.headZ = f.headZ;
    t.wellName = f.wellName;
    t.labelSize = f.labelSize, t.labelOn = f.labelOn;
    t.symbolSize = f.symbolSize, t.symbolOn = f.symbolOn;
    t.alpha = f.alpha;
    t.transparent = f.transparent;
    t.textureChoice = f.textureChoice;
    t.textureNames = f.textureNames;
    t.textureLoaded = f.textureLoaded, t.textureOn = f.textureOn;
    t.colorScale = f.colorScale;
}

SceneObjectRecord recordWithoutValues(const SceneObject& object)
{
    // The record's arrays stay empty. writeRecord can still size the output, because ValueCount()
    // looks at the type and counts, not at the arrays.
    SceneObjectRecord r;
    copySharedFields(object, r);
    r.labelColor = WindowsColor(object.labelColor);
    r.symbolColor = WindowsColor(object.symbolColor);
    r.texturePath = EncodeGbk(object.texturePath);
    return r;
}

} // namespace

void WriteObject(BinWriter& out, const SceneObject& object)
{
    // The value arrays go to the file from the object itself, not a copy.
    writeRecord(out, recordWithoutValues(object), object.nodeValues, object.overlayValues);
}

SceneObject ObjectOfRecord(SceneObjectRecord record)
{
    // Fields the record has no place for, such as drawnLast, wellPath, measuredDepths and
    // triangles, keep their defaults here.
    SceneObject o;
    copySharedFields(record, o);
    o.nodeValues = std::move(record.nodeValues);
    o.overlayValues = std::move(record.overlayValues);
    // ReadObject ends the name already, but a record may also be filled in by other means.
    o.wellName.back() = 0;
    o.labelColor = FromWindowsColor(record.labelColor);
    o.symbolColor = FromWindowsColor(record.symbolColor);
    o.texturePath = DecodeText(record.texturePath);
    // One coordinate other than 0 is enough: a head at 0, 0, 5 counts as given. Other kinds never
    // get a head, whatever their record holds.
    o.hasHead = RecordArraysOf(record.type) == RecordArrays::Well &&
                (record.headX != 0 || record.headY != 0 || record.headZ != 0);
    return o;
}

} // namespace vox
