#pragma once
// A slice's node values as a file: a Surfer 6 binary grid ("DSBB") or a
// comma-separated table. Both walk the slice as it is drawn, sweep layers
// outer and samples inner, every layer and every sample.
//
// Grid file (little-endian, packed): "DSBB", int16 columns (samples), int16
// rows (sweep layers), the column axis's and the row axis's extents and the
// volume's value range as pairs of float64, then rows × columns float32, row
// by row. A sample outside the grid or a node without a value is written as
// Surfer's blank value.
//
// Table: one line "%f,%f,%f" per node that exists and holds a value: the two
// world coordinates of the slice's plane (X slice: y, z; Y: x, z; Z: x, y)
// and the value.
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/formats/surfergrid.h"
#include "core/model/voxdoc.h"

namespace vox {

constexpr int kSurferMaxCount = 32767; // the grid file keeps its counts in 16 bits

// Write through a temporary file renamed into place; on failure they leave
// no file behind and fail with -1 and their message. A slice whose counts do
// not match the grid's values, or one wider or longer than 32,767 nodes
// (grid file only), is refused with the same message. Show nothing.
Result WriteSliceGridData(const std::string& path, const VolumeSlice& slice, const VolumeGrid& grid); // "写入文件失败！"
Result WriteSliceTableData(const std::string& path, const VolumeSlice& slice, const VolumeGrid& grid); // "写入文件出错！"

// The nodes a slice samples gathered from a volume that is not in memory (a
// chunked store): m sweep layers of n samples, row by row, a sample outside
// the grid as kBlankValue; and the volume's value range. The writers give
// the same files from it as from the grid.
struct SliceNodeValues {
    std::vector<float> values;
    double valueMin = 0, valueMax = 0;
};
Result WriteSliceGridData(const std::string& path, const VolumeSlice& slice, const SliceNodeValues& nodes);
Result WriteSliceTableData(const std::string& path, const VolumeSlice& slice, const SliceNodeValues& nodes);
void CountSliceNodes(const VolumeSlice& slice, const SliceNodeValues& image, long long& nodes, long long& outside);

// The writer "输出" uses for a name given without the dialog's file type: the
// grid file for a name ending in ".grd" (any case), the table otherwise.
bool IsSliceGridName(const std::string& path);
inline Result WriteSliceDataByName(const std::string& path, const VolumeSlice& slice, const VolumeGrid& grid)
{
    return IsSliceGridName(path) ? WriteSliceGridData(path, slice, grid) : WriteSliceTableData(path, slice, grid);
}
inline Result WriteSliceDataByName(const std::string& path, const VolumeSlice& slice, const SliceNodeValues& nodes)
{
    return IsSliceGridName(path) ? WriteSliceGridData(path, slice, nodes) : WriteSliceTableData(path, slice, nodes);
}

// The slice's samples that lie on a node holding a value (nodes) and those
// outside the grid (outside), over every sweep layer.
void CountSliceNodes(const VolumeSlice& slice, const VolumeGrid& grid, long long& nodes, long long& outside);

} // namespace vox
