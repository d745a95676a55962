/*
 * Exercises picture writing and reading through temporary files: extension matching, round trips
 * through PNG, BMP and JPEG, the BMP byte layout, and refusals. Pictures come from a computed
 * gradient or a few literal pixels. Damaged inputs are made by writing a good file, reading its
 * bytes, cutting or patching them, and writing the result back under another name. A failed read
 * must give an error text and leave the caller's picture as it was, so those tests start from a
 * 1x1 picture and compare it afterwards. Progressive JPEGs are encoded here with libjpeg directly.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "core/formats/texture.h"
#include "core/base/recording.h"
#include "core/formats/picturefile.h"
#include "tests/render/render_test_util.h"

using namespace vox;
using namespace vox::test;

namespace {

// A smooth gradient (JPEG keeps it close) with distinct corners.
RgbPicture gradient(int w, int h)
{
    RgbPicture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* q = &p.rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            // Width and height must be at least 2, since a single column or row would divide by
            // zero. Red runs from 0 at the left to 255 at x = w - 1, green likewise from top to
            // bottom.
            q[0] = static_cast<std::uint8_t>(255 * x / (w - 1));
            q[1] = static_cast<std::uint8_t>(255 * y / (h - 1));
            q[2] = 60;
        }
    return p;
}

// The first entry of the first quantisation table of a JPEG file.
int firstQuantValue(const std::vector<std::uint8_t>& jpeg)
{
    // The search starts after the two-byte start marker. Behind ff db come two length bytes and
    // one byte for precision and table number, so the first step lies at i + 5.
    for (std::size_t i = 2; i + 5 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xdb)
            return jpeg[i + 5];
    // No quantisation step is negative, so a file without a table cannot match an expected value.
    return -1;
}

// A progressive JPEG of the picture, Huffman- or arithmetic-coded.
std::vector<std::uint8_t> progressiveJpeg(const RgbPicture& p, bool arithmetic)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so no call here returns a
    // failure to check.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // With a null buffer and size 0 libjpeg allocates the output itself and leaves it to the
    // caller to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(p.width);
    cinfo.image_height = JDIMENSION(p.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also reset the scan script
    // and the coding choice, so progression and arith_code must follow.
    jpeg_set_defaults(&cinfo);
    jpeg_simple_progression(&cinfo);
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < p.height; ++y) {
        // JSAMPROW is not const, hence the cast; the compressor only reads the row.
        JSAMPROW row = const_cast<std::uint8_t*>(p.rgb.data()) + std::size_t(y) * std::size_t(p.width) * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer and size are final once jpeg_finish_compress has run, and destroying the
    // compressor does not free them.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The file with the frame header's height and width replaced.
std::vector<std::uint8_t> withFrameSize(std::vector<std::uint8_t> jpeg, int width, int height)
{
    // Frame headers use markers c0 to ca here, which takes in baseline c0, progressive c2 and
    // arithmetic progressive ca. c4 holds Huffman tables and c8 is reserved, so both are skipped.
    // The bound keeps the four patched bytes, i + 5 to i + 8, inside the file.
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] >= 0xc0 && jpeg[i + 1] <= 0xca && jpeg[i + 1] != 0xc4 && jpeg[i + 1] != 0xc8) {
            // Both sizes are big-endian with the height first: 65000 becomes fd e8.
            const std::uint8_t size[4] = {std::uint8_t(height >> 8), std::uint8_t(height), std::uint8_t(width >> 8),
                                          std::uint8_t(width)};
            std::copy(size, size + 4, jpeg.begin() + std::ptrdiff_t(i) + 5);
            break;
        }
    return jpeg;
}

} // namespace

TEST(ImageIo, FormatFromExtension)
{
    struct Case { const char* path; PictureFormat format; };
    // The last two cases have a dot only in the directory name, or no dot at all, and so have no
    // extension.
    for (const Case c : {Case{"a.png", PictureFormat::Png}, Case{"/x/A.PNG", PictureFormat::Png},
                         Case{"v.Bmp", PictureFormat::Bmp}, Case{"v.jpg", PictureFormat::Jpeg},
                         Case{"v.JpEg", PictureFormat::Jpeg}, Case{"v.tif", PictureFormat::Unknown},
                         Case{"dir.png/file", PictureFormat::Unknown}, Case{"png", PictureFormat::Unknown}}) {
        EXPECT_EQ(PictureFormatOf(c.path), c.format) << c.path;
    }
}

// PNG and BMP must come back exactly, while JPEG may be off by 12 per channel. Quality 90 scales
// the quantisation steps to 20 percent, so the step 16 gives (16 * 20 + 50) / 100 = 3 in integer
// arithmetic.
TEST(ImageIo, WriteAndReadBackEachFormat)
{
    TempDir dir;
    const RgbPicture src = gradient(37, 21); // odd width: BMP rows need padding
    struct Case { const char* name; int tolerance; };
    for (const Case c : {Case{"p.png", 0}, Case{"p.BMP", 0}, Case{"p.jpg", 12}, Case{"p.jpeg", 12}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        std::string error;
        ASSERT_TRUE(WritePicture(path, src.rgb.data(), src.width, src.height, &error)) << error;
        RgbPicture back;
        ASSERT_TRUE(ReadPicture(path, back, &error)) << error;
        ASSERT_EQ(back.width, src.width);
        ASSERT_EQ(back.height, src.height);
        int worst = 0;
        for (std::size_t i = 0; i < src.rgb.size(); ++i)
            worst = std::max(worst, std::abs(int(src.rgb[i]) - int(back.rgb[i])));
        EXPECT_LE(worst, c.tolerance);
    }
    // The JPEG is written with quality 90: the luminance DC step 16 becomes 3.
    EXPECT_EQ(firstQuantValue(readAll(dir.file("p.jpg"))), 3);
}

TEST(ImageIo, BmpIsBottomUpBgrThroughTexture)
{
    TempDir dir;
    // 2x2: top row red, green; bottom row blue, white.
    const std::vector<std::uint8_t> rgb{255, 0, 0, 0, 255, 0, /**/ 0, 0, 255, 255, 255, 255};
    std::string error;
    ASSERT_TRUE(WritePicture(dir.file("t.bmp"), rgb.data(), 2, 2, &error)) << error;
    auto file = readAll(dir.file("t.bmp"));
    // 54 bytes of headers, then two rows of 2 * 3 = 6 bytes, each padded to a multiple of four, 8.
    ASSERT_EQ(file.size(), 54u + 2 * 8);
    // First stored row is the bottom one: blue then white, as BGR, padded to 8 bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 54, file.begin() + 62),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 62, file.begin() + 70),
              (std::vector<std::uint8_t>{0, 0, 255, 0, 255, 0, 0, 0}));

    CTexture t;
    auto bgr = BgrBottomUpFromRgbTopDown(rgb.data(), 2, 2);
    ASSERT_TRUE(t.CreateFromPixels(bgr.data(), 2, 2, 24));
    EXPECT_EQ(RgbTopDownFromTexture(t), rgb);
    EXPECT_EQ(RgbTopDownFromBgrBottomUp(bgr.data(), 2, 2), rgb);
}

