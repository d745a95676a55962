#pragma once
// The cutting box: a box of grid nodes removed from the display (class
// kRemovedClass) so that the inside of the volume can be seen. The values are
// not changed; the cut lasts until the classes are next computed from them.
#include <cstddef>

#include "core/base/result.h"

namespace vox {

class CVoxDoc;
class ProgressReporter;
class VolumeStore;
struct ViewState;

inline constexpr int kRemovedClass = -100;

// The node index a world coordinate falls on along one axis: the quotient
// (coordinate - min)/spacing, taken as the whole number it lies within 1e-9
// (relative) of, truncated toward zero. A zero spacing gives 0.
long long CutNodeIndex(double coordinate, double min, double spacing);

struct GridHeader;
// The nodes [first, last] of axis a (0 x, 1 y, 2 z) that the bounds [b1, b2]
// hold, as ApplyCut takes them; first > last: none.
void CutNodeRange(const GridHeader& grid, int a, double b1, double b2, long long& first, long long& last);

// The six bounds of "切割" (x1, x2, y1, y2, z1, z2, world units) checked and
// clamped as the command takes them. All six 0: Nothing (the box cuts
// nothing; bounds left as they are); a lower bound not below or equal to
// its upper one: Reversed (bounds left as they are); otherwise Cut, each
// bound clamped to the grid's extents in place and first/last the nodes the
// box holds along each axis (first > last: none). With Nothing and Reversed
// first > last on every axis.
enum class CutBoxCheck { Nothing, Reversed, Cut };
CutBoxCheck ClampCutBox(const GridHeader& grid, double bounds[6], long long first[3], long long last[3]);

// Rebuilds classOfNode with every node inside the box (bounds in world units,
// each node at min + index*spacing) in kRemovedClass and every other node in
// the class of its value; clears the whole-volume shortcut. An axis whose
// lower bound lies above its upper one after clamping to the grid removes
// nothing; along an axis of zero spacing every node sits at its minimum.
// The new array is allocated before the old one goes. Fails with -1 and
// "分配内存失败！" after ClearVolume, or with -2 and the message of values
// that could not be read (the classes as they were). Shows nothing.
Result ApplyCut(CVoxDoc& doc, double x1, double x2, double y1, double y2, double z1, double z2);
// The same over the values of `store` (the document's header and node
// count): the whole array at once when the store holds it, else z-slab by
// z-slab, with the same classes.
Result ApplyCut(CVoxDoc& doc, const VolumeStore& store, double x1, double x2, double y1, double y2, double z1,
                double z2);

// "切割" on the view's six bounds: nothing when all six are 0; a lower bound
// above its upper one fails with -2 and "切割体大小设置不正确！"; the bounds
// are then clamped to the grid (and stay so in the view); with raw points
// shown nothing more happens. Then the cut, the groups (their progress on
// `progress`; nullptr: none) and, in isosurface mode, the meshes, and the
// layer states: `rebuilt` says the layers were rebuilt. Fails with -1 when
// memory ran out (the volume is gone) or the values could not be read
// (nothing changed), with the message to show (empty when the isosurface
// build showed its own).
Result CutCommand(CVoxDoc& doc, ViewState& view, ProgressReporter* progress, bool& rebuilt);

// The scroll bar of the selected bound: the extent of its axis, the node
// count (the scroll range is 0 .. count - 1) and the bound's node index.
struct BoundScroller {
    double min = 0, max = 0;
    int count = 0;
    int position = 0;
};
BoundScroller BoundOnScroller(const CVoxDoc& doc, const ViewState& view);
// Moves the selected bound to the node at position (clamped to the axis).
void SetBoundFromScroller(const CVoxDoc& doc, ViewState& view, int position);
// The selected bound (0..5: x1, x2, y1, y2, z1, z2) of the view.
double& SelectedBound(ViewState& view);

} // namespace vox
