#pragma once
// One X, Y or Z slice through the volume: a line of samples in the plane of
// two axes, swept along the third, optionally tilted about its centre line.
//
//   axis  line plane  samples (n)  a sample is        sweep (m)  untilted sample i
//   X     x–z         nz           (x index, z index)  y (ny)     (index, i)
//   Y     x–y         nx           (x index, y index)  z (nz)     (i, index)
//   Z     y–z         ny           (y index, z index)  x (nx)     (i, index)
//
// A sample coordinate of -1 marks a sample outside the grid. The processed
// image holds m rows of n values: row = sweep index, column = sample.
#include <array>
#include <cstdint>
#include <vector>

#include "core/model/gridheader.h"

namespace vox {

class BinReader;
class BinWriter;

// The tilt limit in radians and the degrees-to-radians factor of the tilt edit.
constexpr float kSliceAngleLimit = 1.5707963f;
constexpr double kSliceDegree = 0.017453292222222222;

class VolumeSlice {
public:
    using Sample = std::array<std::int32_t, 2>;

    VolumeSlice() = default;
    // Copies the grid's geometry and value range; angle 0, nothing else yet.
    explicit VolumeSlice(const GridHeader& grid);
    virtual ~VolumeSlice() = default;
    VolumeSlice(const VolumeSlice&) = default;
    VolumeSlice& operator=(const VolumeSlice&) = default;
    VolumeSlice(VolumeSlice&&) noexcept = default;
    VolumeSlice& operator=(VolumeSlice&&) noexcept = default;

    int axis = 0;                 // 0 X (constant x), 1 Y, 2 Z
    int nx = 0, ny = 0, nz = 0;
    double dx = 0, dy = 0, dz = 0;
    double xMin = 0, yMin = 0, zMin = 0, xMax = 0, yMax = 0, zMax = 0;
    double valueMin = 0, valueMax = 0;
    double sx = 0, sy = 0, sz = 0; // 2/(n - 1) per axis: node index to the picture's unit cube
    std::vector<Sample> samples;   // the current (tilted) line
    std::vector<Sample> baseLine;  // the untilted line
    std::vector<float> processedImage;
    bool processed = false;
    int index = 0;
    bool highlighted = false;
    float angle = 0;              // radians, within ±kSliceAngleLimit
    // The untilted plane at a finer resolution than the grid's (a store's
    // level 0 under a coarse level shown): fineRows rows (sweep) of fineCols
    // values (along the line), drawn in place of the node classes while the
    // slice is neither tilted nor processed. Empty: none.
    std::vector<float> fineImage;
    int fineCols = 0, fineRows = 0;
    bool FineShown() const
    {
        return angle == 0 && !processed && fineCols >= 2 && fineRows >= 2 &&
               fineImage.size() == std::size_t(fineCols) * std::size_t(fineRows);
    }

    // Sets axis and index and fills both lines with the untilted line.
    // Returns 1, 2 or 3 for X, Y, Z; -1 when the arrays cannot be allocated
    // or the axis is not 0..2.
    int Init(int axis, int index);
    // Sets the tilt (clamped) and recomputes the samples from the base line.
    void Rotate(double angle);
    // Adds delta to the tilt, clamps, recomputes.
    void RotateBy(double delta);
    void SetHighlighted() { highlighted = true; }
    void ClearHighlighted() { highlighted = false; }

    // Samples on the line (n) and nodes along the sweep axis (m).
    int SampleCount() const { return CountOf(LineAxis(axis)); }
    int SweepCount() const { return CountOf(SweepAxis(axis)); }
    // The node of sample i in sweep layer k as (x, y, z); false when the
    // sample lies outside the grid.
    bool Node(int k, int i, int& x, int& y, int& z) const;

    // The slice record: axis, counts, spacings, scales, extents, index,
    // angle and the tilted samples; little-endian, packed.
    int SaveSlice(BinWriter& out) const;
    // Reads a record over a freshly constructed slice and checks it against
    // grid (the document): axis 0..2, counts equal, index inside its axis,
    // every sample coordinate inside the grid or -1. Returns 1, or -1 for a
    // short or bad record or when memory ran out; the slice is then unusable.
    int LoadSlice(BinReader& in, const GridHeader& grid);

    // The axis along which the samples run, the sweep axis and the axis a
    // tilt moves the samples across (0 x, 1 y, 2 z).
    static int LineAxis(int axis) { return axis == 0 ? 2 : axis == 1 ? 0 : 1; }
    static int SweepAxis(int axis) { return axis == 0 ? 1 : axis == 1 ? 2 : 0; }
    int CountOf(int a) const { return a == 0 ? nx : a == 1 ? ny : nz; }
    double SpacingOf(int a) const { return a == 0 ? dx : a == 1 ? dy : dz; }

private:
    void Retilt();
};

} // namespace vox
