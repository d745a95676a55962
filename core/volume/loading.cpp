#include "core/volume/loading.h"

#include <algorithm>

#include "core/model/axes.h"
#include "core/volume/isosurface.h"
#include "core/volume/classify.h"

namespace vox {

int LayerCount(const CVoxDoc& doc, const ViewState& view)
{
    const int n = (view.rawPointsShown() || doc.display.displayMode == 1) ? doc.GroupCount() : doc.MeshCount();
    return std::clamp(n, 0, ViewState::kMaxLayers);
}

void ResetLayerStates(const CVoxDoc& doc, ViewState& view)
{
    view.layerStates.fill(0);
    const int n = LayerCount(doc, view);
    std::fill_n(view.layerStates.begin(), n, doc.display.layersStartChecked ? LayerShown : LayerHidden);
}

int PrepareVolumeDisplay(CVoxDoc& doc, ViewState& view, bool settleAxes)
{
    auto fail = [&] {
        view.shown = Shown::Nothing;
        return -1;
    };
    view.shown = Shown::Grid;
    if (settleAxes)
        SettleAxes(doc.display, doc.grid.Header());
    if (ClassifyNodes(doc) != 0)
        return fail();
    if (doc.display.displayMode == 0) {
        if (GroupClasses(doc) < 0)
            return fail();
        if (BuildIsosurfaces(doc) < 0) {
            // "内存不足！" was shown; the volume stays, without surfaces.
            ResetLayerStates(doc, view);
            return -1;
        }
    } else {
        if (GroupClassesIndexed(doc) < 0)
            return fail();
    }
    ResetLayerStates(doc, view);
    doc.undo.available = false;
    doc.undo.coherenceDone = false;
    std::vector<float>().swap(doc.undo.values);
    doc.Touch();
    return 0;
}

} // namespace vox
