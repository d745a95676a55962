/*
 * Checks an in-memory picture kept as a 40-byte image header plus rows padded to four bytes, and
 * the BMP files written from it and read back. The pixels of capture() go through CreateFromPixels
 * and WriteBmp to disk, where the bytes are compared field by field and then handed to DecodeBmp.
 * The decoder also gets files put together by bmpFile(), so its depths and refusals are tested
 * apart from the writer. Failing writes are real ones, forced by a file size limit on the process.
 * Several tests keep a RecordingUi in scope to show that errors come back in the result and no
 * message is raised.
 */
#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

#include "core/base/binio.h"
#include "core/formats/texture.h"
#include "core/base/recording.h"

using namespace vox;
namespace fs = std::filesystem;

namespace {

using vox::test::TempDir;


// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// in the caller.
std::vector<std::uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening drops the former contents, and the stream is flushed and closed on return, so the next
// step sees just these bytes.
void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bottom-up BGR picture whose bytes tell row, column and channel apart.
std::vector<std::uint8_t> capture(int w, int h)
{
    // Rows are packed here, w * 3 bytes each without padding; CreateFromPixels has to add it.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
            // Blue and red wrap at 256 in wide pictures: at x = 100, y = 0 blue is 700 - 512 = 188
            // and red is 300 - 256 = 44.
            p[0] = static_cast<std::uint8_t>(x * 7 + y);      // blue
            p[1] = static_cast<std::uint8_t>(100 + y * 3);    // green
            p[2] = static_cast<std::uint8_t>(200 + x);        // red
        }
    return px;
}

// Limits the size of files this process may write, for the duration of a scope.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so keep the scope down to the one write under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write call fails instead, and the code under test can report it.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without privileges.
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler, so the default action is never in force together
        // with the small limit.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace

// A stride is the row's bytes rounded up to a multiple of four: 101 pixels of 24 bits take 303
// bytes and become 304, while 4 pixels take 12 and need no padding.
TEST(Texture, AllocComputesStrideAndHeader)
{
    struct Case { int w, h, bpp, stride; };
    for (const Case c : {Case{101, 3, 24, 304}, Case{1, 1, 24, 4}, Case{4, 2, 24, 12}, Case{3, 5, 32, 12},
                         Case{7, 1, 8, 8}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp);
        CTexture t;
        ASSERT_TRUE(t.Alloc(c.w, c.h, c.bpp));
        EXPECT_EQ(t.stride, c.stride);
        EXPECT_EQ(t.data.size(), static_cast<std::size_t>(c.stride) * c.h);
        // The reads below follow the field order of the header and must not be rearranged: size,
        // width, height, planes, depth, compression, image bytes.
        BinReader r(t.header.data(), t.header.size());
        EXPECT_EQ(r.u32(), 40u);
        EXPECT_EQ(r.i32(), c.w);
        EXPECT_EQ(r.i32(), c.h);
        EXPECT_EQ(r.i16(), 1);
        EXPECT_EQ(r.i16(), c.bpp);
        EXPECT_EQ(r.u32(), 0u);
        EXPECT_EQ(r.u32(), static_cast<std::uint32_t>(c.stride * c.h));
        // The resolution in x and y, the colours used and the important colours stay zero.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r.u32(), 0u);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.remaining(), 0u);
    }
}

TEST(Texture, AllocFailureReportsAndLeavesNoPicture)
{
    RecordingUi ui;
    CTexture t;
    // Gives the first failing call a picture to clear; without it the checks for emptiness would
    // pass trivially.
    ASSERT_TRUE(t.Alloc(4, 4, 24));
    // 100000 x 100000 pixels of 24 bits need 30 GB, far more than a 32-bit count can hold; the
    // other pairs have a zero or a negative side.
    for (auto [w, h] : {std::pair{100000, 100000}, std::pair{0, 10}, std::pair{10, -1}}) {
        EXPECT_EQ(t.Alloc(w, h, 24).message, "CTexture::Alloc : Insufisant memory");
        EXPECT_TRUE(t.data.empty());
        EXPECT_EQ(t.width, 0);
        EXPECT_TRUE(t.ToGlobalDib().empty());
    }
    EXPECT_TRUE(ui.messages.empty()); // the caller shows it
}

