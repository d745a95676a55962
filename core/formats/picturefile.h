#pragma once
// Picture files: PNG, BMP and JPEG written from and read into RGB pixels.
#include <cstdint>
#include <string>
#include <vector>

namespace vox {

class CTexture;

// RGB bytes, rows packed without padding, the top row first.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

enum class PictureFormat { Unknown, Png, Bmp, Jpeg };

// The format named by a path's extension: "png", "bmp", "jpg" or "jpeg",
// in any case.
PictureFormat PictureFormatOf(const std::string& path);

// Writes a picture in the format of the path's extension. The BMP goes
// through CTexture (rows bottom-up, blue-green-red, each row padded to four
// bytes); JPEG is written with quality 90. The file is written beside the
// target and renamed into place. On failure returns false with the reason in
// *error.
bool WritePicture(const std::string& path, const std::uint8_t* rgbTopDown, int width, int height,
                  std::string* error);

// Reads a PNG, BMP or JPEG file (recognised by its contents) into RGB.
// Reports nothing; on failure returns false with the reason in *error and
// leaves *out as it was.
bool ReadPicture(const std::string& path, RgbPicture& out, std::string* error = nullptr);

// Conversions between top-down RGB and the bottom-up BGR rows of a captured
// view (packed without padding).
std::vector<std::uint8_t> BgrBottomUpFromRgbTopDown(const std::uint8_t* rgb, int width, int height);
std::vector<std::uint8_t> RgbTopDownFromBgrBottomUp(const std::uint8_t* bgr, int width, int height);
// The 24-bit picture held by a texture as top-down RGB (empty for other depths).
std::vector<std::uint8_t> RgbTopDownFromTexture(const CTexture& texture);

} // namespace vox
