#pragma once
// Colour classes of the volume's nodes.
#include <vector>

namespace vox {

class CVoxDoc;
class ColorScale;

// Maps node values to colour classes with one scale and one value range:
// -1 for a value of 1e10 or more, above the range or below the first entry;
// 0 below the range; otherwise the index of the last entry the value reaches.
// Ascending scales are searched by bisection, others entry by entry as the
// class rule reads (stop at the first entry above the value).
class ClassMapper {
public:
    ClassMapper(const ColorScale& scale, double valueMin, double valueMax);
    int operator()(float v) const;

private:
    const float* values_;
    int count_;
    double valueMin_, valueMax_;
    bool ascending_;
};

// The class of one value under the document's scale and value range.
int ClassOf(const CVoxDoc& doc, float v);

// Fills classOfNode for every node; clears wholeVolumeDrawable when a node
// gets a class below 0. Returns 0, or -1 after "分配内存失败！" and ClearVolume.
int ClassifyNodes(CVoxDoc& doc);

} // namespace vox
