#include "app/controllers/processcontroller.h"

#include <QDialog>

#include "app/dialogs/processmethoddialog.h"
#include "core/base/ids.h"
#include "app/settings.h"
#include "core/base/ui.h"
#include "core/service/shownsteps.h"
#include "core/store/storedoc.h"
#include "core/volume/processing.h"

namespace vox::app {

CommandHandlers ProcessController::Handlers()
{
    using namespace ids::cmd;
    return {
        {ProcessParameters, [this] { OnParameters(); }},
        {EdgeDetection, [this] { OnEdgeDetection(); }},
        {Coherence, [this] { OnCoherence(); }},
        {Filter, [this] { OnFilter(); }},
        {Undo, [this] { OnUndo(); }},
    };
}

void ProcessController::OnParameters()
{
    // Declared before the dialog, so drawing stays suspended until the dialog is gone.
    SuspendDrawing suspended(c_.view);
    CProcessMethodDlg dialog(c_.doc.processing, c_.dialogs.parent());
    if (c_.dialogs.run(dialog) == QDialog::Accepted)
        c_.doc.processing = dialog.params();
}

void ProcessController::OnEdgeDetection()
{
    if (c_.view.sliceMode)
        sliceStep(true);
    else
        volumeStep(int(VolumeStep::EdgeDetection));
}

void ProcessController::OnFilter()
{
    if (c_.view.sliceMode)
        sliceStep(false);
    else
        volumeStep(int(VolumeStep::Filter));
}

void ProcessController::OnCoherence()
{
    // Coherence has no slice form, and it is not run again while the undo record marks it as done.
    if (c_.view.sliceMode || c_.doc.undo.coherenceDone)
        return;
    volumeStep(int(VolumeStep::Coherence));
}

void ProcessController::OnUndo()
{
    if (c_.view.sliceMode) {
        if (VolumeSlice* s = c_.doc.slices.Selected()) {
            s->processed = false; // drawn from the node classes again
            c_.doc.slices.Touch();
        }
        c_.doc.undo.coherenceDone = false;
        c_.surface.redraw();
        c_.surface.notifyCommandState();
        return;
    }
    int done = 0;
    if (!c_.doc.undo.available && c_.doc.store.region) {
        // Nothing processed since the region of the cutting box was read: back to the store's overview.
        bool shown = false;
        {
            WaitCursor wait;
            ShowResult(ShowStoreOverview(c_.doc, c_.view, &Ui::progress(), shown));
        }
        done = shown ? 1 : 0;
        c_.surface.showBounds();
        if (shown)
            storeNote();
        else if (!c_.view.dataShown())
            c_.surface.clearLayers(); // stopped or failed, the region stays shown
    } else {
        WaitCursor wait;
        done = UndoVolumeShown(c_.doc, c_.view, true);
    }
    if (done > 0)
        showRebuilt();
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

void ProcessController::volumeStep(int step)
{
    if (!c_.doc.HasVolume() || c_.view.rawPointsShown())
        return;
    // The step and the new classes and surfaces are built beside the
    // document: until they are all there, the picture shows what it showed,
    // and a stop ("取消", Escape) or a failure leaves everything as it was.
    int done = 0;
    {
        WaitCursor wait;
        done = ProcessVolumeShown(c_.doc, c_.view, VolumeStep(step), true);
    }
    if (done > 0) {
        showRebuilt();
        storeNote();
    }
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

void ProcessController::showRebuilt()
{
    const int mode = c_.doc.display.displayMode;
    if (mode != 0 && mode != 1 && mode != 2)
        return; // a display mode without layers
    if (!c_.view.dataShown()) {
        c_.surface.clearLayers();
        return;
    }
    // The layer list, the cutting controls and the scroll bar of the selected bound.
    c_.surface.showLayers();
}

void ProcessController::storeNote()
{
    const std::string note = ShownStoreNote(c_.doc);
    if (!note.empty() && c_.statusMessage)
        c_.statusMessage(QStringLiteral("多尺度数据：") + QString::fromStdString(note));
}

void ProcessController::sliceStep(bool edgeDetection)
{
    VolumeSlice* s = c_.doc.slices.Selected();
    if (!s || !c_.doc.HasVolume())
        return;
    {
        WaitCursor wait;
        RunSliceStepShown(c_.doc, *s, edgeDetection);
    }
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

} // namespace vox::app
