// The BMP decoder every BMP picture goes through.
#include <string>
#include <vector>

#include "core/formats/texture.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

// Decodes the input from memory, with no file in between, and checks one promise for each outcome:
// consistent sizes on success, a reason on refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int width = -7, height = -7;
    std::vector<std::uint8_t> rgb{1, 2, 3};
    std::string error;
    if (DecodeBmp(std::span(data, size), width, height, rgb, &error)) {
        fuzz::Require(width > 0 && height > 0, "a decoded picture without pixels");
        fuzz::Require(rgb.size() == std::size_t(width) * std::size_t(height) * 3, "pixels differ from width*height");
        // Bounds the output by the input: 100 bytes may give at most 6464 bytes of rgb, so
        // dimensions merely claimed by a header fail.
        fuzz::Require(rgb.size() <= 64 * size + 64, "more pixels than the file can describe");
    } else {
        fuzz::Require(!error.empty(), "a refused BMP without a reason");
    }
    return 0;
}
