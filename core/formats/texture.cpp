/*
 * Keeps an uncompressed image together with a ready BMP info header, saves or exports it, and
 * decodes BMP files. Alloc sets the size, the zeroed pixels and the header as one unit;
 * CreateFromPixels calls it before copying rows in. WriteBmp and ToGlobalDib then emit header and
 * pixels as they stand, so a change to the size fields has to go through Alloc to keep them in
 * step. DecodeBmp is separate from the class: it turns file bytes into packed RGB rows, top row
 * first, and uses MaskField for 16- and 32-bit pixels.
 */
#include "core/formats/texture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "core/base/atomicfile.h"
#include "core/base/binio.h"

namespace vox {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
// Largest pixel block whose size still fits the 32-bit fields of a BMP file.
constexpr std::int64_t kMaxImageBytes = std::numeric_limits<std::int32_t>::max() - kFileHeaderSize - kInfoHeaderSize;

// Three pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4 gives 12 bytes: 9 of pixels and 3 of
// padding.
std::int64_t strideFor(std::int64_t width, int bitsPerPixel)
{
    // Whole 32-bit words of bits: a row of 1- or 4-bit pixels narrower than a
    // byte still takes four bytes.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

} // namespace

// The old image is dropped before anything is checked, so a failed call leaves an empty texture,
// not the previous one.
Result CTexture::Alloc(int w, int h, int bpp)
{
    data = {};
    width = height = bitsPerPixel = stride = 0;
    header = {};

    // A width or depth of zero or less gives rowBytes = 0, which the condition below refuses.
    const std::int64_t rowBytes = w > 0 && bpp > 0 ? strideFor(w, bpp) : 0;
    const std::int64_t total = rowBytes * std::max(h, 0);
    bool allocated = false;
    if (h > 0 && rowBytes > 0 && bpp <= 32 && total <= kMaxImageBytes) {
        try {
            // The zero fill also covers the padding at the end of the rows, which CreateFromPixels
            // does not write.
            data.assign(static_cast<std::size_t>(total), 0);
            allocated = true;
        } catch (const std::bad_alloc&) {
            data = {};
        }
    }
    if (!allocated)
        return Result::Fail(-1, "CTexture::Alloc : Insufisant memory");
    // Set only once the pixels exist, so a nonzero size goes with allocated data.
    width = w;
    height = h;
    bitsPerPixel = bpp;
    stride = static_cast<int>(rowBytes);

    BinWriter hw;
    hw.u32(kInfoHeaderSize);
    hw.i32(width);
    hw.i32(height); // positive: rows bottom-up
    hw.i16(1);      // planes
    hw.i16(static_cast<std::int16_t>(bitsPerPixel));
    hw.u32(0);      // no compression
    hw.u32(static_cast<std::uint32_t>(total));
    hw.i32(0);      // horizontal resolution
    hw.i32(0);      // vertical resolution
    hw.u32(0);      // colours used
    hw.u32(0);      // colours important
    // The fields above add up to kInfoHeaderSize, 40 bytes. The copy takes its length from header,
    // so the two sizes have to agree.
    std::memcpy(header.data(), hw.data().data(), header.size());
    return Result::Ok();
}

// Rows keep their order, and the header's positive height means the first source row is the bottom
// of the picture. Bytes are not reordered either, so 24-bit pixels must come as blue, green, red.
Result CTexture::CreateFromPixels(const std::uint8_t* pixels, int w, int h, int bpp)
{
    // Returns before Alloc, so a null pointer leaves the current image in place, unlike a failed
    // allocation.
    if (!pixels)
        return Result::Fail(-1, {});
    if (Result r = Alloc(w, h, bpp); !r)
        return r;
    // Source rows have no padding: three 24-bit pixels are read from 9 bytes and placed at the
    // start of a 12-byte row.
    const std::size_t packedRow = static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp) / 8;
    for (int y = 0; y < h; ++y)
        std::memcpy(data.data() + static_cast<std::size_t>(y) * stride, pixels + packedRow * y, packedRow);
    return Result::Ok();
}

