#include "core/objects/terrain.h"

#include <cstdio>
#include <new>

#include "core/base/blank.h"
#include "core/base/ui.h"
#include "core/model/axes.h"
#include "core/objects/surface.h"

namespace vox {

int ReadTerrainGrid(SceneObject& t, const std::string& path, int band)
{
    const int n = ReadSurfaceGrid(t, path, band);
    if (n >= 0)
        t.type = kObjectTerrain;
    return n;
}

void RemoveTerrain(CVoxDoc& doc)
{
    if (!doc.terrain)
        return;
    // The raise holds only while the terrain is there.
    if (doc.HasVolume()) {
        doc.grid.yMin -= doc.terrain->yRaiseLow;
        doc.grid.yMax -= doc.terrain->yRaiseHigh;
        doc.Touch();
    }
    doc.terrain.reset();
}

namespace {

// The volume's values under the terrain: the top layer's, or where the top
// node holds no value, the highest node of the column that has one.
bool TakeTopValues(const VolumeGrid& g, SceneObject& t)
{
    const int nx = g.nx, ny = g.ny, nz = g.nz;
    try {
        t.overlayValues.assign(std::size_t(nx) * std::size_t(nz), 0.0);
    } catch (const std::bad_alloc&) {
        t.messageText = "分配内存失败！";
        return false;
    }
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i) {
            double v = kBlankValue;
            for (int j = ny - 1; j >= 0; --j) {
                const float f = g.values[std::size_t(i) + std::size_t(nx) * (std::size_t(j) + std::size_t(ny) * k)];
                if (!IsBlank(f)) {
                    v = f;
                    break;
                }
            }
            t.overlayValues[std::size_t(i) + std::size_t(nx) * k] = v;
        }
    return true;
}

// The terrain takes the (raised) volume's box, value range, node counts and
// spacing.
void TakeVolumeGeometry(const VolumeGrid& g, SceneObject& t)
{
    const int nx = g.nx, ny = g.ny, nz = g.nz;
    t.sceneXMin = g.xMin, t.sceneXMax = g.xMax;
    t.sceneYMin = g.yMin, t.sceneYMax = g.yMax;
    t.sceneZMin = g.zMin, t.sceneZMax = g.zMax;
    t.sceneValueMin = g.valueMin, t.sceneValueMax = g.valueMax;
    t.nCol = nx, t.nRow = nz;
    t.countX = nx, t.countY = ny, t.countZ = nz;
    t.dx = (g.xMax - g.xMin) / (nx - 1);
    t.dy = (g.yMax - g.yMin) / (ny - 1);
    t.dz = (g.zMax - g.zMin) / (nz - 1);
    t.yRaiseLow = t.zMin;
    t.yRaiseHigh = t.zMax;
    t.type = kObjectTerrain;
}

} // namespace

int AttachTerrain(CVoxDoc& doc, SceneObject& t)
{
    if (!TakeTopValues(doc.grid, t))
        return -1;
    doc.grid.yMin += t.zMin;
    doc.grid.yMax += t.zMax;
    TakeVolumeGeometry(doc.grid, t);
    t.colorMin = doc.grid.valueMin, t.colorMax = doc.grid.valueMax;
    t.colorScale.SpreadEvenly(doc.grid.valueMin, doc.grid.valueMax);
    t.translateX = t.translateY = t.translateZ = 0;
    doc.Touch();
    return 0;
}

int AttachStoredTerrain(CVoxDoc& doc, SceneObject& t)
{
    const VolumeGrid& g = doc.grid;
    if (!doc.HasVolume() || g.nx < 2 || g.ny < 2 || g.nz < 2 || t.nCol != g.nx || t.nRow != g.nz ||
        t.nodeValues.size() != std::size_t(g.nx) * std::size_t(g.nz))
        return -3;
    // The values it was drawn with were stored with it; they can differ from
    // the stored volume's top layer (cut-away nodes are stored as 2e10, and
    // processing may have changed the volume after the terrain was laid).
    if (t.overlayValues.size() != t.nodeValues.size() && !TakeTopValues(g, t))
        return -1;
    TakeVolumeGeometry(g, t);
    doc.Touch();
    return 0;
}

int LayTerrain(CVoxDoc& doc, const std::string& path, int band)
{
    if (!doc.HasVolume() || doc.grid.nx < 2 || doc.grid.ny < 2 || doc.grid.nz < 2)
        return -1;
    SceneObject t;
    if (ReadTerrainGrid(t, path, band) < 0) {
        Ui::message(t.messageText, "错误！");
        return -1;
    }
    if (t.nCol != doc.grid.nx || t.nRow != doc.grid.nz) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "地形网格文件不匹配当前网格数据!\n\n地形网格大小:NX=%d,nZ=%d\n绘图网格大小:NX=%d,nZ=%d",
                      t.nCol, t.nRow, doc.grid.nx, doc.grid.nz);
        Ui::message(buf, "错误!");
        return -3;
    }
    // The new terrain is accepted: the old one goes, and with it its raise.
    RemoveTerrain(doc);
    if (AttachTerrain(doc, t) < 0) {
        Ui::message(t.messageText, "错误！");
        return -4;
    }
    doc.terrain = std::move(t);
    SettleAxes(doc.display, doc.grid.Header());
    return 0;
}

} // namespace vox