TEST(Texture, CreateFromPixelsCopiesRowsAndKeepsPaddingZero)
{
    RecordingUi ui;
    CTexture t;
    EXPECT_FALSE(t.CreateFromPixels(nullptr, 3, 2, 24));
    EXPECT_TRUE(ui.messages.empty());

    auto px = capture(3, 2);
    ASSERT_TRUE(t.CreateFromPixels(px.data(), 3, 2, 24));
    ASSERT_EQ(t.stride, 12);
    // Source rows start every 9 bytes, stored rows every 12; the 3 bytes between must be zero.
    for (int y = 0; y < 2; ++y) {
        EXPECT_TRUE(std::equal(px.begin() + y * 9, px.begin() + y * 9 + 9, t.data.begin() + y * 12));
        EXPECT_EQ(std::vector<std::uint8_t>(t.data.begin() + y * 12 + 9, t.data.begin() + y * 12 + 12),
                  std::vector<std::uint8_t>(3, 0));
    }

    auto dib = t.ToGlobalDib();
    // The header and two rows of 12 bytes, without the 14-byte file header that a BMP on disk has
    // in front.
    ASSERT_EQ(dib.size(), 40u + 24u);
    EXPECT_TRUE(std::equal(t.header.begin(), t.header.end(), dib.begin()));
    EXPECT_TRUE(std::equal(t.data.begin(), t.data.end(), dib.begin() + 40));
}

TEST(Texture, WriteBmpLayoutAndRoundTrip)
{
    RecordingUi ui;
    TempDir dir;
    const int w = 101, h = 3;
    auto px = capture(w, h);
    CTexture t;
    ASSERT_TRUE(t.CreateFromPixels(px.data(), w, h, 24));
    const std::string path = dir.file("view.bmp");
    writeAll(path, {1, 2, 3}); // an existing file is replaced
    ASSERT_TRUE(t.WriteBmp(path));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(dir.names().size(), 1u);

    auto file = readAll(path);
    // 304 * 3 + 54 = 966 bytes: 14 of file header, 40 of image header, then the padded rows.
    ASSERT_EQ(file.size(), 304u * h + 54u);
    BinReader r(file.data(), file.size());
    EXPECT_EQ(r.u8(), 'B');
    EXPECT_EQ(r.u8(), 'M');
    EXPECT_EQ(r.u32(), 304u * h + 54u);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.u32(), 54u);
    EXPECT_TRUE(std::equal(t.header.begin(), t.header.end(), file.begin() + 14));
    EXPECT_TRUE(std::equal(t.data.begin(), t.data.end(), file.begin() + 54));

    // A viewer sees the last stored row (the top screen row) first, as RGB.
    int rw = 0, rh = 0;
    std::vector<std::uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(DecodeBmp(file, rw, rh, rgb, &error)) << error;
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    // Steps of 25 reach columns 0, 25, 50, 75 and 100, so both edges of the row are compared.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 25) {
            // Row 0 of the decoded picture is source row h - 1 = 2, and blue and red change
            // places.
            const std::uint8_t* src = &px[(static_cast<std::size_t>(h - 1 - y) * w + x) * 3];
            const std::uint8_t* dst = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            EXPECT_EQ(dst[0], src[2]);
            EXPECT_EQ(dst[1], src[1]);
            EXPECT_EQ(dst[2], src[0]);
        }
}

// Both refusals must leave the folder empty, not a file of zero length.
TEST(Texture, WriteBmpOnlyForTwentyFourBitPictures)
{
    RecordingUi ui;
    TempDir dir;
    CTexture empty;
    EXPECT_FALSE(empty.WriteBmp(dir.file("a.bmp")));
    CTexture t32;
    ASSERT_TRUE(t32.Alloc(2, 2, 32));
    EXPECT_FALSE(t32.WriteBmp(dir.file("b.bmp")));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(dir.names().size(), 0u);
}

