#pragma once
// The frame box around the volume, its axis arrows and titles, the ticks and
// labels on the selected edges, and the direction pointer in the corner.
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"

namespace vox {

// Fills in the axis defaults, then (with showFrame) draws the magenta box
// from -1.15 to 1.15, the three arrows and the axis titles ("x", "y", "z"
// for empty titles).
void DrawFrame(const CVoxDoc& doc);
// Ticks and labels on every selected edge of every axis (with showFrame).
// Labels turn with the view's angles so that they keep facing the viewer.
void DrawTicks(const CVoxDoc& doc, const ViewState& view);
// The yellow direction pointer with its own camera, in the lower-left corner,
// turned like the volume (with showPointer). Empty titles become "X", "Y", "Z".
void DrawPointer(const CVoxDoc& doc, const ViewState& view);

} // namespace vox
