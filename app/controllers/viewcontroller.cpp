#include "app/controllers/viewcontroller.h"

#include <QDialog>

#include "app/dialogs/colordialogs.h"
#include "app/dialogs/displaysheet.h"
#include "core/base/ids.h"
#include "core/base/ui.h"

namespace vox::app {

CommandHandlers ViewController::Handlers()
{
    return {{ids::cmd::AdjustColorScale, [this] { OnAdjustColorScale(); }},
            {ids::cmd::DisplayParameters, [this] { OnDisplayParameters(); }}};
}

void ViewController::OnAdjustColorScale()
{
    CColorManageDlg dialog(c_.dialogs.parent());
    dialog.setEntries(c_.doc.colorScale);
    if (c_.dialogs.run(dialog) != QDialog::Accepted)
        return;
    WaitCursor wait;
    ColorScale& scale = c_.doc.colorScale;
    scale.count = dialog.scale().count;
    scale.values = dialog.scale().values;
    scale.colors = dialog.scale().colors;
    // New colours leave the values as they are: a step that can be undone stays so.
    UndoCopy undo = std::move(c_.doc.undo);
    c_.doc.undo = UndoCopy{};
    // Nothing is drawn while the classes, groups and surfaces are rebuilt.
    c_.view.shown = Shown::Nothing;
    if (loader_.ShowPreparedVolume())
        c_.doc.undo = std::move(undo);
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

} // namespace vox::app

namespace vox::app {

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
