#include "core/volume/loading.h"

#include <algorithm>

#include "core/volume/isosurface.h"
#include "core/volume/classify.h"

namespace vox {

int LayerCount(const CVoxDoc& doc, const ViewState& view)
{
    const int n = (view.rawPointsShown || doc.displayMode == 1) ? doc.groupCount() : doc.meshCount();
    return std::clamp(n, 0, ViewState::kMaxLayers);
}

void ResetLayerStates(const CVoxDoc& doc, ViewState& view)
{
    view.layerStates.fill(0);
    const int n = LayerCount(doc, view);
    std::fill_n(view.layerStates.begin(), n, doc.layersStartChecked ? LayerShown : LayerHidden);
}

int PrepareVolumeDisplay(CVoxDoc& doc, ViewState& view)
{
    auto fail = [&] {
        view.dataShown = false;
        view.rawPointsShown = false;
        return -1;
    };
    view.rawPointsShown = false;
    if (ClassifyNodes(doc) != 0)
        return fail();
    if (doc.displayMode == 0) {
        if (GroupClasses(doc) < 0)
            return fail();
        if (BuildIsosurfaces(doc) < 0) {
            // "内存不足！" was shown; the volume stays, without surfaces.
            ResetLayerStates(doc, view);
            view.dataShown = true;
            return -1;
        }
    } else {
        if (GroupClassesIndexed(doc) < 0)
            return fail();
    }
    ResetLayerStates(doc, view);
    view.dataShown = true;
    doc.undoAvailable = false;
    std::vector<float>().swap(doc.undoValues);
    doc.Touch();
    return 0;
}

} // namespace vox