TEST(ImageIo, WriteRefusesWithoutTouchingFiles)
{
    TempDir dir;
    RecordingUi ui;
    const std::vector<std::uint8_t> rgb(12, 7);
    std::string error;
    EXPECT_FALSE(WritePicture(dir.file("x.tif"), rgb.data(), 2, 2, &error));
    EXPECT_NE(error.find("x.tif"), std::string::npos);
    EXPECT_FALSE(WritePicture(dir.file("x.png"), nullptr, 2, 2, &error));
    EXPECT_FALSE(WritePicture(dir.file("x.png"), rgb.data(), 0, 2, &error));
    // Refused arguments must be caught before a file is opened, or an empty one would be left
    // behind.
    EXPECT_EQ(dir.entries(), 0u);
    for (const char* name : {"no/such/dir/x.png", "no/such/dir/x.jpg", "no/such/dir/x.bmp"}) {
        // Cleared so that a message from an earlier refusal cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE(WritePicture(dir.file(name), rgb.data(), 2, 2, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(ImageIo, ReadRefusesDamagedFilesAndKeepsThePicture)
{
    TempDir dir;
    const RgbPicture src = gradient(16, 16);
    std::string error;
    ASSERT_TRUE(WritePicture(dir.file("ok.png"), src.rgb.data(), 16, 16, &error)) << error;
    ASSERT_TRUE(WritePicture(dir.file("ok.jpg"), src.rgb.data(), 16, 16, &error)) << error;
    auto png = readAll(dir.file("ok.png"));
    auto jpg = readAll(dir.file("ok.jpg"));
    writeAll(dir.file("short.png"), std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2));
    writeAll(dir.file("short.jpg"), std::vector<std::uint8_t>(jpg.begin(), jpg.begin() + jpg.size() / 2));
    writeAll(dir.file("header.jpg"), std::vector<std::uint8_t>(jpg.begin(), jpg.begin() + 20));
    writeAll(dir.file("text.jpg"), {'h', 'e', 'l', 'l', 'o'});
    writeAll(dir.file("empty.bmp"), {});
    writeAll(dir.file("short.bmp"), {'B', 'M', 1, 2, 3});

    // Headers that claim 16000 x 12000 pixels over a few hundred bytes: refused
    // without allocating the picture (the PNG before decoding, the JPEG at
    // the first row its data lacks).
    auto hugePng = png;
    // 0x3e80 is 16000 and 0x2ee0 is 12000. PNG stores the width first, at offset 16: 8 bytes of
    // signature, 4 of chunk length and 4 of chunk type come before it.
    const std::uint8_t dims[8] = {0, 0, 0x3e, 0x80, 0, 0, 0x2e, 0xe0};
    std::copy(dims, dims + 8, hugePng.begin() + 16);
    // The checksum covers 4 + 13 = 17 bytes from offset 12 and is stored behind them at 29, high
    // byte first. Left stale, it could get the file refused for the checksum instead of the
    // claimed size.
    const uLong crc = crc32(0, hugePng.data() + 12, 17); // chunk type and IHDR data
    for (int i = 0; i < 4; ++i)
        hugePng[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
    writeAll(dir.file("huge.png"), hugePng);
    auto hugeJpg = jpg;
    for (std::size_t i = 0; i + 9 < hugeJpg.size(); ++i) {
        if (hugeJpg[i] == 0xff && hugeJpg[i + 1] == 0xc0) { // start of frame: height, width at +5
            // JPEG stores the height before the width, the reverse of the PNG header above.
            const std::uint8_t size[4] = {0x2e, 0xe0, 0x3e, 0x80};
            std::copy(size, size + 4, hugeJpg.begin() + std::ptrdiff_t(i) + 5);
            break;
        }
    }
    writeAll(dir.file("huge.jpg"), hugeJpg);
    {
        RgbPicture kept{1, 1, {1, 2, 3}};
        EXPECT_FALSE(ReadPicture(dir.file("huge.png"), kept, &error));
        // The exact text shows that the size check refused the file, not a later decoding failure.
        EXPECT_EQ(error, "PNG: picture larger than its data");
    }

    // missing.png is never written, so it covers a file that cannot be opened.
    for (const char* name : {"short.png", "short.jpg", "header.jpg", "text.jpg", "empty.bmp", "short.bmp", "missing.png",
                             "huge.png", "huge.jpg"}) {
        SCOPED_TRACE(name);
        RgbPicture kept{1, 1, {1, 2, 3}};
        error.clear();
        EXPECT_FALSE(ReadPicture(dir.file(name), kept, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(kept.width, 1);
        EXPECT_EQ(kept.rgb, (std::vector<std::uint8_t>{1, 2, 3}));
    }
}

// A progressive file needs the whole picture's coefficients before its first
// row: a header that claims far more than the file holds is refused before
// that buffer is made, and an arithmetic-coded one fails within a memory cap.
TEST(ImageIo, ProgressiveJpegsReadAndHugeHeadersAreRefused)
{
    TempDir dir;
    const RgbPicture src = gradient(40, 24);
    std::string error;
    for (const bool arithmetic : {false, true}) {
        SCOPED_TRACE(arithmetic ? "arithmetic" : "huffman");
        const std::vector<std::uint8_t> jpg = progressiveJpeg(src, arithmetic);
        writeAll(dir.file("p.jpg"), jpg);
        RgbPicture read;
        ASSERT_TRUE(ReadPicture(dir.file("p.jpg"), read, &error)) << error;
        EXPECT_EQ(read.width, 40);
        EXPECT_EQ(read.height, 24);

        // At three bytes a pixel the claimed picture would take 65000 * 65000 * 3 bytes, about
        // 12.7 GB.
        writeAll(dir.file("huge.jpg"), withFrameSize(jpg, 65000, 65000));
        RgbPicture kept{1, 1, {1, 2, 3}};
        error.clear();
        EXPECT_FALSE(ReadPicture(dir.file("huge.jpg"), kept, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(kept.rgb, (std::vector<std::uint8_t>{1, 2, 3}));
        // For the arithmetic-coded file any non-empty message will do, because it is not stopped
        // by the same size check.
        if (!arithmetic) {
            EXPECT_EQ(error, "JPEG: picture larger than its data");
        }
    }
}
