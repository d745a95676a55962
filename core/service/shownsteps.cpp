/*
 * Calls the volume steps and boils each Result down to the integer its callers test. A failure
 * goes through ShowResult, whose answer separates success from failure, and the steps that report
 * whether they did anything share StepCode. What counts as success differs between wrappers: 0 for
 * classification and display, 1 for the steps that change data.
 */
#include "core/service/shownsteps.h"

#include "core/base/ui.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/volume/classify.h"
#include "core/volume/cutting.h"
#include "core/volume/loading.h"

namespace vox {

namespace {

// The code these callers have always been given for a step's outcome.
int StepCode(const Result& r, bool applied)
{
    // Tested before ShowResult, so that a stop by the user brings up no message.
    if (r.cancelled())
        return kWorkCancelled;
    if (!ShowResult(r, StepFailureCaption(r)))
        return r.code;
    // The step succeeded either way; 0 tells the caller that it found nothing to do.
    return applied ? 1 : 0;
}

} // namespace

int ClassifyShown(CVoxDoc& doc, bool cancellable)
{
    // Without cancelling the step gets a null reporter, so Ui's indicator stays out of it.
    const Result r = ClassifyNodes(doc, cancellable ? &Ui::progress() : nullptr, cancellable);
    if (r.cancelled())
        return kWorkCancelled;
    return ShowResult(r) ? 0 : -1;
}

int CutCommandShown(CVoxDoc& doc, ViewState& view)
{
    bool rebuilt = false;
    const Result r = CutCommand(doc, view, &Ui::progress(), rebuilt);
    if (!ShowResult(r))
        return r.code;
    return rebuilt ? 1 : 0;
}

int RunVolumeStepShown(CVoxDoc& doc, VolumeStep step)
{
    bool applied = false;
    const Result r = RunVolumeStep(doc, step, &Ui::progress(), &applied);
    return StepCode(r, applied);
}

int ProcessVolumeShown(CVoxDoc& doc, ViewState& view, VolumeStep step, bool cancellable)
{
    bool applied = false;
    const Result r = ProcessVolume(doc, view, step, &Ui::progress(), cancellable, applied);
    return StepCode(r, applied);
}

int UndoVolumeShown(CVoxDoc& doc, ViewState& view, bool cancellable)
{
    bool applied = false;
    const Result r = UndoVolume(doc, view, &Ui::progress(), cancellable, applied);
    return StepCode(r, applied);
}

int RunSliceStepShown(CVoxDoc& doc, VolumeSlice& slice, bool edgeDetection)
{
    // Success is 1 here, as in StepCode, and not the 0 of ClassifyShown.
    return ShowResult(RunSliceStep(doc, slice, edgeDetection)) ? 1 : -1;
}

int PrepareVolumeDisplayShown(CVoxDoc& doc, ViewState& view, bool settleAxes, bool cancellable)
{
    const Result r = PrepareVolumeDisplay(doc, view, &Ui::progress(), cancellable, settleAxes);
    if (r.cancelled())
        return kWorkCancelled;
    return ShowResult(r) ? 0 : -1;
}

} // namespace vox
