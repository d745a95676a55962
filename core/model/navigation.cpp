/*
 * Turns mouse drags, keys and button ids into changes of the camera in ViewState and hands back a
 * NavAction with the work left to the caller. A press stores dragStart and the release measures
 * the drag from it, so the press must come first. A long left drag sets autoRotation and asks for
 * a timer, whose ticks turn the view through AutoRotateTick until a later left release sets it
 * back to 0.
 */
#include "core/model/navigation.h"

#include <algorithm>
#include <cstdlib>

#include "core/model/voxdoc.h"
#include "core/base/ids.h"

namespace vox {

namespace {
bool Accepts(const ViewState& v, ViewPoint p) { return v.dataShown() && v.pictureRect.contains(p); }
} // namespace

// Both buttons remember where they went down.
NavAction LeftPress(ViewState& v, ViewPoint p)
{
    NavAction a;
    if (!Accepts(v, p))
        return a;
    v.dragStart = p;
    a.handled = true;
    return a;
}

NavAction LeftRelease(ViewState& v, ViewPoint p)
{
    NavAction a;
    if (!Accepts(v, p))
        return a;
    a.handled = true;
    v.dragEnd = p;
    const int dx = p.x - v.dragStart.x;
    const int dy = p.y - v.dragStart.y;

    // Tested before auto-rotation, so a drag that tilts a slice leaves a running rotation going.
    // Only dx counts: 100 pixels to the right give a tilt of 0.5.
    if (v.sliceRotationMode && v.sliceMode) {
        a.rotateSlice = true;
        a.sliceTilt = dx * 0.005;
        a.redraw = true;
        return a;
    }
    // While the view is turning, a release only stops it: the drag's length is ignored and the
    // angles stay as they are.
    if (v.autoRotation != 0) {
        v.autoRotation = 0;
        a.stopTimer = true;
        a.redraw = true; // a picture drawn coarser while turning is drawn again at its full rate
        return a;
    }
    const bool vertical = std::abs(dy) > std::abs(dx);
    const int dominant = vertical ? dy : dx;
    // A drag of exactly 150 pixels still turns by hand: dx 100 and dy -50 add 20 degrees to angleY
    // and take 10 from angleX.
    if (std::abs(dominant) <= kAutoRotateThreshold) {
        v.angleY += 0.2 * dx;
        v.angleX += 0.2 * dy;
        a.showAngles = true;
        a.redraw = true;
        return a;
    }
    if (vertical)
        v.autoRotation = dy > 0 ? 1 : -1;
    else
        v.autoRotation = dx > 0 ? 2 : -2;
    a.startTimer = true;
    // A longer drag turns faster: 300 pixels give an interval of 50 ms, 151 give 99. The divisor
    // is above the threshold here, so it cannot be zero.
    a.timerInterval = 15000 / std::abs(dominant);
    return a;
}

NavAction AutoRotateTick(ViewState& v)
{
    NavAction a;
    if (v.drawing)
        return a;
    switch (v.autoRotation) {
    case 1: v.angleX += 20; break;
    case -1: v.angleX -= 20; break;
    case 2: v.angleY += 20; break;
    case -2: v.angleY -= 20; break;
    // A tick that finds the rotation already stopped ends here, with no redraw.
    default: return a;
    }
    a.handled = true;
    a.redraw = true;
    return a;
}

NavAction RightPress(ViewState& v, ViewPoint p) { return LeftPress(v, p); }

NavAction RightRelease(ViewState& v, ViewPoint p, float maxScale)
{
    NavAction a;
    if (!Accepts(v, p))
        return a;
    v.dragEnd = p;
    // With maxScale 1, dragging 50 pixels down adds 1 to the distance; dragging up shortens it, to
    // 0 at the least.
    v.viewDistance += maxScale * float(p.y - v.dragStart.y) * 0.02f;
    if (v.viewDistance <= 0)
        v.viewDistance = 0;
    a.handled = true;
    a.redraw = true;
    return a;
}

NavAction KeyDown(ViewState& v, NavKey key)
{
    NavAction a;
    if (!v.dataShown())
        return a;
    switch (key) {
    case NavKey::Up: v.viewDistance -= 0.1f; break;
    case NavKey::Down: v.viewDistance += 0.1f; break;
    case NavKey::Left:
    case NavKey::Right: break;
    case NavKey::Other: a.redraw = true; return a; // passes on to its normal destination
    }
    a.handled = true;
    a.redraw = true;
    return a;
}

NavAction MoveButton(ViewState& v, int id, const CVoxDoc& doc)
{
    NavAction a;
    if (!v.dataShown())
        return a;
    // Axis (0 x, 1 y, 2 z) and direction of each button.
    int axis = -1, dir = 0;
    switch (id) {
    case ids::form::MoveNear: axis = 2; dir = 1; break;
    case ids::form::MoveFar: axis = 2; dir = -1; break;
    case ids::form::MoveRight: axis = 0; dir = 1; break;
    case ids::form::MoveLeft: axis = 0; dir = -1; break;
    case ids::form::MoveUp: axis = 1; dir = 1; break;
    case ids::form::MoveDown: axis = 1; dir = -1; break;
    // Unknown ids leave here, so axis is 0 to 2 where it serves as an index below.
    default: return a;
    }
    a.handled = true;
    a.redraw = true;
    if (v.cuttingPreview) {
        const double extent[3] = {doc.grid.xMax - doc.grid.xMin, doc.grid.yMax - doc.grid.yMin, doc.grid.zMax - doc.grid.zMin};
        double* lo[3] = {&v.cutX1, &v.cutY1, &v.cutZ1};
        double* hi[3] = {&v.cutX2, &v.cutY2, &v.cutZ2};
        // A tenth of the data's extent: with x from 0 to 200, MoveLeft takes 20 from both cutX1
        // and cutX2, so the box keeps its width.
        const double step = 0.1 * extent[axis] * dir;
        *lo[axis] += step;
        *hi[axis] += step;
        a.showBounds = true;
        return a;
    }
    float* pan[3] = {&v.panX, &v.panY, &v.panZ};
    *pan[axis] += 0.2f * float(dir);
    return a;
}

NavAction RotateButton(ViewState& v, int id)
{
    NavAction a;
    if (!v.dataShown())
        return a;
    switch (id) {
    case ids::form::AngleXUp: v.angleX += 10; break;
    case ids::form::AngleXDown: v.angleX -= 10; break;
    case ids::form::AngleYUp: v.angleY += 10; break;
    case ids::form::AngleYDown: v.angleY -= 10; break;
    case ids::form::AngleZUp: v.angleZ += 10; break;
    case ids::form::AngleZDown: v.angleZ -= 10; break;
    default: return a;
    }
    a.handled = true;
    a.showAngles = true;
    a.redraw = true;
    return a;
}

NavAction ApplyAngles(ViewState& v, double ax, double ay, double az)
{
    NavAction a;
    if (!v.dataShown())
        return a;
    v.angleX = ax;
    v.angleY = ay;
    v.angleZ = az;
    a.handled = true;
    a.redraw = true;
    return a;
}

NavAction ResetCamera(ViewState& v)
{
    v.angleX = v.angleY = v.angleZ = 0;
    v.panX = v.panY = v.panZ = 0;
    // Equal to the default in ViewState; change both together, or a reset view will differ from a
    // new one.
    v.viewDistance = 5.0f;
    v.exportScaleX = v.exportScaleY = v.exportScaleZ = 1.0f;
    v.dragStart = v.dragEnd = ViewPoint{};
    NavAction a;
    a.handled = true;
    a.showAngles = true;
    a.redraw = true;
    return a;
}

} // namespace vox
