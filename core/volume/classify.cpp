#include "core/volume/classify.h"

#include <algorithm>
#include <new>

#include "core/model/colorscale.h"
#include "core/model/voxdoc.h"
#include "core/base/ui.h"

namespace vox {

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
    doc.Touch();
    return 0;
}

} // namespace vox

namespace vox {

int FindGroup(const CVoxDoc& doc, int n, int c)
{
    n = std::min(n, doc.groupCount());
    for (int g = 0; g < n; ++g)
        if (doc.groups[g].classIndex == c)
            return g;
    return -1;
}

namespace {

// Group lookup by class in constant time: classes -1 .. count-1 map to slots 0 .. count.
class GroupIndex {
public:
    explicit GroupIndex(int count) : slot_(std::size_t(count) + 1, -1) {}
    int& operator[](int c) { return slot_[std::size_t(c + 1)]; }
private:
    std::vector<int> slot_;
};

void SortGroups(CVoxDoc& doc)
{
    ProgressScope progress(Ui::progress(), "排序中...", 0, doc.groupCount(), 1);
    for (int p = 0; p < doc.groupCount(); ++p)
        progress.Step();
    // Classes are distinct, so the order by class is the only order there is.
    std::sort(doc.groups.begin(), doc.groups.end(),
              [](const ClassGroup& a, const ClassGroup& b) { return a.classIndex < b.classIndex; });
}

bool BuildGroupOfClass(CVoxDoc& doc)
{
    std::vector<int>().swap(doc.groupOfClass);
    try {
        doc.groupOfClass.assign(std::size_t(doc.colorScale.UsedCount()), -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int g = 0; g < doc.groupCount(); ++g) {
        const int c = doc.groups[g].classIndex;
        if (c >= 0 && c < int(doc.groupOfClass.size()))
            doc.groupOfClass[c] = g;
    }
    return true;
}

int NoMemory(CVoxDoc& doc)
{
    Ui::message("分配内存失败！");
    doc.ClearVolume();
    return -1;
}

} // namespace

int GroupClasses(CVoxDoc& doc)
{
    if (doc.nx < 2 || doc.ny < 2 || doc.nz < 2 || doc.classOfNode.size() != doc.NodeCount())
        return 0;
    doc.dx = float((doc.xMax - doc.xMin) / (doc.nx - 1));
    doc.dy = float((doc.yMax - doc.yMin) / (doc.ny - 1));
    doc.dz = float((doc.zMax - doc.zMin) / (doc.nz - 1));
    doc.groups.clear();
    try {
        const int count = doc.colorScale.UsedCount();
        GroupIndex index(count);
        const std::size_t n = doc.NodeCount();
        ProgressScope progress(Ui::progress(), "正在计算...", 0, static_cast<int>(n), 100);
        const int* cls = doc.classOfNode.data();
        std::size_t node = 0;
        for (int k = 0; k < doc.nz; ++k)
            for (int j = 0; j < doc.ny; ++j)
                for (int i = 0; i < doc.nx; ++i, ++node) {
                    if (node % 100 == 0)
                        progress.Step();
                    const int c = cls[node];
                    if (c < 0 || c >= count)
                        continue;
                    int& g = index[c];
                    if (g < 0) {
                        g = doc.groupCount();
                        doc.groups.push_back(ClassGroup{});
                        doc.groups.back().classIndex = c;
                    }
                    ClassGroup& grp = doc.groups[std::size_t(g)];
                    grp.iMin = std::min(grp.iMin, i);
                    grp.iMax = std::max(grp.iMax, i);
                    grp.jMin = std::min(grp.jMin, j);
                    grp.jMax = std::max(grp.jMax, j);
                    grp.kMin = std::min(grp.kMin, k);
                    grp.kMax = std::max(grp.kMax, k);
                }
    } catch (const std::bad_alloc&) {
        return NoMemory(doc);
    }
    SortGroups(doc);
    doc.Touch();
    return doc.groupCount();
}

int GroupClassesIndexed(CVoxDoc& doc)
{
    const int n = GroupClasses(doc);
    if (n < 0)
        return n;
    if (!BuildGroupOfClass(doc))
        return NoMemory(doc);
    doc.Touch();
    return n;
}

int GroupPoints(CVoxDoc& doc)
{
    doc.groups.clear();
    const int points = std::min<int>(doc.pointCount, static_cast<int>(doc.values.size()));
    try {
        const int count = doc.colorScale.UsedCount();
        GroupIndex index(count);
        const ClassMapper classOf(doc.colorScale, doc.valueMin, doc.valueMax);
        ProgressScope progress(Ui::progress(), "正在计算...", 0, points, 100);
        for (int p = 0; p < points; ++p) {
            if (p % 100 == 0)
                progress.Step();
            const int c = classOf(doc.values[std::size_t(p)]);
            int& g = index[c];
            if (g < 0) {
                g = doc.groupCount();
                doc.groups.push_back(ClassGroup{});
                doc.groups.back().classIndex = c;
            }
        }
    } catch (const std::bad_alloc&) {
        return NoMemory(doc);
    }
    SortGroups(doc);
    if (!BuildGroupOfClass(doc))
        return NoMemory(doc);
    doc.Touch();
    return doc.groupCount();
}

} // namespace vox
