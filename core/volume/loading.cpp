/*
 * Takes a loaded volume to a state that can be drawn: nodes are classified, classes grouped and,
 * in display mode 0 only, surfaces built from the groups. Grouping works on the classes and the
 * surface build uses up the groups, so that order is fixed. A stage that fails ends the run with
 * the view showing nothing, except that a surface build out of memory still shows the grid.
 */
#include "core/volume/loading.h"

#include <algorithm>

#include "core/model/axes.h"
#include "core/volume/isosurface.h"
#include "core/volume/classify.h"

namespace vox {

int LayerCount(const CVoxDoc& doc, const ViewState& view)
{
    // In mode 0 the surface build has emptied the groups, so the meshes are counted instead.
    const int n = (view.rawPointsShown() || doc.display.displayMode != 0) ? doc.GroupCount() : doc.MeshCount();
    return std::clamp(n, 0, ViewState::kMaxLayers);
}

void ResetLayerStates(const CVoxDoc& doc, ViewState& view)
{
    view.layerStates.fill(0);
    const int n = LayerCount(doc, view);
    // With 3 layers, entries 0 to 2 get the starting state and the rest keep the 0 from the fill.
    std::fill_n(view.layerStates.begin(), n, doc.display.layersStartChecked ? LayerShown : LayerHidden);
}

Result PrepareVolumeDisplay(CVoxDoc& doc, ViewState& view, ProgressReporter* progress, bool cancellable,
                            bool settleAxes)
{
    // Nothing of the volume is shown while its classes and surfaces are built.
    view.shown = Shown::Nothing;
    auto stopped = [&] {
        // No half-built classes, groups or surfaces stay behind.
        doc.classes.classOfNode.Release();
        // Swapping with an empty vector frees the memory, where clear() would keep the capacity.
        std::vector<ClassGroup>().swap(doc.classes.groups);
        std::vector<int>().swap(doc.classes.groupOfClass);
        std::vector<IsoMesh>().swap(doc.meshes);
        view.layerStates.fill(0);
        doc.Touch();
        return Result::Cancelled();
    };
    if (settleAxes)
        SettleAxes(doc.display, doc.grid.Header());
    // The classification shows its progress only where it may be stopped.
    const auto failed = [&](const Result& r) { return r.cancelled() ? stopped() : Result::Fail(-1, r.message); };
    if (const Result r = ClassifyNodes(doc, cancellable ? progress : nullptr, cancellable); !r)
        return failed(r);
    if (doc.display.displayMode == 0) {
        if (const Result r = GroupClasses(doc, progress, cancellable); !r)
            return failed(r);
        IsoBuildOptions options;
        options.cancellable = cancellable;
        options.progress = progress;
        // A stop and a lack of memory both come back negative, so the code is compared before
        // memory is blamed.
        if (const int r = BuildIsosurfaces(doc, options); r < 0) {
            if (r == kWorkCancelled)
                return stopped();
            // The volume stays, without surfaces.
            view.shown = Shown::Grid;
            ResetLayerStates(doc, view);
            return Result::Fail(-1, kIsoOutOfMemory);
        }
    } else {
        if (const Result r = GroupClassesIndexed(doc, progress, cancellable); !r)
            return failed(r);
    }
    view.shown = Shown::Grid;
    ResetLayerStates(doc, view);
    // The early returns above skip this, so only a completed run drops the undo copy here.
    doc.undo.available = false;
    doc.undo.coherenceDone = false;
    std::vector<float>().swap(doc.undo.values);
    doc.Touch();
    return Result::Ok();
}

} // namespace vox
