#pragma once
// How mouse drags, arrow keys and the move and rotate buttons change the
// view's camera. The window turns its events into these calls and carries
// out what they ask for (redraw, timer, edit boxes); nothing here needs a window.
#include "core/model/viewstate.h"

namespace vox {

class CVoxDoc;

struct NavAction {
    bool handled = false;        // the input was taken (inside the picture, data shown)
    bool redraw = false;
    bool showAngles = false;     // write the three angles into their edit boxes
    bool showBounds = false;     // write the cutting bounds into their edit boxes
    bool startTimer = false;     // start the auto-rotation timer with timerInterval ms
    int timerInterval = 0;
    bool stopTimer = false;
    bool rotateSlice = false;    // tilt the selected slice by sliceTilt
    double sliceTilt = 0;
};

constexpr int kAutoRotateThreshold = 150; // pixels: a longer drag starts auto-rotation

NavAction LeftPress(ViewState& v, ViewPoint p);
NavAction LeftRelease(ViewState& v, ViewPoint p);
// One tick of the auto-rotation timer. Ignored while a frame is being drawn.
NavAction AutoRotateTick(ViewState& v);
NavAction RightPress(ViewState& v, ViewPoint p);
// maxScale: the largest of the document's stretch factors.
NavAction RightRelease(ViewState& v, ViewPoint p, float maxScale);

enum class NavKey { Up, Down, Left, Right, Other };
// Returns handled = true when the key is consumed (the four arrows while data is shown).
NavAction KeyDown(ViewState& v, NavKey key);

// Move buttons by control id ("近" 1080, "远" 1083, "→" 1086, "←" 1087, "↑" 1088, "↓" 1089).
// With the cutting preview on they move both bounds of the cutting box instead.
NavAction MoveButton(ViewState& v, int id, const CVoxDoc& doc);
// Rotate buttons 1132..1137 ("▲"/"▼" for x, y, z).
NavAction RotateButton(ViewState& v, int id);
// "应用": the angles typed into the edit boxes.
NavAction ApplyAngles(ViewState& v, double ax, double ay, double az);
// "还原": angles and pan 0, distance 5, export scales 1, drag points forgotten. Always active.
NavAction ResetCamera(ViewState& v);

} // namespace vox
