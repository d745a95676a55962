// VTK image data: our writer read back exactly, every encoding the reader
// takes (written here by hand the way VTK lays them out), and damaged or
// unsupported files refused with the document untouched.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <lz4.h>
#include <lzma.h>
#include <zlib.h>

#include "core/base/blank.h"
#include "core/base/recording.h"
#include "core/formats/filetypes.h"
#include "core/formats/vtifile.h"
#include "core/service/open.h"
#include "core/model/voxdoc.h"
#include "tests/support/tempdir.h"

namespace vox {
namespace {

// The array a plain open reads, or the reader's code.
Result ReadImage(const std::string& path, GridHeader& header, std::vector<float>& values)
{
    VolumeData data;
    const Result r = ReadVtiData(path, {}, data);
    // The outputs change only on success, so after a refusal the caller still holds its earlier
    // header and values.
    if (r) {
        header = data.header;
        values = std::move(data.values);
    }
    return r;
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits. Bytes missing from the last
// group count as zero and their digits become '='. The single byte 1 gives v = 0x010000, hence
// digits 0 and 16 and the text "AQ==".
std::string Base64(const std::vector<std::uint8_t>& b)
{
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(b[i]) << 16 | (i + 1 < b.size() ? std::uint32_t(b[i + 1]) << 8 : 0) |
                                (i + 2 < b.size() ? b[i + 2] : 0);
        out += k[v >> 18 & 63];
        out += k[v >> 12 & 63];
        out += i + 1 < b.size() ? k[v >> 6 & 63] : '=';
        out += i + 2 < b.size() ? k[v & 63] : '=';
    }
    return out;
}

// Writes the low size bytes of v, lowest byte first unless big is set. The number 48 in four bytes
// becomes 30 00 00 00, or 00 00 00 30 when big, in hexadecimal.
void PutWord(std::vector<std::uint8_t>& out, std::uint64_t v, int size, bool big = false)
{
    for (int i = 0; i < size; ++i)
        out.push_back(std::uint8_t(v >> (8 * (big ? size - 1 - i : i))));
}

// Copies bit patterns instead of converting numbers, so NaN passes through unchanged. The twelve
// test values give 48 bytes.
std::vector<std::uint8_t> FloatBytes(const std::vector<float>& v, bool big = false)
{
    std::vector<std::uint8_t> out;
    for (float f : v)
        PutWord(out, std::bit_cast<std::uint32_t>(f), 4, big);
    return out;
}

// Header + data as VTK writes an uncompressed array.
std::vector<std::uint8_t> Plain(const std::vector<std::uint8_t>& data, int headerSize, bool big = false)
{
    std::vector<std::uint8_t> out;
    // The count covers the data alone and not the header word itself: 48 bytes of data behind a
    // 4-byte header make 52 bytes that start with the number 48.
    PutWord(out, data.size(), headerSize, big);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The block header and the zlib blocks of a compressed array, apart (VTK
// encodes them apart in base64).
struct Packed {
    std::vector<std::uint8_t> header, blocks;
};
enum class Packing { Zlib, Lz4, Lzma };
// One block packed as VTK's compressor of that kind packs it (LZ4: a raw
// block; LZMA: an .xz stream).
std::vector<std::uint8_t> PackBlock(const std::uint8_t* data, std::size_t n, Packing packing)
{
    std::vector<std::uint8_t> z;
    switch (packing) {
    case Packing::Zlib: {
        // compressBound gives the worst case for the buffer. compress then sets len to the size
        // really used, and the second resize drops the unused tail, which would otherwise be
        // counted in the block sizes.
        uLongf len = compressBound(uLong(n));
        z.resize(len);
        compress(z.data(), &len, data, uLong(n));
        z.resize(len);
        break;
    }
    case Packing::Lz4:
        z.resize(std::size_t(LZ4_compressBound(int(n))));
        // The compressor runs while z still has its full bound, since the argument is evaluated
        // before resize shrinks the vector. A raw LZ4 block does not hold its unpacked size, so a
        // reader has to take that from the block header.
        z.resize(std::size_t(LZ4_compress_default(reinterpret_cast<const char*>(data), reinterpret_cast<char*>(z.data()),
                                                  int(n), int(z.size()))));
        break;
    case Packing::Lzma: {
        z.resize(lzma_stream_buffer_bound(n));
        // The encoder uses len as its write position, so it must start at 0; afterwards it is the
        // length of the stream.
        std::size_t len = 0;
        lzma_easy_buffer_encode(5, LZMA_CHECK_CRC64, nullptr, data, n, z.data(), &len, z.size());
        z.resize(len);
        break;
    }
    }
    return z;
}

// Cuts the data into blocks, packs each alone and builds the header words: number of blocks, block
// size, size of a short last block, then the packed size of each block. 48 bytes in blocks of 20
// are cut into 20, 20 and 8, so the header starts 3, 20, 8. In blocks of 16 it starts 3, 16, 0,
// where 0 means the last block is full. The words are little-endian, and blockSize must not be 0.
Packed Compress(const std::vector<std::uint8_t>& data, std::size_t blockSize, int headerSize,
                Packing packing = Packing::Zlib)
{
    Packed p;
    std::vector<std::uint64_t> sizes;
    for (std::size_t at = 0; at < data.size(); at += blockSize) {
        const std::size_t n = std::min(blockSize, data.size() - at);
        const std::vector<std::uint8_t> z = PackBlock(data.data() + at, n, packing);
        sizes.push_back(z.size());
        p.blocks.insert(p.blocks.end(), z.begin(), z.end());
    }
    PutWord(p.header, sizes.size(), headerSize);
    PutWord(p.header, blockSize, headerSize);
    PutWord(p.header, data.size() % blockSize, headerSize);
    for (std::uint64_t s : sizes)
        PutWord(p.header, s, headerSize);
    return p;
}

// Builds a whole file from strings that each case may change before calling text(). The parts are
// pasted in without escaping, so a case can end the Origin value early and add a Direction
// attribute, or slip in an unclosed element. WholeExtent and the Piece extent come from the same
// string and therefore agree.
struct VtiText {
    // Cases either append to this, for instance a compressor, or replace it to change the header
    // type. UInt32 means that binary arrays need 4-byte header words.
    std::string rootAttrs = R"(type="ImageData" version="1.0" byte_order="LittleEndian" header_type="UInt32")";
    // First and last node index on each axis, both included: 3 x 2 x 2 nodes, as many as kValues
    // has.
    std::string extent = "0 2 0 1 0 1";
    // With the extent above, x runs from 10 to 11, y from 20 to 22 and z from 30 to 34.
    std::string origin = "10 20 30", spacing = "0.5 2 4";
    std::string arrays; // inside <PointData Scalars="value">
    std::string appended; // bytes after '_' ("" = no appended section)
    std::string encoding = "raw";
    std::string extra; // more inside <ImageData>

    std::string text() const
    {
        std::string s = "<?xml version=\"1.0\"?>\n<!-- written by hand -->\n<VTKFile " + rootAttrs + ">\n";
        s += "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + origin + "\" Spacing=\"" + spacing + "\">\n";
        s += extra;
        s += "    <Piece Extent=\"" + extent + "\">\n      <PointData Scalars=\"value\">\n" + arrays +
             "      </PointData>\n    </Piece>\n  </ImageData>\n";
        // Offsets of appended arrays count from the character after the underscore, so nothing may
        // come between it and the data.
        if (!appended.empty() || encoding != "raw")
            s += "  <AppendedData encoding=\"" + encoding + "\">\n   _" + appended + "\n  </AppendedData>\n";
        return s + "</VTKFile>\n";
    }
};

// The iterator form keeps zero bytes, which binary data is full of.
std::string Bytes(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The name matches the Scalars attribute in VtiText, which makes this the array read by default.
// Without a body the element closes itself, as appended arrays need, since their data lies
// elsewhere.
std::string Array(const std::string& attrs, const std::string& body = {})
{
    if (body.empty())
        return "        <DataArray Name=\"value\" " + attrs + "/>\n";
    return "        <DataArray Name=\"value\" " + attrs + ">\n" + body + "\n        </DataArray>\n";
}

// 3 x 2 x 2 nodes: the values every encoding below carries (NaN a blank).
const std::vector<float> kValues = {1.5f, -2.f, 3.25f, 4.f, 5.f, 6.f, 7.f, NAN, 9.f, 10.f, 11.f, 1e20f};

class VtiFile : public ::testing::Test {
protected:
    test::TempDir dir;
    // Collects the messages that ReadVtiFile shows. The reader finds it without being handed it,
    // so it has to exist before the read.
    RecordingUi ui;

    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = dir.file(name);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when its path is returned. Binary mode keeps raw appended bytes intact.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Both the NaN and the 1e20 must arrive as kBlankValue; the other values are small and must
    // match exactly. The size is asserted first because the loop indexes kValues by the length of
    // the result.
    void expectKValues(const std::vector<float>& got)
    {
        ASSERT_EQ(got.size(), kValues.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(kValues[i]) || kValues[i] > 1e10f)
                EXPECT_EQ(got[i], kBlankValue) << i;
            else
                EXPECT_EQ(got[i], kValues[i]) << i;
        }
    }
};

TEST_F(VtiFile, WrittenFileReadsBackExactly)
{
    GridHeader h;
    h.nx = 4, h.ny = 3, h.nz = 2;
    // Values such as 0.1 and a third have no short decimal form, and the header is compared for
    // equality, so the file must carry enough digits for the same doubles to come back.
    h.xMin = 0.1, h.xMax = 0.7, h.yMin = -3, h.yMax = 1.0 / 3.0, h.zMin = 1e6, h.zMax = 1e6 + 0.3;
    // This range is not that of the values, which run from -2 to about 6.5. A range worked out
    // anew on reading would give other numbers.
    h.valueMin = -1, h.valueMax = 7;
    std::vector<float> values(h.NodeCount());
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) * 0.37f - 2.f;
    values[5] = kBlankValue;
    // Exactly 1e10 counts as blank as well. Together with node 5 that makes the BlankCount of 2
    // looked for in the text, and the node comes back as kBlankValue and not as 1e10.
    values[6] = 1e10f;
    const std::string path = dir.file("out.vti");
    ASSERT_EQ(WriteVtiFile(path, h, values.data()), VtiOk);

    GridHeader back;
    std::vector<float> got;
    ASSERT_EQ(ReadImage(path, back, got).code, VtiOk);
    EXPECT_EQ(back, h);
    ASSERT_EQ(got.size(), values.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], IsBlank(values[i]) ? kBlankValue : values[i]) << i;

    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(R"(Name="BlankCount" NumberOfTuples="1" format="ascii">2<)"), std::string::npos);
    EXPECT_NE(text.find(R"(Name="value")"), std::string::npos);
    // Writing and plain reading report through their return values and show nothing.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(VtiFile, ReadsEveryEncoding)
{
    const auto raw = FloatBytes(kValues);
    // The same numbers as big-endian doubles, 96 bytes, for the last case.
    std::vector<std::uint8_t> doubles;
    for (float f : kValues)
        PutWord(doubles, std::bit_cast<std::uint64_t>(double(f)), 8, true);
    // Blocks of 20 bytes leave a short last one of 8, while blocks of 16 divide the 48 bytes
    // evenly, so both forms of the remainder word are read. The last argument must match the
    // header_type of the case that uses the result: 4 for UInt32, 8 for UInt64.
    const Packed z32 = Compress(raw, 20, 4), z64 = Compress(raw, 16, 8);
    std::string ascii;
    // Blanks and line breaks alternate irregularly, so the reader has to accept either as a
    // separator. Six decimals are enough for kValues, whose fractions are halves and quarters.
    for (float f : kValues)
        ascii += (std::isnan(f) ? std::string("nan") : std::to_string(f)) + (ascii.size() % 3 ? "\n" : " ");

    struct Case {
        const char* name;
        std::function<void(VtiText&)> make;
    };
    const Case cases[] = {
        {"ascii", [&](VtiText& t) { t.arrays = Array(R"(type="Float32" format="ascii")", ascii); }},
        {"inline base64", [&](VtiText& t) { t.arrays = Array(R"(type="Float32" format="binary")", Base64(Plain(raw, 4))); }},
        {"inline base64, header apart", [&](VtiText& t) {
             // The 4-byte count encoded alone takes eight characters and ends in "==", so padding
             // appears in the middle of the text and decoding has to start afresh after it.
             std::vector<std::uint8_t> head;
             PutWord(head, raw.size(), 4);
             t.arrays = Array(R"(type="Float32" format="binary")", Base64(head) + Base64(raw));
         }},
        {"inline base64, zlib", [&](VtiText& t) {
             t.rootAttrs += R"( compressor="vtkZLibDataCompressor")";
             // Header and blocks are two separate base64 runs, so the reader must first decode the
             // header to learn how long the blocks are.
             t.arrays = Array(R"(type="Float32" format="binary")", Base64(z32.header) + Base64(z32.blocks));
         }},
        {"appended raw", [&](VtiText& t) {
             // Replaced as a whole because the default already names UInt32; the count in front of
             // the data is then 8 bytes wide.
             t.rootAttrs = R"(type="ImageData" version="1.0" byte_order="LittleEndian" header_type="UInt64")";
             t.arrays = Array(R"(type="Float32" format="appended" offset="0")");
             t.appended = Bytes(Plain(raw, 8));
         }},
        {"appended raw, zlib, second array", [&](VtiText& t) {
             t.rootAttrs = R"(type="ImageData" version="1.0" byte_order="LittleEndian" header_type="UInt64" )"
                           R"(compressor="vtkZLibDataCompressor")";
             // Another compressed array lies in front, 48 bytes of the value 7. The offset of the
             // wanted array is the packed length of that first one, so a reader that ignores
             // offsets would return the wrong numbers.
             const Packed other = Compress(std::vector<std::uint8_t>(48, 7), 16, 8);
             const std::string first = Bytes(other.header) + Bytes(other.blocks);
             t.arrays = "        <DataArray Name=\"other\" type=\"Float32\" format=\"appended\" offset=\"0\"/>\n" +
                        Array(R"(type="Float32" format="appended" offset=")" + std::to_string(first.size()) + "\"");
             t.appended = first + Bytes(z64.header) + Bytes(z64.blocks);
         }},
        {"appended raw, LZ4", [&](VtiText& t) {
             const Packed l = Compress(raw, 20, 8, Packing::Lz4);
             t.rootAttrs = R"(type="ImageData" version="1.0" byte_order="LittleEndian" header_type="UInt64" )"
                           R"(compressor="vtkLZ4DataCompressor")";
             t.arrays = Array(R"(type="Float32" format="appended" offset="0")");
             t.appended = Bytes(l.header) + Bytes(l.blocks);
         }},
        {"inline base64, LZMA", [&](VtiText& t) {
             const Packed l = Compress(raw, 16, 4, Packing::Lzma);
             t.rootAttrs += R"( compressor="vtkLZMADataCompressor")";
             t.arrays = Array(R"(type="Float32" format="binary")", Base64(l.header) + Base64(l.blocks));
         }},
        {"appended base64", [&](VtiText& t) {
             t.encoding = "base64";
             // In base64 the offset counts encoded characters, not bytes. Nine bytes plus the
             // 4-byte count are 13, which make 20 characters, so the wanted array starts at offset
             // 20.
             const std::string skipped = Base64(Plain(std::vector<std::uint8_t>(9, 1), 4));
             t.arrays = Array(R"(type="Float32" format="appended" offset=")" + std::to_string(skipped.size()) + "\"");
             t.appended = skipped + Base64(Plain(raw, 4));
         }},
        {"big-endian Float64", [&](VtiText& t) {
             // No header_type is given, so the count is read as 4 bytes wide. The byte order holds
             // for the count as well as for the values.
             t.rootAttrs = R"(type="ImageData" version="0.1" byte_order="BigEndian")";
             t.arrays = Array(R"(type="Float64" format="appended" offset="0")");
             t.appended = Bytes(Plain(doubles, 4, true));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VtiText t;
        // Each case starts from a fresh default text, so changes do not carry over to the next
        // one.
        c.make(t);
        GridHeader h;
        std::vector<float> got;
        const Result r = ReadImage(write("case.vti", t.text()), h, got);
        ASSERT_EQ(r.code, VtiOk) << r.message;
        expectKValues(got);
        EXPECT_EQ(h.nx, 3);
        EXPECT_EQ(h.ny, 2);
        EXPECT_EQ(h.nz, 2);
        EXPECT_DOUBLE_EQ(h.xMin, 10);
        // Origin plus last index times spacing: 10 + 2 * 0.5.
        EXPECT_DOUBLE_EQ(h.xMax, 11);
        EXPECT_DOUBLE_EQ(h.yMax, 22);
        EXPECT_DOUBLE_EQ(h.zMax, 34);
        // No ValueRange: the range of the values that are not blank.
        EXPECT_EQ(h.valueMin, -2);
        EXPECT_EQ(h.valueMax, 11);
    }
}

TEST_F(VtiFile, ExtentNotFromZeroAndIntegerValues)
{
    VtiText t;
    // Positions follow from index times spacing even where the extent does not start at 0. Here z
    // has indices 2 and 3 and spacing -2, so it runs from -4 to -6, and an axis that runs
    // downwards is kept as it is.
    t.extent = "-1 0 4 5 2 3";
    t.origin = "0 0 0";
    t.spacing = "1 1 -2";
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += std::to_string(i * 1000 - 3000) + " ";
    t.arrays = Array(R"(type="Int16" format="ascii")", text);
    GridHeader h;
    std::vector<float> got;
    ASSERT_EQ(ReadImage(write("e.vti", t.text()), h, got).code, VtiOk);
    EXPECT_EQ(h.xMin, -1);
    EXPECT_EQ(h.yMin, 4);
    EXPECT_EQ(h.zMin, -4);
    EXPECT_EQ(h.zMax, -6);
    EXPECT_EQ(got[7], 4000.f);
}

TEST_F(VtiFile, RefusedFilesSayWhyAndLeaveTheDocument)
{
    const auto raw = FloatBytes(kValues);
    const Packed z = Compress(raw, 20, 4);
    struct Case {
        const char* name;
        int result;
        const char* says; // part of the message
        std::function<void(VtiText&)> make;
    };
    const Case cases[] = {
        {"poly data", VtiUnsupported, "PolyData",
         [&](VtiText& t) { t.rootAttrs = R"(type="PolyData" version="1.0")"; }},
        {"flat image", VtiUnsupported, "3×2×1",
         [&](VtiText& t) {
             // One node layer in z. The six values are the right number for 3 x 2 x 1, so only the
             // flat shape is left to object to.
             t.extent = "0 2 0 1 0 0";
             t.arrays = Array(R"(type="Float32" format="ascii")", "1 2 3 4 5 6");
         }},
        {"vectors", VtiUnsupported, "3 个分量",
         [&](VtiText& t) { t.arrays = Array(R"(type="Float32" NumberOfComponents="3" format="ascii")", "1"); }},
        {"unknown compressor", VtiUnsupported, "vtkZstdDataCompressor",
         [&](VtiText& t) {
             t.rootAttrs += R"( compressor="vtkZstdDataCompressor")";
             t.arrays = Array(R"(type="Float32" format="binary")", "AAAA");
         }},
        {"header UInt16", VtiUnsupported, "UInt16",
         [&](VtiText& t) { t.rootAttrs += R"( header_type="UInt16")"; }},
        {"strings", VtiUnsupported, "String", [&](VtiText& t) { t.arrays = Array(R"(type="String" format="ascii")", "a"); }},
        {"tilted", VtiUnsupported, "Direction",
         [&](VtiText& t) { t.extra = ""; t.origin = "0 0 0\" Direction=\"0 1 0 1 0 0 0 0 1"; }},
        {"no point data", VtiUnsupported, "PointData", [&](VtiText&) {}},
        {"short ascii", VtiBadFormat, "数值个数不够",
         [&](VtiText& t) { t.arrays = Array(R"(type="Float32" format="ascii")", "1 2 3 4 5 6 7 8 9 10 11"); }},
        {"truncated raw", VtiBadFormat, "数据不完整",
         [&](VtiText& t) {
             t.arrays = Array(R"(type="Float32" format="appended" offset="0")");
             // The count still says 48, but only 26 bytes of data follow. The closing tags after
             // them are 30 bytes long and would cover the missing 22 if they were taken for data,
             // so the data must be seen to end before them.
             t.appended = Bytes(Plain(raw, 4)).substr(0, 30);
         }},
        {"byte count not the image's", VtiBadFormat, "字节数",
         [&](VtiText& t) {
             auto b = Plain(raw, 4);
             // Lowers the low byte of the count from 48 to 40, while twelve 4-byte floats need 48.
             b[0] = 40;
             t.arrays = Array(R"(type="Float32" format="appended" offset="0")");
             t.appended = Bytes(b);
         }},
        {"huge extent, small file", VtiBadFormat, "数据不完整",
         [&](VtiText& t) {
             // 1001 nodes on each axis come to about 4 GB of floats against 48 bytes present. The
             // message has to speak of incomplete data, not of a wrong byte count.
             t.extent = "0 1000 0 1000 0 1000";
             t.arrays = Array(R"(type="Float32" format="appended" offset="0")");
             t.appended = Bytes(Plain(raw, 4));
         }},
        {"huge extent, compressed", VtiBadFormat, "",
         [&](VtiText& t) {
             t.extent = "0 1000 0 1000 0 1000";
             t.rootAttrs += R"( compressor="vtkZLibDataCompressor")";
             t.arrays = Array(R"(type="Float32" format="binary")", Base64(z.header) + Base64(z.blocks));
         }},
        {"damaged zlib", VtiBadFormat, "解压",
         [&](VtiText& t) {
             t.rootAttrs += R"( compressor="vtkZLibDataCompressor")";
             // Works on a copy, so the shared blocks stay intact for other cases. Bytes 3 and 4
             // lie behind the two-byte zlib header, and all sizes in the block header still fit,
             // which leaves the damage for decompression to find.
             auto blocks = z.blocks;
             blocks[3] ^= 0x55;
             blocks[4] ^= 0x55;
             t.arrays = Array(R"(type="Float32" format="binary")", Base64(z.header) + Base64(blocks));
         }},
        {"damaged LZ4", VtiBadFormat, "解压",
         [&](VtiText& t) {
             t.rootAttrs += R"( compressor="vtkLZ4DataCompressor")";
             // A block size of 48 puts all the data into a single block, so the damaged byte is
             // the first of the only block.
             Packed l = Compress(raw, 48, 4, Packing::Lz4);
             l.blocks[0] = 0xff; // a literal run longer than the block
             t.arrays = Array(R"(type="Float32" format="binary")", Base64(l.header) + Base64(l.blocks));
         }},
        {"damaged LZMA", VtiBadFormat, "解压",
         [&](VtiText& t) {
             t.rootAttrs += R"( compressor="vtkLZMADataCompressor")";
             Packed l = Compress(raw, 48, 4, Packing::Lzma);
             // The length is unchanged and the flipped bits lie in the middle of the stream, so
             // the sizes give no hint and the decoder has to notice.
             l.blocks[l.blocks.size() / 2] ^= 0x55;
             t.arrays = Array(R"(type="Float32" format="binary")", Base64(l.header) + Base64(l.blocks));
         }},
        {"bad base64", VtiBadFormat, "数据不完整",
         [&](VtiText& t) { t.arrays = Array(R"(type="Float32" format="binary")", "AAAA*AAA"); }},
        {"offset beyond the file", VtiBadFormat, "offset",
         [&](VtiText& t) {
             t.arrays = Array(R"(type="Float32" format="appended" offset="99999")");
             t.appended = "x";
         }},
        {"unclosed element", VtiBadFormat, "不配对", [&](VtiText& t) { t.extra = "<FieldData>"; }},
        {"two pieces", VtiUnsupported, "2 块",
         [&](VtiText& t) { t.extra = "<Piece Extent=\"0 2 0 1 0 1\"></Piece>\n"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all the cases, and the check below wants exactly one message
        // for each.
        ui.messages.clear();
        VtiText t;
        c.make(t);
        CVoxDoc doc;
        // A filled 2 x 2 x 2 document. Had a refused read touched it, the node count or the eight
        // values of 4 would differ.
        doc.grid.SetHeader(GridHeader{2, 2, 2, 0, 1, 0, 1, 0, 1, 0, 1});
        doc.grid.values.assign(8, 4.f);
        EXPECT_EQ(ReadVtiFile(doc, write("bad.vti", t.text())), c.result);
        // Asserted, not merely expected, because the next line reads the first message.
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].text.find(c.says), std::string::npos) << ui.messages[0].text;
        EXPECT_EQ(doc.grid.nx, 2);
        EXPECT_EQ(doc.grid.values, std::vector<float>(8, 4.f));
    }
    ui.messages.clear();
    CVoxDoc doc;
    EXPECT_EQ(ReadVtiFile(doc, dir.file("missing.vti")), VtiOpenError);
    EXPECT_EQ(ui.messages.at(0).text, "打开文件出错！");
}

// Several point arrays: the default is the Scalars one, any other is read by
// name, and a name the file lacks is refused with the names it has.
TEST_F(VtiFile, ChoosesAPointArrayByName)
{
    VtiText t;
    std::string other, ascii;
    for (float f : kValues) {
        // The density array holds the negated values, with 0 in place of NaN, so it cannot be
        // mistaken for the default array.
        other += std::to_string(std::isnan(f) ? 0.f : -f) + " ";
        ascii += (std::isnan(f) ? std::string("nan") : std::to_string(f)) + " ";
    }
    // The Scalars array is the second of three, so taking the first one by default would fail. The
    // flow array has a single number for three components; listing the names must still succeed.
    t.arrays = "        <DataArray Name=\"density\" type=\"Float64\" format=\"ascii\">" + other + "</DataArray>\n" +
               Array(R"(type="Float32" format="ascii")", ascii) +
               "        <DataArray Name=\"flow\" type=\"Float32\" NumberOfComponents=\"3\" format=\"ascii\">1</DataArray>\n";
    const std::string path = write("arrays.vti", t.text());

    std::vector<std::string> names;
    std::string chosen;
    ASSERT_TRUE(ListVtiArrays(path, names, &chosen).ok());
    // Names come in file order, and arrays that could not be read are listed too.
    EXPECT_EQ(names, (std::vector<std::string>{"density", "value", "flow"}));
    EXPECT_EQ(chosen, "value");

    OpenOptions o;
    VolumeData plain, density;
    ASSERT_TRUE(ReadVtiData(path, o, plain).ok());
    expectKValues(plain.values);
    o.var = "density";
    ASSERT_TRUE(ReadVtiData(path, o, density).ok());
    EXPECT_EQ(density.values[0], -1.5f);
    // Compares equal whether zero came back with or without its sign.
    EXPECT_EQ(density.values[7], -0.f);
    // The negated -2 is the largest value of this array, so the range belongs to the chosen array
    // and not to the Scalars one.
    EXPECT_EQ(density.header.valueMax, 2.f);

    o.var = "flow";
    // Reads into the volume that already holds density, so the last check can tell whether a
    // refusal changed it.
    const Result vectors = ReadVtiData(path, o, density);
    EXPECT_EQ(vectors.code, VtiUnsupported);
    EXPECT_NE(vectors.message.find("3 个分量"), std::string::npos) << vectors.message;
    o.var = "pressure";
    const Result missing = ReadVtiData(path, o, density);
    EXPECT_EQ(missing.code, VtiUnsupported);
    EXPECT_NE(missing.message.find("pressure"), std::string::npos);
    EXPECT_NE(missing.message.find("density、value、flow"), std::string::npos) << missing.message;
    EXPECT_EQ(density.values[0], -1.5f); // refused: what the caller holds is left as it was
    EXPECT_TRUE(ui.messages.empty()); // the plain reader shows nothing
}

// The file-type table, and the grid file's magic where the name says nothing.
TEST(FileTypes, ByExtensionAndGridMagic)
{
    test::TempDir dir;
    // None of these files exists: FileKindOf goes by the name alone. Case does not matter in the
    // extension, and an unknown or absent one means points.
    const std::pair<const char*, FileKind> byName[] = {
        {"a.grd", FileKind::Grid},    {"b.G3D", FileKind::Scene},    {"c.jpg", FileKind::Picture},
        {"d.BMP", FileKind::Picture}, {"e.vti", FileKind::VtkImage}, {"f.dat", FileKind::Points},
        {"noext", FileKind::Points},
    };
    for (const auto& [name, kind] : byName)
        EXPECT_EQ(FileKindOf(name), kind) << name;
    // The extension is unknown here, so the kind can come only from the four letters at the start
    // of the file.
    std::ofstream(dir.file("grid.bin"), std::ios::binary) << "DSGD" << std::string(80, '\0');
    std::ofstream(dir.file("points.dat"), std::ios::binary) << "1 2 3 4\n";
    std::ofstream(dir.file("surfer.grd"), std::ios::binary) << "DSBB" << std::string(60, '\0');
    EXPECT_EQ(FileKindOfFile(dir.file("grid.bin")), FileKind::Grid);
    EXPECT_EQ(FileKindOfFile(dir.file("points.dat")), FileKind::Points);
    // A file that cannot be opened falls back to points instead of failing.
    EXPECT_EQ(FileKindOfFile(dir.file("missing.txt")), FileKind::Points);
    EXPECT_EQ(FileKindOfFile(dir.file("surfer.grd")), FileKind::Grid); // the extension decides; the reader refuses it
}

} // namespace
} // namespace vox
