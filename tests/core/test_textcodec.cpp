/*
 * Pins the conversion between UTF-8 and GBK byte for byte: decoding bytes of either encoding,
 * encoding to GBK, and filling zero-terminated fields of a fixed size. The table tests walk their
 * rows under SCOPED_TRACE, so a failure names its row, and compare hex dumps instead of raw text.
 * Decoding hangs on one decision, checked beside the decoded text: bytes holding a two-byte UTF-8
 * sequence are read as GBK, because a GBK pair can have the same form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/textcodec.h"

using namespace vox;

namespace {

// Two hex digits and a space per byte, so d6 b5 prints as "d6 b5 " and a mismatch stays readable
// when the bytes are no valid text. The loop variable is unsigned because a negative char would
// index before the digit table.
std::string Hex(std::string_view s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// Well-formed UTF-8, two-byte sequences included.
bool IsValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte alone gives the length, and 0 marks a byte that cannot start a character.
        // C0 and C1 are among those, since they could only begin overlong forms of ASCII.
        std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > s.size())
            return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

} // namespace

TEST(TextCodec, DecodeTakesUtf8OrGbkByTheOneRule)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool utf8;           // taken as UTF-8
        std::string decoded; // UTF-8
    };
    // The row mixing three and two bytes shows the GBK pairing: e5 80 is 鍊, bc d6 is 贾, and the b5
    // left over becomes U+FFFD. Rows whose expected text is itself a DecodeText call pin the UTF-8
    // decision alone.
    const std::vector<Case> cases = {
        {"empty", "", true, ""},
        {"ascii", "ColorMap 1 1\r\n", true, "ColorMap 1 1\r\n"},
        // d6 b5 is 值 in GBK and also the valid two-byte UTF-8 of U+05B5.
        {"gbk 值", "\xd6\xb5", false, "值"},
        {"gbk 纯色 among ascii", "\"\xb4\xbf\xc9\xab\" 1", false, "\"纯色\" 1"},
        {"utf-8 值 (three bytes)", "\xe5\x80\xbc", true, "值"},
        {"utf-8 four bytes", "a\xf0\x9f\x98\x80", true, "a\xf0\x9f\x98\x80"},
        // é is a two-byte sequence: the rule takes the bytes as GBK (茅).
        {"two-byte utf-8 is gbk", "\xc3\xa9", false, "茅"},
        {"utf-8 mixing three and two bytes is gbk", "\xe5\x80\xbc\xd6\xb5", false, "鍊贾\xef\xbf\xbd"},
        {"bom dropped", "\xef\xbb\xbfLVL2", true, "LVL2"},
        {"cp936 euro", "\x80", false, "€"},
        {"bad gbk byte", "a\xff" "b", false, "a\xef\xbf\xbd" "b"},
        {"gbk lead without a trail at the end", "a\xd6", false, "a\xef\xbf\xbd"},
        {"gbk lead before a byte that cannot trail", "\x81\x30", false, "\xef\xbf\xbd" "0"},
        {"overlong utf-8 is not utf-8", "\xc0\xaf", false, DecodeText("\xc0\xaf")},
        {"surrogate is not utf-8", "\xed\xa0\x80", false, DecodeText("\xed\xa0\x80")},
        {"above U+10FFFF is not utf-8", "\xf4\x90\x80\x80", false, DecodeText("\xf4\x90\x80\x80")},
        {"cut utf-8 is not utf-8", "\xe5\x80", false, DecodeText("\xe5\x80")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsUtf8WithoutTwoByteSequences(c.bytes), c.utf8);
        EXPECT_EQ(Hex(DecodeText(c.bytes)), Hex(c.decoded));
    }
}

TEST(TextCodec, DecodedGbkIsAlwaysValidUtf8)
{
    // Every byte value, each also after every possible lead byte.
    std::string all;
    // 128 lead values times 256 second bytes, two bytes a pair, make 65536 bytes decoded in one
    // call.
    for (int lead = 0x80; lead < 256; ++lead)
        for (int b = 0; b < 256; ++b) {
            all.push_back(static_cast<char>(lead));
            all.push_back(static_cast<char>(b));
        }
    const std::string text = DecodeText(all);
    EXPECT_TRUE(IsValidUtf8(text));
    // Decoding never loses an ASCII byte that cannot be a trail byte.
    EXPECT_EQ(DecodeText("\xff\n\xff\n"), "\xef\xbf\xbd\n\xef\xbf\xbd\n");
}

TEST(TextCodec, EncodeGbk)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::string gbk;
    };
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"ascii", "LVL2\n", "LVL2\n"},
        {"值", "值", "\xd6\xb5"},
        {"comment of a level file", "'等级 F模式", "'\xb5\xc8\xbc\xb6 F\xc4\xa3\xca\xbd"},
        {"euro", "a€b", "a\x80" "b"},
        {"not in gbk", "a\xf0\x9f\x98\x80" "b", "a?b"},
        {"invalid utf-8 byte", "a\xff" "b", "a?b"},
        {"cut utf-8 at the end", "a\xe5\x80", "a??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(EncodeGbk(c.utf8)), Hex(c.gbk));
    }
}

TEST(TextCodec, GbkRoundTrip)
{
    // Holds only if DecodeText also recognises the encoded bytes as GBK, so the encoding decision
    // is tested here too.
    for (const std::string s : {"等级 标志 线色 线条式样 线宽 填充前景色 填充背景色 填充图案 F模式", "值", "数据值 1.5",
                                "颜色管理"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(DecodeText(EncodeGbk(s)), s);
    }
}

TEST(TextCodec, FixedGbkFieldCutsOnCharacterBoundary)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::size_t size;
        std::string field; // exactly size bytes
    };
    // The size includes the terminating zero, leaving size - 1 bytes for text. With 值值 and size 4,
    // three bytes are usable: the first character takes two, the second no longer fits, and zeros
    // fill the rest. Expected fields carry explicit lengths because a plain literal would end at
    // its first zero.
    const std::vector<Case> cases = {
        {"size 0", "abc", 0, ""},
        {"size 1 holds only the zero", "abc", 1, std::string(1, '\0')},
        {"ascii cut", "abcdef", 4, std::string("abc\0", 4)},
        {"ascii padded", "ab", 5, std::string("ab\0\0\0", 5)},
        {"fits exactly with its zero", "值值", 5, std::string("\xd6\xb5\xd6\xb5\0", 5)},
        {"second character would lose the zero", "值值", 4, std::string("\xd6\xb5\0\0", 4)},
        {"never half a character", "a值", 3, std::string("a\0\0", 3)},
        {"empty text", "", 3, std::string(3, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> f = FixedGbkField(c.utf8, c.size);
        ASSERT_EQ(f.size(), c.size);
        EXPECT_EQ(Hex(std::string(f.begin(), f.end())), Hex(c.field));
    }
}
