#pragma once
// The gridding job: scattered points turned into a 3D grid file by one of the
// six methods. A GriddingRequest holds everything the grid writers need; the
// gridding dialog and the batch tool each build one and hand it to
// GridPoints, which writes the file and touches no document.
#include <array>
#include <string>
#include <vector>

#include "core/formats/gridfile.h"
#include "core/gridding/interpolation.h"
#include "core/model/voxdoc.h"

namespace vox {

struct GriddingRequest {
    // Coordinates as gridded (natural logarithms where asked for), values as
    // read; the value range is the points'.
    PointSet points;
    // The grid's extents, in the points' coordinates and single precision
    // like them, so that a point lying on a typed bound is inside. Points
    // outside the box are left out.
    std::array<float, 3> boundMin{}, boundMax{};
    std::array<int, 3> lines{10, 10, 10}; // nx, ny, nz as the dialog shows them
    int method = -1;                      // index of the method list; -1 none
    bool logValue = false;                // write natural logarithms of the values
    // Blocked radial basis: ascending distinct coordinates per axis and the
    // block sizes (distinct coordinates per block).
    std::array<std::vector<float>, 3> distinct;
    std::array<int, 3> blockSize{30, 30, 30};
};

enum class GriddingStatus {
    Written,    // the file is written
    NoPoints,   // no point inside the bounds: "读数据文件出错！" was shown
    NoMethod,   // "请选择一种插值方法！" was shown
    CannotWrite, // the path's folder cannot be written; nothing was shown or computed
    Failed,     // the writer failed and has said why
};

// What GridPoints ended with.
struct GriddingOutcome {
    GriddingStatus status = GriddingStatus::Failed;
    std::string path;  // where the file went (or was to go)
    GridHeader header; // as written
    int points = 0;    // points gridded

    bool written() const { return status == GriddingStatus::Written; }
};

// Grids the request's points inside its bounds into the file at `path`
// (written through a temporary file beside it). Checks, in this order: points
// inside the bounds, a method, a folder that takes the file; then runs the
// method's writer. The written header's value range covers the points'
// values and every node written.
GriddingOutcome GridPoints(const GriddingRequest& request, const std::string& path);

// Distinct coordinates per axis: every point drops into slot
// trunc((c - min)/bucket) of as many slots as points (a later point in a slot
// wins); the occupied slots, in order, are the axis's distinct list. bucket
// is the read's (max - min)/(kept - 1). Returns false when memory ran out.
bool AnalyseDistinctCoordinates(const PointSet& points, const std::array<double, 3>& bucket,
                                std::array<std::vector<float>, 3>& distinct);

// What the dialog proposes for freshly read points: the distinct lists, one
// grid line per distinct coordinate and the points' box as bounds. The
// points move into the request. Returns false when memory ran out.
bool ProposeGridding(PointSet points, const std::array<double, 3>& bucket, GriddingRequest& request);

// The grid file name proposed for a point file: its file name up to the first
// '.', with ".GRD", in the same folder.
std::string GridOutputPath(const std::string& pointPath);

} // namespace vox
