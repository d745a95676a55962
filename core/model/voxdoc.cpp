#include "core/model/voxdoc.h"

namespace vox {

CVoxDoc::CVoxDoc()
{
    ClearVolume();
    ResetSliceState();
}

void CVoxDoc::ClearVolume()
{
    // Fresh objects, so the memory really goes back.
    grid = VolumeGrid{};
    classes = VolumeClasses{};
    meshes = std::vector<IsoMesh>{};
    undo = UndoCopy{};
    points = PointSet{};
    annotations.Reset();
    terrain.reset();
    slices.Clear();
    Touch();
}

void CVoxDoc::SpreadColorScale(double lo, double hi)
{
    const int n = colorScale.count;
    for (int e = 0; e < n; ++e) {
        double v = n > 1 ? lo + (hi - lo) * e / (n - 1) : lo;
        colorScale.values[e] = static_cast<float>(v);
    }
    Touch();
}

} // namespace vox
