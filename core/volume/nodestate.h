#pragma once
// What the processing kernels (filters, edge detection, coherence) read and
// write at a node.
#include <limits>

#include "core/base/blank.h"

namespace vox {

// What an output node holds while a step runs until it is computed.
inline constexpr float kNotComputed = std::numeric_limits<float>::quiet_NaN();

// A node that a kernel may read: it holds a number below kNoValue (not a
// blank node, not NaN, not minus infinity).
inline bool Usable(float v)
{
    return v < float(kNoValue) && v != kBlankValue && v > -std::numeric_limits<float>::infinity();
}

} // namespace vox
