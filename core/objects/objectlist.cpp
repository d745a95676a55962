/*
 * Adds, places, deletes and orders the scene objects of a document. When nothing is shown yet, a
 * new object's box becomes the grid header's box, and objects added while data is shown are placed
 * against that header. The terrain is held apart from the list but counts as the row after its
 * last one, so DeleteObject and ObjectListRows must agree on that position. The draw order holds
 * pointers into the document, valid only until its list or terrain changes.
 */
#include "core/objects/objectlist.h"

#include <algorithm>
#include <cmath>

#include "core/model/axes.h"
#include "core/objects/objectkinds.h"
#include "core/objects/terrain.h"

namespace vox {

GridHeader ObjectSceneBox(const SceneObject& o)
{
    GridHeader h;
    h.xMin = o.xMin, h.xMax = o.xMax, h.yMin = o.yMin, h.yMax = o.yMax, h.zMin = o.zMin, h.zMax = o.zMax;
    const ObjectKind* kind = FindObjectKind(o.type);
    // Orientation 0 swaps x with z and 1 swaps y with z; other values keep the box. With x 0..10,
    // z 2..5 and orientation 0, the result is x 2..5 and z 0..10.
    if (kind && kind->orientedBox) {
        if (o.orientation == 0) {
            h.xMin = o.zMin, h.xMax = o.zMax, h.zMin = o.xMin, h.zMax = o.xMax;
        } else if (o.orientation == 1) {
            h.yMin = o.zMin, h.yMax = o.zMax, h.zMin = o.yMin, h.zMax = o.yMax;
        }
    }
    h.valueMin = o.colorMin, h.valueMax = o.colorMax;
    return h;
}

void PlaceObject(SceneObject& o, const GridHeader& scene, bool sceneExisted)
{
    if (sceneExisted) {
        o.sceneXMin = scene.xMin, o.sceneXMax = scene.xMax;
        o.sceneYMin = scene.yMin, o.sceneYMax = scene.yMax;
        o.sceneZMin = scene.zMin, o.sceneZMax = scene.zMax;
        o.sceneValueMin = scene.valueMin, o.sceneValueMax = scene.valueMax;
        o.placedInScene = true;
        const ObjectKind* kind = FindObjectKind(o.type);
        if (kind && !kind->scaledIntoScene)
            return;
        const double objectSpan = std::max({o.xMax - o.xMin, o.yMax - o.yMin, o.zMax - o.zMin});
        const double sceneSpan = std::max({scene.xMax - scene.xMin, scene.yMax - scene.yMin, scene.zMax - scene.zMin});
        // A span of zero (or one that is not a number) leaves the scale alone.
        if (objectSpan > 0 && sceneSpan > 0 && std::isfinite(objectSpan / sceneSpan)) {
            // Only the largest extents count: an object spanning 50 in a scene spanning 200 gives
            // 0.25, multiplied into the scale it already has, so placing it twice would scale it
            // twice.
            const double f = objectSpan / sceneSpan;
            o.scaleX *= f;
            o.scaleY *= f;
            o.scaleZ *= f;
        }
        return;
    }
    // The scene argument goes unused here: the object's own ranges are recorded without the
    // orientation swap, and its scale stays as it was.
    o.sceneXMin = o.xMin, o.sceneXMax = o.xMax;
    o.sceneYMin = o.yMin, o.sceneYMax = o.yMax;
    o.sceneZMin = o.zMin, o.sceneZMax = o.zMax;
    o.sceneValueMin = o.colorMin, o.sceneValueMax = o.colorMax;
    o.placedInScene = false;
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
    PlaceObject(object, sceneExisted ? doc.grid.Header() : ObjectSceneBox(object), sceneExisted);
    // The offset is taken before it advances, so after a reset the first translated object sits at
    // 0 and the next at 1 on every axis.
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
    // With three objects, index 3 means the terrain; when there is none, the range check below
    // refuses it.
    if (index == count && doc.terrain) {
        RemoveTerrain(doc);
        return true;
    }
    if (index < 0 || index >= count)
        return false;
    doc.objects->erase(doc.objects->begin() + index);
    return true;
}

std::vector<const SceneObject*> ObjectDrawOrder(const CVoxDoc& doc)
{
    // Opaque objects come first because blending needs what lies behind already drawn.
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
        rows.emplace_back(FindObjectKind(kObjectTerrain)->name);
    return rows;
}

} // namespace vox