TEST(Texture, WriteBmpFailuresReportThePartAndKeepThePreviousFile)
{
    TempDir dir;
    auto px = capture(8, 4);
    CTexture t;
    ASSERT_TRUE(t.CreateFromPixels(px.data(), 8, 4, 24));
    const std::string path = dir.file("old.bmp");
    const std::vector<std::uint8_t> previous{9, 8, 7, 6};

    struct Case { rlim_t limit; const char* message; };
    // The file is 14 + 40 + 4 * 24 = 150 bytes. A limit of 0 stops the first header, 20 lets its
    // 14 bytes through but not the next 40, and 60 passes both headers and cuts the pixels.
    for (const Case c : {Case{0, "Error during writing file header"}, Case{20, "Error during writing image header"},
                         Case{60, "Error during writing image"}}) {
        SCOPED_TRACE(c.message);
        writeAll(path, previous);
        RecordingUi ui;
        Result r;
        {
            // The inner block lifts the limit before the checks and before the next round writes
            // the previous file again.
            FileSizeLimit limit(c.limit);
            r = t.WriteBmp(path);
        }
        EXPECT_FALSE(r);
        EXPECT_EQ(r.message, c.message);
        EXPECT_TRUE(ui.messages.empty()); // the caller shows it
        EXPECT_EQ(readAll(path), previous);
        EXPECT_EQ(dir.names().size(), 1u); // no temporary file left behind
    }

    RecordingUi ui;
    // The folder does not exist, so this fails at opening, before a byte is written.
    EXPECT_EQ(t.WriteBmp(dir.file("missing/dir/x.bmp")).message, "Unable to open file for writing");
    EXPECT_TRUE(ui.messages.empty());
}

namespace {

// A BMP file with the given header fields and pixel bytes.
std::vector<std::uint8_t> bmpFile(std::int32_t w, std::int32_t h, int bpp, const std::vector<std::uint8_t>& pixels,
                                  const std::vector<std::uint8_t>& palette = {}, std::uint32_t compression = 0)
{
    // Sizes and the pixel offset follow from the vectors, but width, height and depth are written
    // as given, even when they contradict the pixels. Callers pad the rows themselves.
    BinWriter f;
    f.u8('B');
    f.u8('M');
    f.u32(static_cast<std::uint32_t>(54 + palette.size() + pixels.size()));
    f.u32(0);
    // The palette lies between header and pixels, four bytes an entry: two colours move the pixels
    // from 54 to 62.
    f.u32(static_cast<std::uint32_t>(54 + palette.size()));
    f.u32(40);
    f.i32(w);
    f.i32(h);
    f.i16(1);
    f.i16(static_cast<std::int16_t>(bpp));
    f.u32(compression);
    f.u32(static_cast<std::uint32_t>(pixels.size()));
    f.u32(0);
    f.u32(0);
    f.u32(static_cast<std::uint32_t>(palette.size() / 4));
    f.u32(0);
    f.bytes(palette.data(), palette.size());
    f.bytes(pixels.data(), pixels.size());
    return f.data();
}

} // namespace

