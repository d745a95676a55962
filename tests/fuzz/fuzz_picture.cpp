// Picture files as ReadPicture reads them: PNG, JPEG or BMP by content.
#include <string>

#include "core/formats/picturefile.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InputFile file(data, size);
    RgbPicture picture;
    // A recognisable 1 x 1 picture stands in the result beforehand, so a refusal that resizes or
    // clears it is noticed.
    picture.width = 1, picture.height = 1, picture.rgb = {9, 8, 7};
    std::string error;
    if (ReadPicture(file.path(), picture, &error)) {
        fuzz::Require(picture.width > 0 && picture.height > 0, "a picture without pixels");
        // Each factor is widened before multiplying: 50000 x 50000 pixels is 2.5 billion, which no
        // longer fits a 32-bit int.
        fuzz::Require(picture.rgb.size() == std::size_t(picture.width) * std::size_t(picture.height) * 3,
                      "pixels differ from width*height");
    } else {
        fuzz::Require(!error.empty(), "a refused picture without a reason");
        fuzz::Require(picture.width == 1 && picture.height == 1 && picture.rgb.size() == 3, "a refused picture changed the result");
    }
    return 0;
}
