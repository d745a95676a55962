#include "core/formats/picturefile.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "core/base/atomicfile.h"
#include "core/base/inputfile.h"
#include "core/formats/texture.h"

namespace vox {

namespace {

// Pictures larger than this are refused rather than allocated.
constexpr std::size_t kMaxPixels = std::size_t(1) << 28;
// libjpeg's own buffers for a progressive, arithmetic-coded picture.
constexpr long kMaxJpegWorkMemory = 512L << 20;
constexpr long kMaxFileBytes = 1L << 30;

bool fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

// ---------------------------------------------------------------- JPEG

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the function that started the work. Those functions keep
// every C++ object they own outside the jump's reach (in their callers).
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are not printed; a file that ends early is an error, not a
// picture padded with grey: whether the bytes run out or the image data
// stops at a marker (a cut file with its end marker, or a header that
// claims more rows than the data holds).
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        jpegErrorExit(cinfo);
}

void jpegInitErrors(JpegError& err)
{
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegEmitMessage;
    err.message[0] = '\0';
}

bool writeJpeg(std::FILE* file, const std::uint8_t* rgb, int width, int height, std::string* error)
{
    jpeg_compress_struct cinfo;
    JpegError err;
    jpegInitErrors(err);
    cinfo.err = &err.mgr;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return fail(error, std::string("JPEG: ") + err.message);
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + rowBytes * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Decodes into *out (owned by the caller, so that no object of this
// function's frame changes between the jump point and a jump).
bool readJpeg(const std::uint8_t* data, std::size_t size, RgbPicture* out, std::string* error)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpegInitErrors(err);
    cinfo.err = &err.mgr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return fail(error, std::string("JPEG: ") + err.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.progressive_mode) {
        // A progressive file is decoded into the coefficients of the whole
        // picture, sized by the header, before the first row comes out. In
        // Huffman coding every 8 x 8 block of the first component takes at
        // least one bit of the file, so a header that claims more blocks than
        // the file has bits is damage. Arithmetic coding has no such floor:
        // there libjpeg's memory is capped and a larger need fails cleanly.
        const double blocks = std::ceil(cinfo.image_width / 8.0) * std::ceil(cinfo.image_height / 8.0);
        if (!cinfo.arith_code && blocks > 8.0 * double(size)) {
            jpeg_destroy_decompress(&cinfo);
            return fail(error, "JPEG: picture larger than its data");
        }
        cinfo.mem->max_memory_to_use = kMaxJpegWorkMemory;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const std::size_t w = cinfo.output_width, h = cinfo.output_height;
    if (cinfo.output_components != 3 || w == 0 || h == 0 || w * h > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return fail(error, "JPEG: picture size or colour layout not supported");
    }
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    // Rows are added as they are decoded: a header that claims a huge picture
    // over a few bytes of data then costs only the rows the data holds, since
    // decoding stops at the first row the data runs out in.
    out->rgb.clear();
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        try {
            out->rgb.resize((y + 1) * w * 3);
        } catch (const std::bad_alloc&) {
            jpeg_destroy_decompress(&cinfo);
            return fail(error, "JPEG: not enough memory for the picture");
        }
        JSAMPROW row = out->rgb.data() + w * 3 * y;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// ---------------------------------------------------------------- PNG

bool writePng(std::FILE* file, const std::uint8_t* rgb, int width, int height, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    bool ok = png_image_write_to_stdio(&image, file, 0, rgb, width * 3, nullptr) != 0;
    std::string message = image.message;
    png_image_free(&image);
    return ok || fail(error, "PNG: " + message);
}

bool readPng(const std::uint8_t* data, std::size_t size, RgbPicture* out, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return fail(error, std::string("PNG: ") + image.message);
    image.format = PNG_FORMAT_RGB;
    const std::size_t w = image.width, h = image.height;
    // The pixels, at least one bit each, are deflated, which shrinks data
    // at most 1032 times: a header that claims more than the file's bytes can
    // hold is refused before anything is allocated for it.
    if (w * h / 8 > size * 1100) {
        png_image_free(&image);
        return fail(error, "PNG: picture larger than its data");
    }
    if (w == 0 || h == 0 || w * h > kMaxPixels) {
        png_image_free(&image);
        return fail(error, "PNG: picture size out of range");
    }
    std::vector<std::uint8_t> pixels;
    try {
        pixels.assign(w * h * 3, 0);
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return fail(error, "PNG: not enough memory for the picture");
    }
    // Transparent pixels are shown over white.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, pixels.data(), 0, nullptr))
        return fail(error, std::string("PNG: ") + image.message);
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    out->rgb = std::move(pixels);
    return true;
}

// ---------------------------------------------------------------- files

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error)
{
    std::unique_ptr<std::FILE, FileCloser> f(OpenRegularForReading(path));
    if (!f)
        return fail(error, "cannot open " + path);
    if (std::fseek(f.get(), 0, SEEK_END) != 0)
        return fail(error, "cannot read " + path);
    long size = std::ftell(f.get());
    if (size < 0 || size > kMaxFileBytes)
        return fail(error, "cannot read " + path);
    std::rewind(f.get());
    try {
        bytes.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return fail(error, "not enough memory to read " + path);
    }
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        return fail(error, "cannot read " + path);
    return true;
}

} // namespace

PictureFormat PictureFormatOf(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return PictureFormat::Unknown;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (ext == "png")
        return PictureFormat::Png;
    if (ext == "bmp")
        return PictureFormat::Bmp;
    if (ext == "jpg" || ext == "jpeg")
        return PictureFormat::Jpeg;
    return PictureFormat::Unknown;
}

bool WritePicture(const std::string& path, const std::uint8_t* rgbTopDown, int width, int height,
                  std::string* error)
{
    const PictureFormat format = PictureFormatOf(path);
    if (format == PictureFormat::Unknown)
        return fail(error, "unknown picture format (use .png, .bmp or .jpg): " + path);
    if (!rgbTopDown || width <= 0 || height <= 0)
        return fail(error, "no picture to write");
    if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kMaxPixels)
        return fail(error, "picture too large");

    if (format == PictureFormat::Bmp) {
        auto bgr = BgrBottomUpFromRgbTopDown(rgbTopDown, width, height);
        CTexture texture;
        Result r = texture.CreateFromPixels(bgr.data(), width, height, 24);
        if (r)
            r = texture.WriteBmp(path);
        if (!r)
            return fail(error, r.message.empty() ? "cannot write " + path : r.message + ": cannot write " + path);
        return true;
    }

    AtomicFile file(path);
    if (!file.ok())
        return fail(error, "cannot create " + path);
    bool ok = format == PictureFormat::Png ? writePng(file.handle(), rgbTopDown, width, height, error)
                                           : writeJpeg(file.handle(), rgbTopDown, width, height, error);
    if (!ok)
        return false;
    if (!file.commit())
        return fail(error, "cannot write " + path);
    return true;
}

bool ReadPicture(const std::string& path, RgbPicture& out, std::string* error)
{
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes, error))
        return false;
    static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    RgbPicture picture;
    bool ok = false;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0) {
        ok = readPng(bytes.data(), bytes.size(), &picture, error);
    } else if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
        ok = readJpeg(bytes.data(), bytes.size(), &picture, error);
    } else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        ok = DecodeBmp(bytes, picture.width, picture.height, picture.rgb, error);
    } else {
        return fail(error, "not a PNG, BMP or JPEG picture: " + path);
    }
    if (ok)
        out = std::move(picture);
    return ok;
}

