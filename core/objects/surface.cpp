/*
 * Fills scene objects with 2D grids read from files, either as a new surface or as the overlay
 * that colours an existing one. ReadSurfaceGrid and LoadOverlayRaster look at the head of the file
 * and send Surfer binary grids to ReadSurferGrid and LoadOverlayGrid, other files to
 * ReadGdalRaster. Both routes end in TakeSurfaceGrid or TakeOverlayGrid, which move the values out
 * of a temporary SurferGrid. An overlay needs a surface whose nCol and nRow are already set, since
 * its size is checked against them.
 */
#include "core/objects/surface.h"

#include <cstdio>

#include "core/formats/gdalraster.h"
#include "core/formats/surfergrid.h"
#include "core/objects/objectfiles.h"

namespace vox {

namespace {

constexpr const char* kSurferFormat = "文件格式不正确！请选择一个Surfer GRID网格化文件！\n系统支持Surfer7.0或者Surfer 6.0文件格式！";
constexpr const char* kSurferData = "读取Surfer GRID文件数据出现错误！";

std::string Format(const char* pattern, int a, int b, int c, int d)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, pattern, a, b, c, d);
    return buf;
}

bool SurferBinary(const std::string& head)
{
    return head.size() >= 4 && (head.compare(0, 4, "DSBB") == 0 || head.compare(0, 4, "DSRB") == 0);
}

} // namespace

int ReadSurferGrid(SceneObject& object, const std::string& path)
{
    SurferGrid g;
    const SurferError e = ReadSurferGridFile(path, g);
    struct Outcome {
        int code;
        const char* text;
    };
    const Outcome o = [&]() -> Outcome {
        switch (e) {
        case SurferError::None: return {0, ""};
        case SurferError::Open: return {-1, kObjectOpenFailed};
        case SurferError::Magic: return {-2, kSurferFormat};
        case SurferError::NoGrid:
        case SurferError::NoData: return {-4, kSurferFormat};
        case SurferError::Memory: return {-4, kObjectNoMemory};
        // g.version is used here although the read failed, so the reader has to set it before it
        // reports Counts.
        case SurferError::Counts: return {g.version == 6 ? -5 : -3, kSurferData};
        case SurferError::Mismatch:
        case SurferError::Short:
        case SurferError::Extent: return {-3, kSurferData};
        }
        return {-3, kSurferData};
    }();
    // Nothing has been taken from g yet, so a failure changes only messageText.
    if (o.code < 0) {
        object.messageText = o.text;
        return o.code;
    }
    TakeSurfaceGrid(object, g);
    return object.nCol * object.nRow;
}

void TakeSurfaceGrid(SceneObject& o, SurferGrid& g)
{
    o.sectionSize = g.sectionSize;
    o.nCol = g.nCol;
    o.nRow = g.nRow;
    o.xLL = g.xLL, o.yLL = g.yLL, o.xSize = g.xSize, o.ySize = g.ySize;
    o.zLow = g.zMin, o.zHigh = g.zMax, o.rotation = g.rotation, o.blankValue = g.blankValue;
    o.dx = g.xSize, o.dy = g.ySize;
    o.xMin = g.xMin, o.xMax = g.xMax, o.yMin = g.yMin, o.yMax = g.yMax;
    o.zMin = g.zMin, o.zMax = g.zMax;
    o.colorMin = g.zMin, o.colorMax = g.zMax;
    // The values are moved, so g.values must not be read afterwards; the plain numbers in g stay
    // usable.
    o.nodeValues = std::move(g.values);
    o.type = kObjectSurface;
    o.colorScale.SetDefault();
    // The spread uses colorMin and colorMax, so both must be set before it.
    o.colorScale.SpreadEvenly(o.colorMin, o.colorMax);
}

