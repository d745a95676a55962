#pragma once
// What one gridding run works on, shared by the gridding methods.
#include <array>
#include <vector>

#include "core/model/gridheader.h"

namespace vox {

// The points and the grid of one gridding run. The header holds the grid's
// bounds, the dialog's line counts and the value range of the points.
struct GriddingJob : GridHeader {
    int pointCount = 0;
    const float* x = nullptr; // coordinates (logarithms where the dialog asked for them)
    const float* y = nullptr;
    const float* z = nullptr;
    const float* v = nullptr; // values as read
    bool logValue = false;              // write natural logarithms of the values
    // Blocked radial basis only: ascending distinct coordinates per axis and
    // the block sizes (distinct coordinates per block and axis).
    std::array<const std::vector<float>*, 3> distinct{};
    std::array<int, 3> blockSize{30, 30, 30};
};

} // namespace vox
