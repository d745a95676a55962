#pragma once
// Surfer GRID files, binary only: Surfer 6 ("DSBB": int16 counts, six
// doubles, float32 nodes) and Surfer 7 ("DSRB": tagged sections with sizes;
// the "GRID" header section and the "DATA" section of float64 nodes; other
// sections are skipped by their size). Grids are node-registered: the first
// and last nodes lie on the extents, node i of a row at xMin + i*dx with
// dx = (xMax - xMin)/(nCol - 1).
#include <cstdint>
#include <string>
#include <vector>

namespace vox {

// What every blank node holds once read: values above 1e10, NaN and the
// file's own blank value all become this.
constexpr double kSurferBlank = 1.70141e38;

struct SurferGrid {
    int version = 0;              // 6 or 7
    std::int32_t nCol = 0, nRow = 0;
    std::int32_t sectionSize = 0; // size of the GRID section (Surfer 7)
    double xLL = 0, yLL = 0, xSize = 0, ySize = 0; // first node and spacing
    double zMin = 0, zMax = 0;    // usable value range (see ReadSurferGridFile)
    double rotation = 0, blankValue = kSurferBlank;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    std::vector<double> values;   // node (i, j) at i + nCol*j, row 0 at yMin
    std::int64_t blankCount = 0;
};

enum class SurferError {
    None,
    Open,      // cannot be opened or read
    Magic,     // neither "DSBB" nor "DSRB"
    NoGrid,    // a Surfer 7 file without its "GRID" section
    Counts,    // a count not above 0, above the format's limit, or over 2^31 - 1 nodes
    Mismatch,  // not the size asked for
    NoData,    // no "DATA" section after the "GRID" section
    Memory,
    Short,     // the file ends before its values
    Extent,    // a zero or non-finite extent
};

// Reads a Surfer 6 or 7 binary GRID. With wantCols/wantRows above 0 a grid
// of another size is refused (Mismatch) before its values are read.
// A grid of the size asked for is an overlay: its x and y limits are not
// used and not checked.
// The header's value range is kept unless it lies above 1e10, is reversed or
// is not finite: then it is the range of the non-blank nodes.
SurferError ReadSurferGridFile(const std::string& path, SurferGrid& grid, std::int32_t wantCols = 0,
                               std::int32_t wantRows = 0);

} // namespace vox
