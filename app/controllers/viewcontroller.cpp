#include "app/controllers/viewcontroller.h"

#include <QDialog>
#include <functional>
#include <utility>

#include "app/dialogs/colordialogs.h"
#include "app/dialogs/displaysheet.h"
#include "core/base/ids.h"
#include "core/base/ui.h"

namespace vox::app {

CommandHandlers ViewController::Handlers()
{
    return {{ids::cmd::AdjustColorScale, [this] { OnAdjustColorScale(); }},
            {ids::cmd::DisplayParameters, [this] { OnDisplayParameters(); }},
            {ids::cmd::VolumeRendering, [this] { OnVolumeRendering(); }}};
}

void ViewController::PrepareAgainOrRestore(const std::function<void()>& change, const std::function<void()>& restore)
{
    WaitCursor wait;
    // What is shown now comes back as it was when the user stops the rebuild
    // ("取消" or Escape beside the progress bar).
    VolumeClasses keptClasses = std::exchange(c_.doc.classes, VolumeClasses{});
    std::vector<IsoMesh> keptMeshes = std::exchange(c_.doc.meshes, {});
    const Shown keptShown = c_.view.shown;
    const auto keptLayers = c_.view.layerStates;
    // The values stay as they are: a step that can be undone stays so.
    UndoCopy undo = std::move(c_.doc.undo);
    c_.doc.undo = UndoCopy{};
    change();
    // Nothing is drawn while the classes, groups and surfaces are rebuilt.
    c_.view.shown = Shown::Nothing;
    switch (loader_.ShowPreparedVolume(true)) {
    case DataLoader::Prepared::Shown:
        c_.doc.undo = std::move(undo);
        break;
    case DataLoader::Prepared::Cancelled:
        restore();
        c_.doc.classes = std::move(keptClasses);
        c_.doc.meshes = std::move(keptMeshes);
        c_.doc.undo = std::move(undo);
        c_.doc.Touch();
        c_.view.shown = keptShown;
        c_.view.layerStates = keptLayers;
        if (c_.view.dataShown())
            c_.surface.showRestoredScene();
        break;
    case DataLoader::Prepared::Failed:
        break;
    }
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

void ViewController::OnAdjustColorScale()
{
    CColorManageDlg dialog(c_.dialogs.parent());
    dialog.setEntries(c_.doc.colorScale);
    if (c_.dialogs.run(dialog) != QDialog::Accepted)
        return;
    ColorScale& scale = c_.doc.colorScale;
    const ColorScale keptScale = scale;
    PrepareAgainOrRestore(
        [&] {
            scale.count = dialog.scale().count;
            scale.values = dialog.scale().values;
            scale.colors = dialog.scale().colors;
        },
        [&] { scale = keptScale; });
}

void ViewController::OnVolumeRendering()
{
    if (c_.view.shown != Shown::Grid || c_.view.sliceMode)
        return;
    DisplaySettings& d = c_.doc.display;
    if (d.displayMode != 0) {
        // Voxels and rays show the same groups: only the drawing changes.
        d.displayMode = d.displayMode == 2 ? 1 : 2;
        c_.doc.Touch();
        c_.surface.redraw();
        c_.surface.notifyCommandState();
        return;
    }
    // From isosurfaces: the groups are made again.
    PrepareAgainOrRestore([&] { d.displayMode = 2; }, [&] { d.displayMode = 0; });
}

void ViewController::OnDisplayParameters()
{
    // The axes follow what is shown: the grid, or the scattered points.
    const auto apply = [this](const DisplaySheetModel& model) {
        const GridHeader range = c_.view.rawPointsShown() ? c_.doc.points.Box() : c_.doc.grid.Header();
        model.Apply(c_.doc.display, range);
        c_.surface.redraw();
    };
    CShowParaSetSheet sheet(c_.doc.display, apply, c_.dialogs.parent());
    c_.dialogs.run(sheet);
    c_.surface.notifyCommandState();
}

} // namespace vox::app