std::vector<std::uint8_t> BgrBottomUpFromRgbTopDown(const std::uint8_t* rgb, int width, int height)
{
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> bgr(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = rgb + row * (height - 1 - y);
        std::uint8_t* dst = bgr.data() + row * y;
        for (std::size_t i = 0; i < row; i += 3) {
            dst[i] = src[i + 2];
            dst[i + 1] = src[i + 1];
            dst[i + 2] = src[i];
        }
    }
    return bgr;
}

std::vector<std::uint8_t> RgbTopDownFromBgrBottomUp(const std::uint8_t* bgr, int width, int height)
{
    // The same swap of channels and rows undoes itself.
    return BgrBottomUpFromRgbTopDown(bgr, width, height);
}

std::vector<std::uint8_t> RgbTopDownFromTexture(const CTexture& texture)
{
    std::vector<std::uint8_t> rgb;
    if (texture.bitsPerPixel != 24 || texture.width <= 0 || texture.height <= 0)
        return rgb;
    const std::size_t row = static_cast<std::size_t>(texture.width) * 3;
    rgb.resize(row * static_cast<std::size_t>(texture.height));
    for (int y = 0; y < texture.height; ++y) {
        const std::uint8_t* src = texture.data.data() + static_cast<std::size_t>(texture.stride) * (texture.height - 1 - y);
        std::uint8_t* dst = rgb.data() + row * y;
        for (std::size_t i = 0; i < row; i += 3) {
            dst[i] = src[i + 2];
            dst[i + 1] = src[i + 1];
            dst[i + 2] = src[i];
        }
    }
    return rgb;
}

} // namespace vox
