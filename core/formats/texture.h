#pragma once
// A picture buffer with a device-independent-bitmap header: rows bottom-up,
// each padded to a multiple of 4 bytes. Used for BMP and JPEG files and the
// clipboard. Also the BMP reader that turns a file into packed RGB rows.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace vox {

class CTexture {
public:
    std::vector<std::uint8_t> data;  // height rows of stride bytes, lowest row first
    int width = 0, height = 0;
    int bitsPerPixel = 0;
    // BITMAPINFOHEADER: size 40, width, height, planes 1, bits per pixel,
    // compression 0, image size stride*height, then four zero fields.
    std::array<std::uint8_t, 40> header{};
    int stride = 0;                   // width*bitsPerPixel bits rounded up to a multiple of 4 bytes

    // Releases any previous pixels, computes the stride, allocates zeroed rows
    // and fills the header. Fails with "CTexture::Alloc : Insufisant memory"
    // when the buffer cannot be had.
    Result Alloc(int width, int height, int bitsPerPixel);
    // Alloc, then copies each packed source row into the row of the same
    // number; the padding at the end of each row stays zero. Fails without a
    // message for a missing pixel array.
    Result CreateFromPixels(const std::uint8_t* pixels, int width, int height, int bitsPerPixel);
    // Writes a BMP file (24 bits per pixel only; another picture fails
    // without a message). A failure names the part that could not be written
    // ("Unable to open file for writing", "Error during writing file header",
    // ...); the previous file of that name is then kept. Shows nothing.
    Result WriteBmp(const std::string& path) const;
    // The header followed by the rows: the clipboard's DIB layout,
    // 40 + stride*height bytes. Empty when there is no picture or no memory.
    std::vector<std::uint8_t> ToGlobalDib() const;
};

// Decodes a BMP file held in memory (1, 4, 8, 16, 24 or 32 bits per pixel,
// uncompressed or with bit fields, rows bottom-up or top-down) into packed RGB
// rows, top row first. Reports nothing; on failure returns false with the
// reason in *error.
bool DecodeBmp(std::span<const std::uint8_t> file, int& width, int& height, std::vector<std::uint8_t>& rgb,
               std::string* error = nullptr);

} // namespace vox
