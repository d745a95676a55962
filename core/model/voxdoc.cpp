#include "core/model/voxdoc.h"

namespace vox {

CVoxDoc::CVoxDoc()
{
    ClearVolume();
}

void CVoxDoc::ClearVolume()
{
    // Swap with empty vectors so the memory really goes back.
    std::vector<float>().swap(values);
    std::vector<float>().swap(pointX);
    std::vector<float>().swap(pointY);
    std::vector<float>().swap(pointZ);
    std::vector<float>().swap(undoValues);
    std::vector<int>().swap(classOfNode);
    std::vector<int>().swap(groupOfClass);
    std::vector<ClassGroup>().swap(groups);
    std::vector<IsoMesh>().swap(meshes);
    nx = ny = nz = 0;
    pointCount = 0;
    distinctX = distinctY = distinctZ = 0;
    undoAvailable = false;
    Touch();
}

void CVoxDoc::SpreadColorScale()
{
    const int n = colorScale.count;
    for (int e = 0; e < n; ++e) {
        double v = n > 1 ? valueMin + (valueMax - valueMin) * e / (n - 1) : valueMin;
        colorScale.values[e] = static_cast<float>(v);
    }
    Touch();
}

} // namespace vox