TEST(Texture, DecodeBmpDepthsAndRowOrder)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::vector<std::uint8_t> rgb; // top row first
        int width = 2;
    };
    const std::vector<std::uint8_t> palette{0, 0, 255, 0, /**/ 0, 255, 0, 0}; // red, green (BGRx)
    // Bits are taken from the top: 0x40 is 01 000000, index 0 then 1, so red then green. The
    // 16-bit words are little-endian: 00 7c is 0x7c00, five full bits of red, scaled from 31 to
    // 255.
    const std::vector<Case> cases{
        // Bottom-up 24-bit: the first stored row is the lowest.
        {"24 bottom-up",
         bmpFile(2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0, /**/ 7, 8, 9, 10, 11, 12, 0, 0}),
         {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        {"24 top-down",
         bmpFile(2, -2, 24, {1, 2, 3, 4, 5, 6, 0, 0, /**/ 7, 8, 9, 10, 11, 12, 0, 0}),
         {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
        {"32 bit", bmpFile(2, 1, 32, {1, 2, 3, 255, 4, 5, 6, 255}), {3, 2, 1, 6, 5, 4}},
        {"8 bit palette", bmpFile(2, 1, 8, {1, 0, 0, 0}, palette), {0, 255, 0, 255, 0, 0}},
        {"1 bit palette", bmpFile(2, 1, 1, {0x40, 0, 0, 0}, palette), {255, 0, 0, 0, 255, 0}},
        {"16 bit 555", bmpFile(2, 1, 16, {0x00, 0x7c, 0x1f, 0x00}), {255, 0, 0, 0, 0, 255}},
        // Rows of 1- and 4-bit pixels narrower than a word still take four bytes each.
        {"1 bit, 3 wide, two rows", bmpFile(3, 2, 1, {0x40, 0, 0, 0, /**/ 0xA0, 0, 0, 0}, palette),
         {0, 255, 0, 255, 0, 0, 0, 255, 0, /**/ 255, 0, 0, 0, 255, 0, 255, 0, 0}, 3},
        {"4 bit, 1 wide, two rows", bmpFile(1, 2, 4, {0x00, 0, 0, 0, /**/ 0x10, 0, 0, 0}, palette),
         {0, 255, 0, /**/ 255, 0, 0}, 1},
        {"1 bit, 33 wide: five bytes, eight with padding", bmpFile(33, 1, 1, {0, 0, 0, 0, 0x80, 0, 0, 0}, palette),
         [] { std::vector<std::uint8_t> v;
              // The four zero bytes give 32 red pixels; the top bit of the fifth byte, 0x80, is
              // the single green one.
              for (int i = 0; i < 32; ++i) v.insert(v.end(), {255, 0, 0});
              v.insert(v.end(), {0, 255, 0});
              return v; }(), 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgb;
        std::string error;
        ASSERT_TRUE(DecodeBmp(c.file, w, h, rgb, &error)) << error;
        EXPECT_EQ(w, c.width);
        // The height is implied by the expected bytes, and it must come back positive for the
        // top-down file too: 2 * 2 * 3 = 12.
        EXPECT_EQ(h * w * 3, static_cast<int>(c.rgb.size()));
        EXPECT_EQ(rgb, c.rgb);
    }
}

TEST(Texture, DecodeBmpRefusesDamagedFiles)
{
    // Two rows of 6 bytes padded to 8 make the 16 pixel bytes, so each copy below is wrong in one
    // respect only.
    auto good = bmpFile(2, 2, 24, std::vector<std::uint8_t>(16, 0));
    auto wrongMagic = good;
    wrongMagic[0] = 'X';
    auto truncated = good;
    // The byte cut off is only padding of the last row, and the file is still refused.
    truncated.resize(good.size() - 1);
    auto badOffset = good;
    // The low bytes of the pixel offset: 54 becomes 65535 in a file of 70 bytes.
    badOffset[10] = 0xff;
    badOffset[11] = 0xff;

    struct Case { const char* name; std::vector<std::uint8_t> file; };
    // The large sizes guard the arithmetic: 2^30 rows of 8 bytes overflow 32 bits, and INT32_MIN
    // has no positive counterpart in 32 bits. The palette of 300 entries exceeds the 256 an 8-bit
    // index can reach.
    const std::vector<Case> cases{
        {"empty", {}},
        {"wrong magic", wrongMagic},
        {"short header", std::vector<std::uint8_t>(good.begin(), good.begin() + 30)},
        {"pixels cut short", truncated},
        {"pixel offset past the end", badOffset},
        {"huge counts", bmpFile(1 << 30, 1 << 30, 24, std::vector<std::uint8_t>(16, 0))},
        {"huge height only", bmpFile(2, 1 << 30, 24, std::vector<std::uint8_t>(16, 0))},
        {"most negative height", bmpFile(2, INT32_MIN, 24, std::vector<std::uint8_t>(16, 0))},
        {"zero width", bmpFile(0, 2, 24, {})},
        {"run-length compressed", bmpFile(2, 2, 8, std::vector<std::uint8_t>(8, 0), {}, 1)},
        {"palette count too big", bmpFile(1, 1, 8, {0, 0, 0, 0}, std::vector<std::uint8_t>(4 * 300, 0))},
        {"unknown depth", bmpFile(2, 2, 12, std::vector<std::uint8_t>(16, 0))},
        // Narrow rows of bits still take four bytes each: 1000 of them do not fit in eight.
        {"rows of bits beyond the file", bmpFile(5, 1000, 1, std::vector<std::uint8_t>(8, 0), {0, 0, 0, 0, 1, 1, 1, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Start values that no successful decode gives, to show that a refusal leaves the caller's
        // width and pixels untouched.
        int w = -1, h = -1;
        std::vector<std::uint8_t> rgb{1};
        std::string error;
        EXPECT_FALSE(DecodeBmp(c.file, w, h, rgb, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(w, -1);
        EXPECT_EQ(rgb, std::vector<std::uint8_t>{1});
    }
}
