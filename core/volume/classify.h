#pragma once
// Colour classes of the volume's nodes.
#include <map>
#include <vector>

#include "core/base/blank.h"
#include "core/base/progress.h"
#include "core/base/result.h"

namespace vox {

class CVoxDoc;
class ColorScale;
class VolumeStore;

// Maps node values to colour classes with one scale and one value range:
// -1 for a value of 1e10 or more, above the range or below the first entry;
// 0 below the range; otherwise the index of the last entry the value reaches.
// Ascending scales are searched by bisection, others entry by entry as the
// class rule reads (stop at the first entry above the value).
class ClassMapper {
public:
    ClassMapper(const ColorScale& scale, double valueMin, double valueMax);
    int operator()(float v) const;
    // True when operator()(v) is c >= 0, told by two comparisons with c's
    // entry and the next (an ascending scale only): a volume's neighbouring
    // nodes mostly share a class.
    bool Keeps(float v, int c) const
    {
        return ascending_ && c >= 0 && double(v) >= valueMin_ && double(v) <= valueMax_ && !IsNoValue(v) &&
               values_[c] <= v && (c + 1 == count_ || v < values_[c + 1]);
    }

private:
    const float* values_;
    int count_;
    double valueMin_, valueMax_;
    bool ascending_;
};

// The class of one value under the document's scale and value range.
int ClassOf(const CVoxDoc& doc, float v);

// Fills classOfNode for every node; clears wholeVolumeDrawable when a node
// gets a class below 0. Fails (-1) with "分配内存失败！" after ClearVolume.
// progress, when given, shows "正在计算..."; with cancellable "取消" is
// offered there, and when the user stops the work classOfNode is released
// and Result::Cancelled() returned. Shows nothing itself.
Result ClassifyNodes(CVoxDoc& doc, ProgressReporter* progress = nullptr, bool cancellable = false);
// The same over the values of `store` (the document's header and node
// count): a store that holds the whole array is classified in parallel
// blocks of it, any other z-slab by z-slab, with the same classes. A slab
// that cannot be read fails (-1) with its message, classOfNode released.
Result ClassifyNodes(CVoxDoc& doc, const VolumeStore& store, ProgressReporter* progress = nullptr,
                     bool cancellable = false);

// Class -> node count of the document's classOfNode, in ascending class
// order (one counting pass; classes without a node are left out).
std::map<int, long long> ClassHistogram(const CVoxDoc& doc);

} // namespace vox

namespace vox {

// The index of the first of the first n groups whose class is c, or -1.
int FindGroup(const CVoxDoc& doc, int n, int c);

// Groups the classified nodes by class (one group per class that occurs,
// sorted by class, each with the bounding box of its node indices; their
// number is then doc.GroupCount()) and sets the node spacing. Progress on
// `progress` (nullptr: none): "正在计算..." every 100 nodes, then "排序中...".
// Fails (-1) with "分配内存失败！" after ClearVolume. cancellable: "取消" is
// offered; when the user stops the work, no groups are left and
// Result::Cancelled() is returned.
Result GroupClasses(CVoxDoc& doc, ProgressReporter* progress = nullptr, bool cancellable = false);
// The same, and groupOfClass: for every scale entry the index of its group, or -1.
Result GroupClassesIndexed(CVoxDoc& doc, ProgressReporter* progress = nullptr, bool cancellable = false);
// The same grouping over the scattered points (values holds one value per
// point); keeps a group for class -1 too; boxes stay empty.
Result GroupPoints(CVoxDoc& doc, ProgressReporter* progress = nullptr);

} // namespace vox
