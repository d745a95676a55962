#pragma once
// The volume the drawing benchmarks share: n nodes a side over 0 .. n-1, with
// smooth waves of values in -3 .. 3 and the document's scale spread over them.
#include <cmath>
#include <cstddef>

#include "core/model/voxdoc.h"

namespace voxbench {

inline void FillWaveVolume(vox::CVoxDoc& doc, int n)
{
    doc.grid.nx = doc.grid.ny = doc.grid.nz = n;
    doc.grid.xMax = doc.grid.yMax = doc.grid.zMax = n - 1;
    doc.grid.values.resize(doc.NodeCount());
    std::size_t at = 0;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i, ++at)
                doc.grid.values[at] = float(std::sin(i * 0.07) + std::cos(j * 0.05) + std::sin((i + k) * 0.04));
    doc.grid.valueMin = -3;
    doc.grid.valueMax = 3;
    doc.SpreadColorScale();
}

} // namespace voxbench