// Leaves nodeValues, the box and the counts alone, so the relief keeps its shape and only its
// colouring changes. The size is not checked here; callers compare it first.
void TakeOverlayGrid(SceneObject& o, SurferGrid& g)
{
    o.colorMin = g.zMin;
    o.colorMax = g.zMax;
    o.overlayValues = std::move(g.values);
    o.colorScale.SetDefault();
    o.colorScale.SpreadEvenly(o.colorMin, o.colorMax);
}

std::string GridMismatchText(const SceneObject& o, int cols, int rows)
{
    return Format("网格不匹配！\n\n当前曲面网格大小：XGRID=%d,YGRID=%d\n文件曲面网格大小：XGRID=%d,YGRID=%d\n", o.nCol, o.nRow,
                  cols, rows);
}

int LoadOverlayGrid(SceneObject& o, const std::string& path)
{
    if (o.type != kObjectSurface) {
        o.messageText = "当前没有曲面产生！";
        return -1;
    }
    SurferGrid g;
    // Passing the surface's counts lets the reader itself report Mismatch; g.nCol and g.nRow then
    // supply the file's size for the message.
    const SurferError e = ReadSurferGridFile(path, g, o.nCol, o.nRow);
    switch (e) {
    case SurferError::None: break;
    case SurferError::Open: o.messageText = "打开文件失败！"; return -1;
    case SurferError::Magic:
    case SurferError::NoGrid: o.messageText = "文件格式不正确！"; return -2;
    case SurferError::Counts:
        o.messageText = g.version == 6 ? "读文件异常错误！" : "读取文件错误！";
        return g.version == 6 ? -5 : -3;
    case SurferError::Mismatch:
        o.messageText = GridMismatchText(o, g.nCol, g.nRow);
        return -3;
    case SurferError::NoData: o.messageText = "文件格式不正确！"; return -4;
    case SurferError::Memory: o.messageText = "分配内存失败！"; return -4;
    case SurferError::Short:
    case SurferError::Extent: o.messageText = "读取文件错误！"; return -3;
    }
    TakeOverlayGrid(o, g);
    return o.nCol * o.nRow;
}

int ReadSurfaceGrid(SceneObject& out, const std::string& path, int band)
{
    bool regular = false;
    const std::string head = ObjectFileHead(path, regular);
    if (!regular)
        return FailObject(out, -1, kObjectOpenFailed);
    if (SurferBinary(head)) {
        if (band != 1)
            return FailObject(out, -6, "Surfer GRID文件只有一个波段！");
        return ReadIntoCopy(out, [&](SceneObject& o) { return ReadSurferGrid(o, path); });
    }
    SurferGrid g;
    if (Result r = ReadGdalRaster(path, band, g); !r)
        return FailObject(out, r.code, r.message);
    SceneObject o = out;
    // The copy may carry the message of an earlier failure, which must not survive a successful
    // read.
    o.messageText.clear();
    TakeSurfaceGrid(o, g);
    out = std::move(o);
    return out.nCol * out.nRow;
}

int LoadOverlayRaster(SceneObject& o, const std::string& path, int band)
{
    bool regular = false;
    const std::string head = ObjectFileHead(path, regular);
    // Tested before the file state, so a missing surface is the error reported even when the file
    // cannot be opened either.
    if (o.type != kObjectSurface)
        return FailObject(o, -1, "当前没有曲面产生！");
    if (!regular)
        return FailObject(o, -1, "打开文件失败！");
    if (SurferBinary(head)) {
        return ReadIntoCopy(o, [&](SceneObject& copy) { return LoadOverlayGrid(copy, path); });
    }
    SurferGrid g;
    if (Result r = ReadGdalRaster(path, band, g); !r)
        return FailObject(o, r.code, r.message);
    // ReadGdalRaster is given no expected size, so it is compared here. Both counts must agree: a
    // 50 x 100 grid is refused for a 100 x 50 surface despite the equal node total.
    if (g.nCol != o.nCol || g.nRow != o.nRow)
        return FailObject(o, -3, GridMismatchText(o, g.nCol, g.nRow));
    TakeOverlayGrid(o, g);
    return o.nCol * o.nRow;
}

} // namespace vox