Result CTexture::WriteBmp(const std::string& path) const
{
    if (bitsPerPixel != 24 || width <= 0 || height <= 0 || data.empty())
        return Result::Fail(-1, {});
    // For an image set up by Alloc, the kMaxImageBytes limit keeps this product and the 54 header
    // bytes added below within 32 bits.
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(height);

    AtomicFile file(path);
    if (!file.ok()) {
        return Result::Fail(-1, "Unable to open file for writing");
    }
    // Each section (file header, image header, pixels) is pushed to the file
    // before the next one, so that a failure is reported for the section that
    // could not be written.
    auto put = [&file](const void* bytes, std::size_t size) {
        // The flush matters because a buffered write can report success before the bytes reach the
        // system.
        return file.write(bytes, size) && std::fflush(file.handle()) == 0;
    };

    BinWriter fh;
    fh.i16(19778); // "BM"
    // A 2 x 2 image has 8-byte rows, so the file takes 16 + 14 + 40 = 70 bytes.
    fh.u32(imageBytes + kFileHeaderSize + kInfoHeaderSize);
    fh.i16(0);
    fh.i16(0);
    fh.u32(kFileHeaderSize + kInfoHeaderSize);
    if (!put(fh.data().data(), fh.data().size())) {
        return Result::Fail(-1, "Error during writing file header");
    }
    if (!put(header.data(), header.size())) {
        return Result::Fail(-1, "Error during writing image header");
    }
    if (!put(data.data(), imageBytes)) {
        return Result::Fail(-1, "Error during writing image");
    }
    if (!file.commit()) {
        return Result::Fail(-1, "Unable to open file for writing");
    }
    return Result::Ok();
}

// The result is the info header followed directly by the pixels, without the 14-byte file header.
// An empty vector stands for both an empty texture and a lack of memory.
std::vector<std::uint8_t> CTexture::ToGlobalDib() const
{
    std::vector<std::uint8_t> dib;
    if (width <= 0 || height <= 0 || data.empty())
        return dib;
    try {
        // With the full size reserved, the two inserts below need no further allocation that could
        // throw.
        dib.reserve(header.size() + data.size());
    } catch (const std::bad_alloc&) {
        return dib;
    }
    dib.insert(dib.end(), header.begin(), header.end());
    dib.insert(dib.end(), data.begin(), data.end());
    return dib;
}

// ---------------------------------------------------------------- BMP reader

namespace {

// Returns false so that DecodeBmp can set the message and leave in one statement; error may be
// null.
bool fail(std::string* error, const char* text)
{
    if (error)
        *error = text;
    return false;
}

// Position and width of a colour mask's bits, for scaling a field to 0..255.
struct MaskField {
    std::uint32_t mask = 0;
    // The mask 0x03e0 gives shift = 5 and bits = 5.
    int shift = 0;
    int bits = 0;
    explicit MaskField(std::uint32_t m) : mask(m)
    {
        // Without this return the search for the lowest set bit would not find one and would shift
        // past the word's width.
        if (!m)
            return;
        while (!((m >> shift) & 1u))
            ++shift;
        // The bound of 32 comes first because shifting a 32-bit value by 32 is undefined.
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1u))
            ++bits;
    }
    std::uint8_t get(std::uint32_t v) const
    {
        // With no bits, max below would be 0 and the division would fail.
        if (!bits)
            return 0;
        std::uint32_t f = (v & mask) >> shift;
        std::uint32_t max = bits >= 32 ? 0xffffffffu : (1u << bits) - 1u;
        // Adding half of max rounds to nearest: a 5-bit field of 16 gives (4080 + 15) / 31 = 132,
        // and 31 gives 255. The product needs 64 bits for wide masks.
        return static_cast<std::uint8_t>((static_cast<std::uint64_t>(f) * 255u + max / 2) / max);
    }
};

} // namespace

