#pragma once
// What happens once a volume is in the document and its display mode is
// chosen: the nodes are classified and grouped, the isosurfaces built in
// isosurface mode, the layer states reset, and the view marked as showing it.
#include "core/base/result.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

namespace vox {

// Layers of the current display: groups in voxel mode and for raw points,
// meshes in isosurface mode.
int LayerCount(const CVoxDoc& doc, const ViewState& view);

// Resets every layer state to the document's layersStartChecked (1 or 0).
void ResetLayerStates(const CVoxDoc& doc, ViewState& view);

// Classifies and groups the loaded volume for doc.display.displayMode (building the
// isosurfaces in mode 0), resets the layer states, shows the volume and drops
// the undo copy, reporting on the call's own progress object (nullptr: none;
// the classification reports there when it may be stopped, the grouping and
// the isosurface build always). When memory runs out the volume is cleared
// and the view shows nothing, except when only the isosurfaces did not fit
// (the volume stays, without surfaces); the result carries the message.
// settleAxes false keeps the axes as they are (a scene file brings its own).
// The view shows nothing while the work runs. cancellable: the user may stop
// the work through the progress object: Result::Cancelled(), the volume and
// the undo copy stay, no classes, groups or surfaces are left, and the view
// shows nothing. (PrepareVolumeDisplayShown in core/service/shownsteps.h is
// this on Ui's indicator, its message shown.)
Result PrepareVolumeDisplay(CVoxDoc& doc, ViewState& view, ProgressReporter* progress, bool cancellable,
                            bool settleAxes = true);

} // namespace vox
