/*
 * Gives volume nodes the index of the colour scale entry their value reaches, or -1. ClassifyNodes
 * builds one ClassMapper for the whole volume; ClassOf builds one per call, checking the scale's
 * order each time, so it suits single values.
 */
#include "core/doc/classify.h"

#include <algorithm>
#include <new>

#include "core/color/colorscale.h"
#include "core/doc/voxdoc.h"
#include "core/platform/ui.h"

namespace vox {

// values_ points into the scale's own storage, so the scale must outlive the mapper and not be
// resized meanwhile.
ClassMapper::ClassMapper(const ColorScale& scale, double valueMin, double valueMax)
    : values_(scale.values.data()), count_(scale.UsedCount()), valueMin_(valueMin), valueMax_(valueMax)
{
    ascending_ = std::is_sorted(values_, values_ + count_);
}

int ClassMapper::operator()(float v) const
{
    if (v >= 1.0e10f || v != v) // blank, or not a number at all
        return -1;
    if (double(v) < valueMin_)
        return 0;
    if (double(v) > valueMax_)
        return -1;
    // For entries 1, 2, 3 a value of 2 gives 1, and 0.5 gives -1.
    if (ascending_)
        return int(std::upper_bound(values_, values_ + count_, v) - values_) - 1;
    int k = 0;
    while (k < count_ && values_[k] <= v)
        ++k;
    return k - 1;
}

int ClassOf(const CVoxDoc& doc, float v)
{
    return ClassMapper(doc.colorScale, doc.valueMin, doc.valueMax)(v);
}

int ClassifyNodes(CVoxDoc& doc)
{
    const std::size_t n = doc.NodeCount();
    // Swapping with an empty vector frees the old classes before the new allocation; clear() would
    // keep their memory.
    std::vector<int>().swap(doc.classOfNode);
    try {
        doc.classOfNode.resize(n);
    } catch (const std::bad_alloc&) {
        Ui::message("分配内存失败！");
        doc.ClearVolume();
        return -1;
    }
    const ClassMapper classOf(doc.colorScale, doc.valueMin, doc.valueMax);
    bool anyUndrawn = false;
    const float* v = doc.values.data();
    int* c = doc.classOfNode.data();
    for (std::size_t i = 0; i < n; ++i) {
        c[i] = classOf(v[i]);
        anyUndrawn |= c[i] < 0;
    }
    if (anyUndrawn)
        doc.wholeVolumeDrawable = false;
    return 0;
}

} // namespace vox
