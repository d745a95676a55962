#include "core/objects/objectlist.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/base/blank.h"
#include "core/base/ui.h"
#include "core/model/axes.h"
#include "core/objects/fieldobjects.h"

namespace vox {

GridHeader ObjectSceneBox(const SceneObject& o)
{
    GridHeader h;
    h.xMin = o.xMin, h.xMax = o.xMax, h.yMin = o.yMin, h.yMax = o.yMax, h.zMin = o.zMin, h.zMax = o.zMax;
    if (o.type == kObjectSurface || o.type == kObjectGridSlice || o.type == kObjectTriSurface) {
        if (o.orientation == 0) {
            h.xMin = o.zMin, h.xMax = o.zMax, h.zMin = o.xMin, h.zMax = o.xMax;
        } else if (o.orientation == 1) {
            h.yMin = o.zMin, h.yMax = o.zMax, h.zMin = o.yMin, h.zMax = o.yMax;
        }
    }
    h.valueMin = o.colorMin, h.valueMax = o.colorMax;
    return h;
}

int AddObject(CVoxDoc& doc, ViewState& view, SceneObject object, bool translate)
{
    const bool sceneExisted = view.dataShown();
    if (!sceneExisted) {
        const GridHeader box = ObjectSceneBox(object);
        doc.grid.xMin = box.xMin, doc.grid.xMax = box.xMax;
        doc.grid.yMin = box.yMin, doc.grid.yMax = box.yMax;
        doc.grid.zMin = box.zMin, doc.grid.zMax = box.zMax;
        doc.grid.valueMin = box.valueMin, doc.grid.valueMax = box.valueMax;
        view.placeX = view.placeY = view.placeZ = 0;
        SettleAxes(doc.display, doc.grid.Header());
    }
    object.Place(sceneExisted ? doc.grid.Header() : ObjectSceneBox(object), sceneExisted);
    if (translate) {
        object.translateX = view.placeX;
        object.translateY = view.placeY;
        object.translateZ = view.placeZ;
        view.placeX += 1.0f;
        view.placeY += 1.0f;
        view.placeZ += 1.0f;
    }
    doc.objects->push_back(std::move(object));
    if (!view.dataShown())
        view.shown = Shown::Objects;
    return int(doc.objects->size()) - 1;
}

bool DeleteObject(CVoxDoc& doc, int index)
{
    const int count = int(doc.objects->size());
    if (index == count && doc.terrain) {
        RemoveTerrain(doc);
        return true;
    }
    if (index < 0 || index >= count)
        return false;
    doc.objects->erase(doc.objects->begin() + index);
    return true;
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
    if (ReadSurfaceGrid(t, path, band) < 0) {
        Ui::message(t.messageText, "错误！");
        return -1;
    }
    t.type = kObjectTerrain;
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

std::vector<const SceneObject*> ObjectDrawOrder(const CVoxDoc& doc)
{
    std::vector<const SceneObject*> order;
    for (const SceneObject& o : *doc.objects)
        if (!o.transparent)
            order.push_back(&o);
    for (const SceneObject& o : *doc.objects)
        if (o.transparent && !o.drawnLast)
            order.push_back(&o);
    for (auto it = doc.objects->rbegin(); it != doc.objects->rend(); ++it)
        if (it->drawnLast) {
            // Drawn already when opaque: once only.
            if (it->transparent)
                order.push_back(&*it);
            break;
        }
    if (doc.terrain)
        order.push_back(&*doc.terrain);
    return order;
}

std::vector<std::string> ObjectListRows(const CVoxDoc& doc)
{
    std::vector<std::string> rows;
    for (const SceneObject& o : *doc.objects)
        rows.emplace_back(ObjectTypeName(o.type));
    if (doc.terrain)
        rows.emplace_back("3D表面地形");
    return rows;
}

} // namespace vox
