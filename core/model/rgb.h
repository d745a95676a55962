#pragma once
#include <cstdint>

namespace vox {

// A colour of the document: red, green and blue, 0..255 each.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

} // namespace vox
