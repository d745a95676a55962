#pragma once
// The point annotations in the picture: a small 3D cross on every n-th
// point and, while a label column is chosen, the point's label beside it.
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "render/frame.h"

namespace vox {

// The cross's half-width m, in normalised picture units: the symbol scale
// times a 24th of one volume cell along X (2/(nx - 1)), the cell counting as
// at least kMinCrossCell (a quarter of the box, so that the cross stays in
// sight on fine grids and has a size without a volume).
constexpr float kMinCrossCell = 0.5f;
float AnnotationCrossSize(const AnnotationSet& set, const FrameGrid& grid);

// The labels' text size: the text scale times 0.2, the height of the axis
// titles (a 50th of the box would not be legible in a picture of usual size).
inline float AnnotationTextSize(const AnnotationSet& set) { return set.postTextScale * 0.2f; }

// The normalised position of point i: each axis with a chosen column maps
// its coordinate into the box; an axis without one lies just outside the
// box, at +1.1 on the front side and -1.1 on the back side.
std::array<float, 3> AnnotationPosition(const AnnotationSet& set, int i, const FrameGrid& grid);

// The label's turns about X (a) and then Y (b), by the columns chosen and the side.
std::array<float, 2> AnnotationLabelTurns(const AnnotationSet& set, const ViewState& view);

// Draws points 0, n, 2n, … (n the interval) of the document's annotations:
// three boxes of m × 3m × m, 3m × m × m and m × m × 3m (half-sizes) in the
// symbol colour, and the label at the point in the font colour.
void DrawAnnotations(const CVoxDoc& doc, const ViewState& view, const FrameGrid& grid);

} // namespace vox