// The output arguments are assigned after the last check, so a failed call leaves them as they
// were.
bool DecodeBmp(std::span<const std::uint8_t> file, int& outWidth, int& outHeight, std::vector<std::uint8_t>& rgb,
               std::string* error)
{
    // A picture larger than this is refused rather than allocated.
    constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

    BinReader r(file);
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
        return fail(error, "not a BMP file");
    // Skips the signature, the file size and two reserved fields to reach the pixel offset at byte
    // 10.
    r.skip(10);
    const std::uint32_t pixelOffset = r.u32();
    const std::uint32_t infoSize = r.u32();
    if (!r.ok())
        return fail(error, "BMP file too short");

    std::int64_t width = 0, height = 0;
    int bpp = 0;
    std::uint32_t compression = 0, colorsUsed = 0;
    int paletteEntrySize = 4;
    std::uint32_t masks[3] = {0, 0, 0};
    // This header has unsigned 16-bit sizes, so its height cannot be negative and its rows run
    // bottom-up. Its palette entries take three bytes, without the fourth of the later headers.
    if (infoSize == 12) { // OS/2 core header
        width = static_cast<std::uint16_t>(r.i16());
        height = static_cast<std::uint16_t>(r.i16());
        r.skip(2);
        bpp = static_cast<std::uint16_t>(r.i16());
        paletteEntrySize = 3;
    } else if (infoSize >= 40 && infoSize <= 124) {
        width = r.i32();
        height = r.i32();
        r.skip(2);
        bpp = static_cast<std::uint16_t>(r.i16());
        compression = r.u32();
        // Passes over the image size and the two resolutions, which decoding does not use.
        r.skip(12);
        colorsUsed = r.u32();
        r.skip(4);
        if (infoSize >= 52) { // masks inside the header
            masks[0] = r.u32();
            masks[1] = r.u32();
            masks[2] = r.u32();
        } else if (compression == 3) { // masks after the header
            masks[0] = r.u32();
            masks[1] = r.u32();
            masks[2] = r.u32();
        }
    } else {
        return fail(error, "unsupported BMP header");
    }
    if (!r.ok())
        return fail(error, "BMP file too short");

    // A negative height marks rows stored from the top down. Held in 64 bits, even -2^31 can be
    // negated.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width * height > kMaxPixels)
        return fail(error, "BMP picture size out of range");
    // Compression 3 means plain pixels described by colour masks, so it is accepted for the two
    // depths that use them.
    if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32)))
        return fail(error, "compressed BMP files are not supported");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail(error, "unsupported BMP pixel depth");

    // Palette, right after the header (and the masks, if any).
    std::vector<std::array<std::uint8_t, 3>> palette;
    if (bpp <= 8) {
        // A count of zero stands for the full palette, 16 entries at 4 bits per pixel.
        std::uint32_t entries = colorsUsed ? colorsUsed : (1u << bpp);
        if (entries > 256)
            return fail(error, "BMP palette too large");
        std::size_t paletteStart = kFileHeaderSize + infoSize + (compression == 3 && infoSize == 40 ? 12 : 0);
        if (paletteStart + std::size_t(entries) * paletteEntrySize > file.size())
            return fail(error, "BMP file too short");
        palette.resize(entries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = file.data() + paletteStart + std::size_t(i) * paletteEntrySize;
            // Entries are stored blue, green, red and are turned round here, so the pixel loop can
            // copy them as RGB.
            palette[i] = {e[2], e[1], e[0]};
        }
    }
    // Without mask compression the standard layouts apply, 5-5-5 for 16 bits and 8-8-8 for 32,
    // replacing whatever a longer header held.
    if (compression == 0) {
        if (bpp == 16) {
            masks[0] = 0x7c00; masks[1] = 0x03e0; masks[2] = 0x001f;
        } else if (bpp == 32) {
            masks[0] = 0xff0000; masks[1] = 0x00ff00; masks[2] = 0x0000ff;
        }
    }
    const MaskField red(masks[0]), green(masks[1]), blue(masks[2]);

    const std::int64_t rowBytes = strideFor(width, bpp);
    // The offset is compared first; otherwise the unsigned subtraction could wrap to a huge size.
    if (pixelOffset > file.size() || rowBytes * height > static_cast<std::int64_t>(file.size() - pixelOffset))
        return fail(error, "BMP file too short");

    std::vector<std::uint8_t> out;
    try {
        out.assign(static_cast<std::size_t>(width * height * 3), 0);
    } catch (const std::bad_alloc&) {
        return fail(error, "not enough memory for the BMP picture");
    }
    for (std::int64_t y = 0; y < height; ++y) {
        // In a bottom-up file of height 4, output row 0 comes from file row 3.
        const std::int64_t fileRow = topDown ? y : height - 1 - y;
        const std::uint8_t* src = file.data() + pixelOffset + fileRow * rowBytes;
        std::uint8_t* dst = out.data() + y * width * 3;
        for (std::int64_t x = 0; x < width; ++x, dst += 3) {
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 starts at bit 12,
                // which is byte 1 with shift 0, its low half.
                const std::int64_t bit = x * bpp;
                const int shift = 8 - bpp - static_cast<int>(bit % 8);
                const unsigned index = (src[bit / 8] >> shift) & ((1u << bpp) - 1u);
                // An index beyond a shortened palette leaves the pixel black from the zero fill.
                if (index < palette.size())
                    std::memcpy(dst, palette[index].data(), 3);
                break;
            }
            case 16: {
                std::uint32_t v = src[x * 2] | (src[x * 2 + 1] << 8);
                dst[0] = red.get(v); dst[1] = green.get(v); dst[2] = blue.get(v);
                break;
            }
            case 24:
                dst[0] = src[x * 3 + 2]; dst[1] = src[x * 3 + 1]; dst[2] = src[x * 3];
                break;
            case 32: {
                const std::uint8_t* p = src + x * 4;
                // The top byte is made unsigned before the shift, since as an int it could reach
                // the sign bit.
                std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
                dst[0] = red.get(v); dst[1] = green.get(v); dst[2] = blue.get(v);
                break;
            }
            }
        }
    }
    outWidth = static_cast<int>(width);
    outHeight = static_cast<int>(height);
    rgb = std::move(out);
    return true;
}

} // namespace vox
