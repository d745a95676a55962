/*
 * Checks the colour scale from its in-memory form to its files: spreading values, classifying a
 * number into an entry and its colour, the binary record, and the text colour files read and
 * written. The named-colour and field-splitting helpers are tested before the file readers, whose
 * level lines carry the same names, quotes and number forms. MakeScale builds the inputs and
 * SameScale shows that a refused read changed nothing. File tests work in a TempDir, apart from
 * those on stored fixtures, and declare a RecordingUi before the call, since the messages shown
 * are part of the expected result. Return values carry the rest: the number of entries, 0 for a
 * recognised file without entries, -1 for failure.
 */
#include <gtest/gtest.h>

#include "core/service/shown.h"
#include "core/formats/colorfile.h"
#include "tests/support/tempdir.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/model/colorscale.h"
#include "core/model/toolbox.h"
#include "core/base/recording.h"
#include "core/base/textcodec.h"

using namespace vox;
namespace fs = std::filesystem;

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The macro has to expand to something std::string can be built from. The slash at the end lets
// tests append a bare file name.
const std::string kDataDir = std::string(VOX_TEST_DATA) + "/color/";

// The default palette.
const Rgb kPalette[25] = {
    {83, 3, 239},   {0, 0, 255},     {102, 102, 255}, {51, 153, 255},  {0, 204, 255},
    {76, 229, 255}, {153, 255, 255}, {102, 255, 204}, {77, 230, 128},  {51, 204, 51},
    {63, 255, 0},   {127, 255, 0},   {0, 255, 0},     {223, 255, 0},   {255, 255, 0},
    {255, 217, 0},  {255, 179, 0},   {255, 141, 0},   {255, 122, 0},   {255, 112, 0},
    {255, 84, 63},  {255, 56, 127},  {255, 28, 191},  {255, 0, 255},   {128, 0, 255},
};

// A scale with the given values, colours (i, 2i, 3i) unless given.
ColorScale MakeScale(const std::vector<float>& values, const std::vector<Rgb>& colors = {})
{
    // Starts from a default scale, so the range stays -1 to 5 whatever values are passed, and
    // entries past the given ones keep their defaults. Tests that depend on the range set it
    // themselves. The generated colours wrap at 8 bits: entry 86 would have blue 258, stored as 2.
    ColorScale s;
    s.count = static_cast<int>(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        s.values[i] = values[i];
        s.colors[i] = i < colors.size() ? colors[i]
                                        : Rgb{std::uint8_t(i), std::uint8_t(2 * i), std::uint8_t(3 * i)};
    }
    return s;
}

// Equality of the count, the range and the used entries, compared exactly. The loop runs to
// UsedCount() and not to count, because some tests set counts outside the arrays. Entries past the
// used ones are not compared, so a test that cares about them has to look at them itself.
bool SameScale(const ColorScale& a, const ColorScale& b)
{
    if (a.count != b.count || a.rangeMin != b.rangeMin || a.rangeMax != b.rangeMax)
        return false;
    for (int i = 0; i < a.UsedCount(); ++i)
        if (a.values[i] != b.values[i] || a.colors[i] != b.colors[i])
            return false;
    return true;
}

using vox::test::TempDir;


// Binary mode keeps line ends and GBK bytes as they are on disk. A file that cannot be opened
// gives an empty string, so a missing output shows up as a mismatch and not as an error here.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A level line with the given first field and fill colour, else as Surfer writes it.
std::string LevelLine(const std::string& level, const std::string& fill)
{
    // Nine fields, with the fill colour sixth. The quotes keep a name with a blank, such as Sky
    // Blue, in one field; without them the later fields would shift.
    return level + " 1 \"Black\" \"Solid\" 0 \"" + fill + "\" \"White\" \"Solid\" 1\n";
}

} // namespace

// ---------------------------------------------------------------- ColorScale

TEST(ColorScale, DefaultIsPaletteSpreadFromMinusOneToFive)
{
    const ColorScale s;
    ASSERT_EQ(s.count, 25);
    EXPECT_EQ(s.rangeMin, -1.0);
    EXPECT_EQ(s.rangeMax, 5.0);
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        // The step is 6 / 24 = 0.25, and its multiples are exact in binary, so the values can be
        // compared without a tolerance: entry 1 is -0.75, entry 24 is 5.
        EXPECT_EQ(s.values[i], static_cast<float>(-1.0 + 0.25 * i));
        EXPECT_EQ(s.colors[i], kPalette[i]);
    }
}

TEST(ColorScale, DocumentDefaultHasTheListedValues)
{
    // Unlike the default constructor's even spread, these values are uneven: the first step is 1.5
    // and most later ones are below 0.1. The two defaults share only the palette, so tests can use
    // one to detect that the other was put in its place.
    const float expected[25] = {-1.0f,    0.5f,     0.7f,     0.9f,     1.1f,     1.2f,     1.25f,
                                1.3f,     1.4f,     1.436f,   1.50267f, 1.56933f, 1.636f,   1.70267f,
                                1.76933f, 1.836f,   1.90267f, 1.96933f, 2.036f,   2.10267f, 2.16933f,
                                2.236f,   2.30267f, 2.36933f, 5.0f};
    const ColorScale s = ColorScale::DocumentDefault();
    ASSERT_EQ(s.count, 25);
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.values[i], expected[i]);
        EXPECT_EQ(s.colors[i], kPalette[i]);
    }
    // Entries 9 to 23 rise by one fifteenth, for example 1.50267 - 1.436 = 0.06667. The listed
    // values are rounded to a few decimals, hence the tolerance.
    for (int i = 10; i <= 23; ++i)
        EXPECT_NEAR(s.values[i] - s.values[i - 1], 1.0 / 15.0, 1e-4) << i;
}

TEST(ColorScale, SpreadEvenly)
{
    struct Case {
        int count;
        double min, max;
        std::vector<float> values;
    };
    // An empty list means that the expected values come from the formula below. Equal ends must
    // give equal values, and a range given from high to low must descend: 10 to -10 in three
    // entries is 10, 0, -10.
    const std::vector<Case> cases = {
        {25, -1, 5, {}},
        {25, 0, 24, {}},
        {1, 3, 7, {3}},
        {2, 10, 20, {10, 20}},
        {3, 5, 5, {5, 5, 5}},
        {3, 10, -10, {10, 0, -10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ColorScale s;
        s.count = c.count;
        s.SpreadEvenly(c.min, c.max);
        EXPECT_EQ(s.rangeMin, c.min);
        EXPECT_EQ(s.rangeMax, c.max);
        for (int i = 0; i < c.count; ++i) {
            // The formula divides by count - 1, so the one-entry case has to list its value: with
            // a count of 1 it would compute 0 / 0.
            const float want = c.values.empty()
                                   ? static_cast<float>(c.min + (c.max - c.min) * i / (c.count - 1))
                                   : c.values[i];
            EXPECT_EQ(s.values[i], want) << i;
        }
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(s.colors[i], (i < 25 ? kPalette[i] : Rgb{0, 0, 0})); // colours kept
    }
    // A second look at the plain default count with literal numbers, so that an error shared by
    // the formula above and the code cannot hide.
    ColorScale s;
    s.SpreadEvenly(-1, 5);
    EXPECT_EQ(s.values[1], -0.75f);
    EXPECT_EQ(s.values[24], 5.0f);
}

TEST(ColorScale, ClassifyVolumeAndObject)
{
    ColorScale s; // default palette spread from 0 to 24
    // With 25 entries over 0 to 24 each entry's value equals its index, so the expected class can
    // be read off the input: 23.99 has passed entry 23 but not 24.
    s.SpreadEvenly(0, 24);
    // No colour component can be negative, so a component still at this value proves that the call
    // did not write to the buffer.
    const float kUnset = -7.0f;
    struct Case {
        double v;
        int volumeClass; // over the volume range 0..24
        int objectClass; // over rangeMin..rangeMax = 0..24
        int colorOf;     // entry whose colour is given; -2 black; -1 none
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 0},
        {0.5, 0, 0, 0},
        {1, 1, 1, 1},
        {23.99, 23, 23, 23},
        {24, 24, 24, 24},
        {24.5, -1, -1, -1},
        {-0.001, 0, 0, -2}, // below the range minimum: class 0 in black
        {-1e10, 0, 0, -2},  // the grid reader's blank marker lies below the range
    };
    // Both overloads are run on each value: one takes a float with the range as arguments, the
    // other a double and uses the scale's own rangeMin and rangeMax. Both ranges are 0 to 24 here,
    // so the classes must agree.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        float rgbV[3] = {kUnset, kUnset, kUnset};
        float rgbO[3] = {kUnset, kUnset, kUnset};
        EXPECT_EQ(s.Classify(static_cast<float>(c.v), 0.0, 24.0, rgbV), c.volumeClass);
        EXPECT_EQ(s.Classify(c.v, rgbO), c.objectClass);
        for (float* rgb : {rgbV, rgbO}) {
            for (int k = 0; k < 3; ++k) {
                // A class of -1 must leave the caller's colour alone, while a value below the
                // range returns class 0 with black written, not with entry 0's colour. The class
                // alone therefore does not tell a caller which colour it got.
                const float want = c.colorOf == -1   ? kUnset
                                   : c.colorOf == -2 ? 0.0f
                                                     : kPalette[c.colorOf][k] / 255.0f;
                EXPECT_EQ(rgb[k], want) << k;
            }
        }
        // The colour pointer is optional, and leaving it out must not change the class.
        EXPECT_EQ(s.Classify(static_cast<float>(c.v), 0.0, 24.0, nullptr), c.volumeClass);
        EXPECT_EQ(s.Classify(c.v, nullptr), c.objectClass);
    }
}

TEST(ColorScale, ClassifyBlankAndOddValues)
{
    ColorScale s;
    s.SpreadEvenly(0, 24);
    float rgb[3] = {9, 9, 9};
    // Volume: 1e10 or more is blank even inside a range that holds it.
    EXPECT_EQ(s.Classify(1.0e10f, 0.0, 1e12, rgb), -1);
    // The marker test comes before the class search: 2e10 lies inside 0 to 1e12 and above the last
    // entry, so the search alone would return 24.
    EXPECT_EQ(s.Classify(2.0e10f, 0.0, 1e12, rgb), -1);
    EXPECT_EQ(rgb[0], 9.0f);
    // Above the last entry's value but still inside the given range, a number belongs to the last
    // entry. The range and not the last value decides where drawing stops.
    EXPECT_EQ(s.Classify(9.0e9f, 0.0, 1e12, rgb), 24); // just below the marker
    // Object: no blank test.
    s.rangeMax = 1e12;
    // Only the range end was raised; the entries still run from 0 to 24. The overload without
    // range arguments therefore accepts 1e10 and gives the last entry, where the volume overload
    // refuses it.
    EXPECT_EQ(s.Classify(1.0e10, rgb), 24);
    // NaN is never drawn.
    EXPECT_EQ(s.Classify(std::nanf(""), 0.0, 24.0, rgb), -1);
    // Each ordered comparison with NaN is false, so a test of the form "outside the range" would
    // let it through. Both overloads must refuse it explicitly or by the way their conditions are
    // written.
    EXPECT_EQ(s.Classify(std::nan(""), rgb), -1);
}

TEST(ColorScale, ClassifyOneEntryScale)
{
    // With one entry there is no interval between values, so the whole range 3 to 7 belongs to
    // entry 0. Above the range the result is still -1, as the last check shows.
    ColorScale s;
    s.count = 1;
    s.SpreadEvenly(3, 7);
    EXPECT_EQ(s.values[0], 3.0f);
    for (double v : {3.0, 4.0, 5.5, 7.0}) {
        float rgb[3];
        EXPECT_EQ(s.Classify(static_cast<float>(v), 3.0, 7.0, rgb), 0) << v;
        EXPECT_EQ(s.Classify(v, rgb), 0) << v;
        EXPECT_EQ(rgb[2], 239.0f / 255.0f);
    }
    EXPECT_EQ(s.Classify(7.5, nullptr), -1);
}

TEST(ColorScale, ClassifyEditedScales)
{
    struct Case {
        const char* name;
        std::vector<float> values;
        double v;
        int cls;
    };
    // The entries are scanned in order up to the first one above the number, and the last one
    // passed is the class. For {0, 5, 2} and 3 the scan passes 0 and stops at 5, giving 0 although
    // the later 2 would fit; for 6 nothing stops it, giving 2. A binary search would need
    // ascending values and could give other classes.
    const std::vector<Case> cases = {
        // The first value above the range minimum: values in between are not drawn.
        {"first value above range min", {2, 4, 6}, 1.0, -1},
        {"equal to an entry's value", {2, 4, 6}, 4.0, 1},
        // Values that do not ascend: the first entry above v stops the count.
        {"descending entry stops the scan", {0, 5, 2}, 3.0, 0},
        {"later smaller entry reached after", {0, 5, 2}, 6.0, 2},
        {"repeated values: the last of them", {0, 1, 1, 2}, 1.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColorScale s = MakeScale(c.values);
        // The range is set wider than the entries so that 1.0 against {2, 4, 6} is refused by the
        // scan and not by the range test.
        s.rangeMin = 0;
        s.rangeMax = 10;
        float rgb[3] = {-1, -1, -1};
        EXPECT_EQ(s.Classify(static_cast<float>(c.v), 0.0, 10.0, rgb), c.cls);
        EXPECT_EQ(s.Classify(c.v, nullptr), c.cls);
        if (c.cls >= 0) {
            // MakeScale gives entry i the green value 2i, so this tells the entries apart and ties
            // the colour written to the class returned.
            EXPECT_EQ(rgb[1], s.colors[c.cls][1] / 255.0f);
        } else {
            EXPECT_EQ(rgb[1], -1.0f);
        }
    }
}

TEST(ColorScale, ClassifyNeverIndexesOutsideTheArrays)
{
    // The count is a plain public member that callers can set to anything, so Classify has to
    // bound it by itself at both ends.
    ColorScale s;
    s.SpreadEvenly(0, 24);
    for (int count : {0, -5}) {
        s.count = count;
        EXPECT_EQ(s.Classify(5.0, nullptr), -1);
        EXPECT_EQ(s.Classify(5.0f, 0.0, 24.0, nullptr), -1);
    }
    // With each value at 1, the number 5 passes every entry and nothing but the array's capacity
    // can end the scan. A loop that trusted the count would read far past the end.
    s.count = 100000;
    s.values.fill(1.0f);
    EXPECT_EQ(s.Classify(5.0, nullptr), ColorScale::kCapacity - 1);
}

TEST(ColorScale, RecordLayout)
{
    // The record is packed and little-endian: a 4-byte count, two 8-byte range ends, then 7 bytes
    // for each entry, a float followed by its three colour bytes. Two entries make 4 + 16 + 14 =
    // 34 bytes. Writing the structure as it lies in memory could add padding and change the
    // layout.
    ColorScale s = MakeScale({1.5f, -2.0f}, {Rgb{1, 2, 3}, Rgb{250, 251, 252}});
    s.rangeMin = -1.0;
    s.rangeMax = 2.0;
    BinWriter w;
    s.Write(w);
    const std::vector<std::uint8_t> expected = {
        2, 0, 0, 0,                                      // count
        0, 0, 0, 0, 0, 0, 0xF0, 0xBF,                    // -1.0
        0, 0, 0, 0, 0, 0, 0x00, 0x40,                    // 2.0
        0, 0, 0xC0, 0x3F, 1, 2, 3,                       // 1.5f, R, G, B
        0, 0, 0, 0xC0, 250, 251, 252,                    // -2.0f, R, G, B
    };
    EXPECT_EQ(w.data(), expected);
}

TEST(ColorScale, RecordRoundTrip)
{
    // Values such as 0.3, which no float holds exactly, are chosen on purpose: the record stores
    // the bits, so the comparison after reading can be exact.
    ColorScale a = MakeScale({0.0f, 0.3f, 7.25f, 1e6f});
    a.rangeMin = -3.5;
    a.rangeMax = 1e6;
    ColorScale b;
    b.SpreadEvenly(0, 1);
    // Raised after the spread to reach the largest count a record may hold, so this record has 20
    // + 500 * 7 = 3520 bytes.
    b.count = ColorScale::kCapacity;
    BinWriter w;
    a.Write(w);
    b.Write(w); // two records one after the other
    BinReader r(w.data().data(), w.data().size());
    ColorScale ra, rb;
    ASSERT_TRUE(ra.Read(r));
    ASSERT_TRUE(rb.Read(r));
    // Each read must consume its own record to the byte. One byte too many or too few in the first
    // would misalign the second and leave a wrong remainder here.
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_TRUE(SameScale(ra, a));
    EXPECT_TRUE(SameScale(rb, b));
}

TEST(ColorScale, RecordReadSpreadsFirstThenOverwrites)
{
    // The spread sets the range; entries past the stored count stay as they were.
    BinWriter w;
    // The record is put together by hand so that its stored values, 11 and 19, differ from the 10
    // and 20 that a spread over its range gives. Reading 11 and 19 back shows that the stored
    // values win over the spread.
    w.i32(2);
    w.f64(10.0);
    w.f64(20.0);
    w.f32(11.0f);
    w.bytes("\x01\x02\x03", 3);
    w.f32(19.0f);
    w.bytes("\x04\x05\x06", 3);
    ColorScale s;
    BinReader r(w.data().data(), w.data().size());
    ASSERT_TRUE(s.Read(r));
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.rangeMin, 10.0);
    EXPECT_EQ(s.rangeMax, 20.0);
    EXPECT_EQ(s.values[0], 11.0f);
    EXPECT_EQ(s.values[1], 19.0f);
    EXPECT_EQ(s.colors[1], (Rgb{4, 5, 6}));
    // A default entry, -1 + 2 * 0.25 = -0.5. If the spread ran over all entries and not just the
    // stored count, this would have changed.
    EXPECT_EQ(s.values[2], -0.5f); // untouched default entry
    EXPECT_EQ(s.colors[2], kPalette[2]);
}

TEST(ColorScale, RecordReadRefusesBadCountsAndShortData)
{
    struct Case {
        const char* name;
        std::int32_t count;
        int entriesPresent;
    };
    // The count has to be judged before it is used. The 501-entry case carries all its bytes, so
    // it can be refused for its count alone, and the largest count times 7 bytes would overflow a
    // 32-bit size computation.
    const std::vector<Case> cases = {
        {"count 0", 0, 0},
        {"negative count", -1, 3},
        {"most negative count", INT32_MIN, 3},
        {"count 501 with its bytes", 501, 501},
        {"huge count", INT32_MAX, 10},
        {"entries missing", 10, 9},
        {"no entries", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BinWriter w;
        w.i32(c.count);
        w.f64(0.0);
        w.f64(1.0);
        for (int i = 0; i < c.entriesPresent; ++i) {
            w.f32(static_cast<float>(i));
            w.bytes("\x09\x09\x09", 3);
        }
        ColorScale s = ColorScale::DocumentDefault();
        // Reading must check the whole record before it changes the scale. If the spread were
        // applied first and the entries found missing afterwards, the range would already be 0 to
        // 1 and this copy would differ.
        const ColorScale before = s;
        BinReader r(w.data().data(), w.data().size());
        EXPECT_FALSE(s.Read(r));
        EXPECT_TRUE(SameScale(s, before));
    }
    // Every cut of a good record is refused and changes nothing.
    BinWriter w;
    MakeScale({1, 2, 3}).Write(w);
    // The record has 20 + 3 * 7 = 41 bytes, so the cuts run from 0 to 40 bytes. They end inside
    // the count, the range and the entries, and the last one lacks a single colour byte.
    for (std::size_t n = 0; n < w.data().size(); ++n) {
        ColorScale s;
        const ColorScale before = s;
        BinReader r(w.data().data(), n);
        EXPECT_FALSE(s.Read(r)) << n;
        EXPECT_TRUE(SameScale(s, before)) << n;
    }
}

TEST(ColorScale, WriteKeepsRecordConsistentForOutOfRangeCount)
{
    ColorScale s;
    // The count field has to be limited together with the entries. Writing 9999 before 500 entries
    // would produce a record that Read refuses.
    s.count = 9999; // never written beyond the arrays
    BinWriter w;
    s.Write(w);
    EXPECT_EQ(w.data().size(), 4u + 16u + 500u * 7u);
    BinReader r(w.data().data(), w.data().size());
    ColorScale back;
    ASSERT_TRUE(back.Read(r));
    EXPECT_EQ(back.count, 500);
}

// ---------------------------------------------------------------- CToolBox helpers

TEST(ToolBox, NamedColorTable)
{
    const CToolBox tb;
    const auto& table = CToolBox::NamedColors();
    ASSERT_EQ(table.size(), 99u);
    std::set<std::string> names;
    for (int i = 0; i < 99; ++i) {
        // The set catches a name listed twice, which the lookup loop would also notice, as a
        // search that finds the first match would return the earlier index.
        names.insert(table[i].name);
        std::uint8_t rgb[3];
        EXPECT_EQ(tb.LookupColorName(table[i].name, rgb), i) << table[i].name;
        EXPECT_EQ((Rgb{rgb[0], rgb[1], rgb[2]}), (Rgb{table[i].r, table[i].g, table[i].b}));
    }
    EXPECT_EQ(names.size(), 99u);
    // Sums over the whole named-colour table (plain and weighted by index + 1):
    // any mistyped or swapped entry changes them.
    long sum[3] = {0, 0, 0}, weighted[3] = {0, 0, 0};
    for (int i = 0; i < 99; ++i) {
        const int c[3] = {table[i].r, table[i].g, table[i].b};
        for (int k = 0; k < 3; ++k) {
            sum[k] += c[k];
            weighted[k] += c[k] * (i + 1);
        }
    }
    EXPECT_EQ(sum[0], 14562);
    EXPECT_EQ(sum[1], 12167);
    EXPECT_EQ(sum[2], 13338);
    EXPECT_EQ(weighted[0], 794185);
    EXPECT_EQ(weighted[1], 545847);
    EXPECT_EQ(weighted[2], 697234);

    struct Case {
        std::string name;
        int index;
        Rgb rgb;
    };
    // The last five cases fix the matching as exact: letter case, a doubled blank and a leading
    // blank each make a name unknown. Callers have to pass the field as it is in the table.
    const std::vector<Case> cases = {
        {"Black", 0, {0, 0, 0}},
        {"90% Black", 1, {25, 25, 25}},
        {"10% Black", 9, {230, 230, 230}},
        {"Red", 15, {255, 0, 0}},
        {"Dark Brown", 20, {102, 51, 51}},
        {"Sky Blue", 29, {0, 204, 255}},
        {"Light BlueGreen", 31, {153, 204, 204}},
        {"Red Brown", 60, {204, 102, 51}},
        {"Sand", 66, {255, 104, 153}},
        {"Ruby Red", 68, {153, 0, 0}},
        {"Regal Red", 74, {204, 51, 102}},
        {"Deep Blue", 98, {51, 0, 204}},
        {"red", -1, {0, 0, 0}},
        {"Sky blue", -1, {0, 0, 0}},
        {"Sky  Blue", -1, {0, 0, 0}},
        {" Red", -1, {0, 0, 0}},
        {"", -1, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 7 so that black after a failed lookup is known to have been written: an
        // unknown name returns -1 and also sets the colour to 0, 0, 0.
        std::uint8_t rgb[3] = {7, 7, 7};
        EXPECT_EQ(tb.LookupColorName(c.name, rgb), c.index);
        EXPECT_EQ((Rgb{rgb[0], rgb[1], rgb[2]}), c.rgb);
    }
    EXPECT_EQ(tb.LookupColorName("Red", nullptr), 15);
}

TEST(ToolBox, IsNumber)
{
    // This looks at the characters only: digits, signs, a dot and the exponent letter pass in any
    // arrangement, so "1-2", "." and "e" count as numbers. A true result does not promise that the
    // text converts, and a caller that needs a value must check the conversion too. Blanks and
    // full-width digits are refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},    {" 1", false},   {"1 ", false},      {"-1.5E+3", true}, {"12", true},
        {"1-2", true},  {".", true},     {"e", true},        {"1,5", false},    {"abc", false},
        {"0x10", false}, {"1\t", false}, {"+.5e-7", true},   {"１", false},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(CToolBox::IsNumber(text), want) << '"' << text << '"';
}

TEST(ToolBox, PathAndTextHelpers)
{
    struct PathCase {
        std::string path, extension, beforeDot;
    };
    // The two helpers cut at different dots: the extension starts after the last one, the name
    // ends before the first, so "a.b.grd" gives "grd" and "a" and loses the "b". Without a dot
    // both return the whole text, so a non-empty extension does not prove that there was one.
    const std::vector<PathCase> paths = {
        {"a.b.grd", "grd", "a"},
        {"noext", "noext", "noext"},
        {"x.", "", "x"},
        {".hidden", "hidden", ""},
        {"/data/值.clr", "clr", "/data/值"},
        {"", "", ""},
    };
    for (const auto& c : paths) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CToolBox::GetExtension(c.path), c.extension);
        EXPECT_EQ(CToolBox::GetNameBeforeDot(c.path), c.beforeDot);
    }
    struct TruncCase {
        std::string text;
        int n;
        std::string result;
    };
    // The text is cut n characters after its first dot, without rounding and without adding zeros;
    // 0 keeps the dot itself. A negative n cuts into the whole part: in "12.345" the dot is at
    // position 2, so -2 keeps 2 + 1 - 2 = 1 character, and -10 keeps none.
    const std::vector<TruncCase> truncs = {
        {"12.345", 2, "12.34"},  {"12", 2, "12"},           {"12.345000", 6, "12.345000"},
        {"12.345", 0, "12."},    {"1.5", 4, "1.5"},         {".5", 2, ".5"},
        {"-3.14159", 3, "-3.141"}, {"1.2.3", 1, "1.2"},     {"12.345", -2, "1"},
        {"12.345", -10, ""},     {"abc", 2, "abc"},
    };
    for (const auto& c : truncs)
        EXPECT_EQ(CToolBox::TruncateDecimals(c.text, c.n), c.result) << c.text << " " << c.n;
}

TEST(ToolBox, SplitLevelFields)
{
    using V = std::vector<std::string>;
    // Blanks and tabs in a row separate once, but not inside quotes. A closing quote ends the
    // field even with no blank after it, and an empty pair of quotes still counts as a field.
    // Dropping it would move the later fields of a level line to wrong positions.
    const std::vector<std::pair<std::string, V>> cases = {
        {"1.500000 0 \"Black\" \"纯色\" 0 \"R255 G0 B0\" \"R1 G1 B1\" \"纯色\" 1 1 1",
         {"1.500000", "0", "Black", "纯色", "0", "R255 G0 B0", "R1 G1 B1", "纯色", "1", "1", "1"}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"\"Sky Blue\"\"x\"", {"Sky Blue", "x"}},
        {"\"\" 1", {"", "1"}},
        {"1 \"open quote runs to the end", {"1", "open quote runs to the end"}},
        {"", {}},
    };
    for (const auto& [line, fields] : cases)
        EXPECT_EQ(SplitLevelFields(line), fields) << line;
}

TEST(ToolBox, ParseRgbField)
{
    struct Case {
        std::string text;
        bool ok;
        Rgb rgb;
    };
    // Just the form of three numbers with the letters R, G and B in that order is accepted, which
    // keeps names that begin with R available for the name lookup. Out-of-range numbers are not
    // refused but reduced to 8 bits: 300 - 256 = 44, and -1 becomes 255.
    const std::vector<Case> cases = {
        {"R255 G0 B0", true, {255, 0, 0}},
        {"R12 G34 B56", true, {12, 34, 56}},
        {"  R1   G2\tB3 ", true, {1, 2, 3}},
        {"R256 G300 B-1", true, {0, 44, 255}}, // low 8 bits
        {"Red", false, {}},
        {"Red Brown", false, {}},
        {"Ruby Red", false, {}},
        {"Regal Red", false, {}},
        {"R1 G2", false, {}},
        {"R1 G2 B3 X4", false, {}},
        {"R 1 G2 B3", false, {}},
        {"R1G2B3", false, {}},
        {"r1 g2 b3", false, {}},
        {"G1 R2 B3", false, {}},
        {"R1.5 G2 B3", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint8_t rgb[3] = {0, 0, 0};
        EXPECT_EQ(ParseRgbField(c.text, rgb), c.ok);
        // The colour is compared on success alone; what a refused text leaves in the buffer is not
        // fixed by this test.
        if (c.ok) {
            EXPECT_EQ((Rgb{rgb[0], rgb[1], rgb[2]}), c.rgb);
        }
    }
}

// ---------------------------------------------------------------- Colour files

TEST(ColorFile, ReadsColorMapPercentsOverTheScaleRange)
{
    TempDir dir;
    RecordingUi ui;
    // The percents run from the first to the last value of the scale passed in, so the argument is
    // input as well as output. Here 50 gives 10 + 0.5 * (20 - 10) = 15; the old middle value 12
    // plays no part, nor does the range, which MakeScale leaves at -1 to 5.
    ColorScale s = MakeScale({10, 12, 20});
    const std::string path = dir.write("a.clr", "ColorMap 1 1\n0 0 0 255\n50\t0 255 0\n100 255 0 0\n");
    ASSERT_EQ(ReadColorFile(path, s), 3);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.values[0], 10.0f);
    EXPECT_EQ(s.values[1], 15.0f);
    EXPECT_EQ(s.values[2], 20.0f);
    EXPECT_EQ(s.colors[0], (Rgb{0, 0, 255}));
    EXPECT_EQ(s.colors[1], (Rgb{0, 255, 0}));
    EXPECT_EQ(s.colors[2], (Rgb{255, 0, 0}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ColorFile, ReadsHandWrittenFixtures)
{
    RecordingUi ui;
    {
        // Surfer-style colour map: CRLF, tabs and blanks, a trailing empty line.
        ColorScale s = MakeScale({0, 100});
        // First and last values of 0 and 100 make each percent equal to the value it yields.
        ASSERT_EQ(ReadColorFile(kDataDir + "rainbow.clr", s), 5);
        const float values[5] = {0, 25, 50, 75, 100};
        const Rgb colors[5] = {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(s.values[i], values[i]) << i;
            EXPECT_EQ(s.colors[i], colors[i]) << i;
        }
    }
    {
        // Level file in GBK with CRLF, comments, an empty line and named colours.
        ColorScale s;
        // The scale starts with 25 entries and must end with 9: a read replaces the old entries
        // and does not append to them.
        ASSERT_EQ(ReadColorFile(kDataDir + "named_gbk.lvl", s), 9);
        struct Entry {
            float value;
            Rgb rgb;
        };
        const Entry want[9] = {
            {-10, {0, 0, 255}},   {0, {255, 0, 0}},      {10, {204, 102, 51}}, {20.5f, {153, 0, 0}},
            {30, {204, 51, 102}}, {40, {25, 25, 25}},    {50, {0, 204, 255}},  {60, {0, 0, 0}},
            {70, {12, 34, 56}},
        };
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(s.values[i], want[i].value);
            EXPECT_EQ(s.colors[i], want[i].rgb);
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ColorFile, LevelFillColours)
{
    struct Case {
        std::string fill;
        Rgb rgb;
    };
    // "Red…" names are names, not "R%d G%d B%d" (a fill colour is numeric only in exactly that form).
    const std::vector<Case> cases = {
        {"R255 G0 B0", {255, 0, 0}},
        {"R0 G128 B64", {0, 128, 64}},
        {"Red", {255, 0, 0}},
        {"Red Brown", {204, 102, 51}},
        {"Ruby Red", {153, 0, 0}},
        {"Regal Red", {204, 51, 102}},
        {"Sky Blue", {0, 204, 255}},
        {"sky blue", {0, 0, 0}},
        {"Sand", {255, 104, 153}},
        {"R12", {0, 0, 0}},
        {"No Such Colour", {0, 0, 0}},
    };
    TempDir dir;
    RecordingUi ui;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fill);
        const std::string path = dir.write("f.lvl", "LVL2\n" + LevelLine("12.5", c.fill));
        ColorScale s;
        // A fill colour that is neither a known name nor the numeric form turns black and the line
        // still counts. It is not an error, unlike a bad number in another field.
        ASSERT_EQ(ReadColorFile(path, s), 1);
        EXPECT_EQ(s.count, 1);
        EXPECT_EQ(s.values[0], 12.5f);
        EXPECT_EQ(s.colors[0], c.rgb);
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ColorFile, FormatDecisionAndResults)
{
    struct Case {
        const char* name;
        std::string content;
        int result;
        int count; // the scale's count afterwards (25 = unchanged)
    };
    const std::string good = LevelLine("1", "Red");
    // Lines too short to be a header are passed over until one is long enough to decide the
    // format. Six bytes exceed the four of "LVL2" and are still skipped in one case, so the length
    // cannot be counted in raw UTF-8 bytes. The header must match in letter case but may have more
    // text after it.
    const std::vector<Case> cases = {
        {"empty file", "", -1, 25},
        {"only short lines", "\n\nab\nLVL\n", -1, 25},
        {"unknown first line", "Hello world\n0 0 0 0\n", -1, 25},
        {"lower-case header", "colormap 1 1\n0 0 0 0\n", -1, 25},
        {"LVL3 is not LVL2", "LVL3\n" + good, -1, 25},
        {"short lines before the header are skipped", "\r\nab\r\nLVL\r\nLVL2\r\n" + good, 1, 1},
        {"two characters (six bytes) before the header", "值值\nLVL2\n" + good, 1, 1},
        {"header with more after it", "LVL2 anything\n" + good, 1, 1},
        {"ColorMap header", "ColorMap 2 1\n0 1 2 3\n", 1, 1},
        {"level file without levels", "LVL2\n'comment\n\n   \n", 0, 25},
        {"colour map without entries", "ColorMap 1 1\n\n", 0, 25},
        {"utf-8 bom", "\xef\xbb\xbfLVL2\n" + good, 1, 1},
        {"no newline at the end", "LVL2\n1 0 \"a\" \"b\" 0 \"Red\" \"c\" \"d\" 1", 1, 1},
    };
    TempDir dir;
    RecordingUi ui;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("x.clr", c.content);
        ColorScale s;
        EXPECT_EQ(ReadColorFile(path, s), c.result);
        EXPECT_EQ(s.count, c.count);
        // A count of 25 doubles as the sign for an unchanged scale, whether the result was -1 or
        // 0. A new case that really loads 25 entries would be taken for an unchanged one.
        if (c.count == 25) {
            EXPECT_TRUE(SameScale(s, ColorScale()));
        }
    }
    EXPECT_TRUE(ui.messages.empty()); // none of these is a bad line
}

TEST(ColorFile, FailuresLeaveTheScaleUnchanged)
{
    struct Case {
        const char* name;
        std::string content;
        bool message; // "读文件出错！" shown
    };
    // Besides wrong text, these include numbers that parse but do not fit: 1e39 exceeds a float,
    // 1e400 a double, and nan and inf are no usable percents. In several cases good lines come
    // first, so entries have to be gathered apart from the scale until the whole file has been
    // accepted.
    const std::vector<Case> cases = {
        {"level value is a word", "LVL2\n" + LevelLine("abc", "Red"), true},
        {"bad level after good ones", "LVL2\n" + LevelLine("1", "Red") + LevelLine("2", "Red") + "x\n", true},
        {"flag not a number", "LVL2\n1 x \"a\" \"b\" 0 \"Red\" \"c\" \"d\" 1\n", true},
        {"width not a number", "LVL2\n1 0 \"a\" \"b\" w \"Red\" \"c\" \"d\" 1\n", true},
        {"mode not a number", "LVL2\n1 0 \"a\" \"b\" 0 \"Red\" \"c\" \"d\" m\n", true},
        {"eight fields", "LVL2\n1 0 \"a\" \"b\" 0 \"Red\" \"c\" \"d\"\n", true},
        {"comma decimal", "LVL2\n" + LevelLine("1,5", "Red"), true},
        {"leading blank before a comment is a level line", "LVL2\n 'comment\n", true},
        {"colour map line with three numbers", "ColorMap 1 1\n0 0 0 0\n50 1 2\n", true},
        {"colour map line of text", "ColorMap 1 1\nabc\n", true},
        {"colour map with a fraction for red", "ColorMap 1 1\n0 1.5 2 3\n", true},
        {"level beyond a float", "LVL2\n" + LevelLine("1", "Red") + LevelLine("1e39", "Red"), true},
        {"colour map percent not a number", "ColorMap 1 1\n0 0 0 0\nnan 1 2 3\n", true},
        {"colour map percent infinite", "ColorMap 1 1\n-inf 1 2 3\n", true},
        {"colour map percent beyond a double", "ColorMap 1 1\n1e400 1 2 3\n", true},
        {"first line neither format", "Surfer colour\n0 0 0 0\n", false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that the check below proves exactly one message for
        // each failing read and not a sum over the cases.
        RecordingUi ui;
        const std::string path = dir.write("bad.lvl", c.content);
        ColorScale s = ColorScale::DocumentDefault();
        EXPECT_EQ(ReadColorFile(path, s), -1);
        EXPECT_TRUE(SameScale(s, ColorScale::DocumentDefault()));
        if (c.message) {
            EXPECT_EQ(ui.texts(), std::vector<std::string>{"读文件出错！"});
        } else {
            // An unknown format gives the same -1 as a bad line but no message, so the result
            // alone does not tell a caller whether the user has been informed.
            EXPECT_TRUE(ui.messages.empty());
        }
    }
}

TEST(ColorFile, MissingOrUnreadableFile)
{
    // One scale and one recorder serve all the calls: each returns -1 silently, and the checks at
    // the end would reveal a change or a message from any of them.
    TempDir dir;
    RecordingUi ui;
    ColorScale s;
    EXPECT_EQ(ReadColorFile(dir.file("missing.clr"), s), -1);
    EXPECT_EQ(ReadColorFile(dir.path().string(), s), -1); // a directory
    EXPECT_EQ(ReadColorFile("", s), -1);
    EXPECT_EQ(ReadColorFile("/dev/null", s), -1); // not a regular file
    EXPECT_TRUE(SameScale(s, ColorScale()));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ColorFile, AtMost500Entries)
{
    TempDir dir;
    RecordingUi ui;
    std::string lvl = "LVL2\n", clr = "ColorMap 1 1\n";
    for (int i = 0; i < 600; ++i) {
        // The remainder keeps red within a byte, so the expected colour does not depend on how
        // larger numbers are reduced: entry 499 has red 499 - 256 = 243.
        lvl += LevelLine(std::to_string(i), "R" + std::to_string(i % 256) + " G1 B2");
        clr += std::to_string(i) + " " + std::to_string(i % 256) + " 1 2\n";
    }
    {
        ColorScale s;
        ASSERT_EQ(ReadColorFile(dir.write("600.lvl", lvl), s), 500);
        EXPECT_EQ(s.count, 500);
        EXPECT_EQ(s.values[499], 499.0f);
        EXPECT_EQ(s.colors[499], (Rgb{499 % 256, 1, 2}));
    }
    {
        ColorScale s = MakeScale({0, 1}); // percents p give 0.01 p
        ASSERT_EQ(ReadColorFile(dir.write("600.clr", clr), s), 500);
        EXPECT_EQ(s.count, 500);
        // Percents above 100 are not limited: 499 over the span from 0 to 1 gives 4.99.
        EXPECT_FLOAT_EQ(s.values[499], 4.99f);
    }
    // Lines past the 500th are still read: a bad one fails the read.
    {
        ColorScale s;
        // The scale keeps its 25 default entries although 500 good lines came before the bad one.
        // The limit ends the storing of entries, not the checking of lines.
        EXPECT_EQ(ReadColorFile(dir.write("bad.lvl", lvl + "oops\n"), s), -1);
        EXPECT_EQ(s.count, 25);
    }
    // The recorder is shared by the three reads, so a single text also shows that dropping the
    // lines past the limit is done without a message.
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"读文件出错！"});
}

TEST(ColorFile, ClrRangeFromScaleWithInvalidCount)
{
    TempDir dir;
    RecordingUi ui;
    const std::string path = dir.write("a.clr", "ColorMap 1 1\n0 1 2 3\n100 4 5 6\n");
    // The reader takes the last value of the old scale as the end of the percents. Used as an
    // index unchecked, a count of 0 would point before the array and 100000 past its end.
    for (int count : {0, -3, 100000}) {
        SCOPED_TRACE(count);
        ColorScale s;
        s.count = count;
        ASSERT_EQ(ReadColorFile(path, s), 2);
        EXPECT_EQ(s.count, 2);
        // Which values come out of such a scale is left open; they just have to be finite numbers.
        EXPECT_TRUE(std::isfinite(s.values[0]) && std::isfinite(s.values[1]));
    }
}

// ---------------------------------------------------------------- Writers

TEST(ColorFile, WriteClrPercents)
{
    struct Case {
        const char* name;
        std::vector<float> values;
        std::string lines;
    };
    // A percent is the distance from the first value over the distance from first to last: for -1,
    // 0, 2 the middle is 1 / 3, written as 33. Both distances change sign in a descending scale,
    // so it too runs from 0 to 100. Equal ends would divide by zero and use the entry's position
    // instead, and a single entry gets 0.
    const std::vector<Case> cases = {
        {"0 5 10", {0, 5, 10}, "0\t0\t0\t0\n50\t1\t2\t3\n100\t2\t4\t6\n"},
        {"rounded, no decimals", {-1, 0, 2}, "0\t0\t0\t0\n33\t1\t2\t3\n100\t2\t4\t6\n"},
        {"descending", {10, 5, 0}, "0\t0\t0\t0\n50\t1\t2\t3\n100\t2\t4\t6\n"},
        // Equal first and last values: the percents are spread evenly.
        {"equal ends", {5, 7, 5}, "0\t0\t0\t0\n50\t1\t2\t3\n100\t2\t4\t6\n"},
        {"one entry", {3}, "0\t0\t0\t0\n"},
    };
    TempDir dir;
    RecordingUi ui;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("out.clr");
        EXPECT_EQ(WriteClrFile(path, MakeScale(c.values)), static_cast<int>(c.values.size()));
        EXPECT_EQ(ReadBytes(path), "ColorMap 1 1\n" + c.lines);
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ColorFile, WriteLvlAsTheWindowsProgram)
{
    TempDir dir;
    RecordingUi ui;
    const std::string path = dir.file("out.lvl");
    // The line for each entry holds its fill colour and, as background, the entry's number counted
    // from 1 in all three channels. It has eleven fields; the reader refuses eight but accepts
    // these extra ones, as the round-trip test shows.
    ASSERT_EQ(WriteLvlFile(path, MakeScale({1.5f, -2.0f}, {Rgb{255, 0, 0}, Rgb{0, 204, 255}})), 2);
    const std::string expected =
        "LVL2\n'等级 标志 线色 线条式样 线宽 填充前景色 填充背景色 填充图案 F模式\n"
        "1.500000 0 \"Black\" \"纯色\" 0 \"R255 G0 B0\" \"R1 G1 B1\" \"纯色\" 1 1 1\n"
        "-2.000000 0 \"Black\" \"纯色\" 0 \"R0 G204 B255\" \"R2 G2 B2\" \"纯色\" 1 1 1\n";
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes, EncodeGbk(expected)); // GBK on disk
    // The first five bytes are "LVL2" and the line end. The next five are the apostrophe and two
    // characters of two bytes each, spelled out so that the encoding is checked without relying on
    // EncodeGbk.
    EXPECT_EQ(bytes.substr(5, 5), "'\xb5\xc8\xbc\xb6"); // 等级
    EXPECT_EQ(DecodeText(bytes), expected);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ColorFile, RoundTripsOfWrittenFiles)
{
    TempDir dir;
    RecordingUi ui;
    // 500 entries, values exact in "%f" and in percent steps of 1/4.99.
    ColorScale a;
    a.count = 500;
    for (int i = 0; i < 500; ++i) {
        // Quarter steps are exact in a float and need two decimals, so the six decimals written
        // lose nothing. The last value is 499 * 0.25 - 20 = 104.75.
        a.values[i] = static_cast<float>(i) * 0.25f - 20.0f;
        // The three channels follow different patterns, so swapped channels or shifted entries
        // cannot pass unnoticed. The conversions wrap at 256 on purpose.
        a.colors[i] = {std::uint8_t(i), std::uint8_t(255 - i % 256), std::uint8_t(i * 7)};
    }
    {
        ASSERT_EQ(WriteLvlFile(dir.file("a.lvl"), a), 500);
        ColorScale b;
        ASSERT_EQ(ReadColorFile(dir.file("a.lvl"), b), 500);
        // A level file has no field for the range, so it is taken from the original before
        // SameScale, which compares it too.
        b.rangeMin = a.rangeMin;
        b.rangeMax = a.rangeMax;
        EXPECT_TRUE(SameScale(a, b));
    }
    {
        // A ".clr" keeps colours and percents; loaded into a scale with the
        // same first and last values it gives the values back within 0.5 %.
        ColorScale c = MakeScale({0, 100}, {Rgb{1, 1, 1}, Rgb{2, 2, 2}});
        // These values are whole percents of the span from 0 to 100, so rounding does not touch
        // them and the comparison can be exact.
        ColorScale d = MakeScale({0, 5, 25, 50, 100},
                                 {Rgb{9, 8, 7}, Rgb{1, 2, 3}, Rgb{4, 5, 6}, Rgb{7, 8, 9}, Rgb{255, 254, 253}});
        ASSERT_EQ(WriteClrFile(dir.file("d.clr"), d), 5);
        ASSERT_EQ(ReadColorFile(dir.file("d.clr"), c), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(c.values[i], d.values[i]) << i;
            EXPECT_EQ(c.colors[i], d.colors[i]) << i;
        }
        ASSERT_EQ(WriteClrFile(dir.file("a.clr"), a), 500);
        // Percents are relative, so the receiving scale needs the same first and last values as
        // the one written, or the values would come back stretched.
        ColorScale e = MakeScale({-20.0f, 104.75f});
        ASSERT_EQ(ReadColorFile(dir.file("a.clr"), e), 500);
        for (int i = 0; i < 500; ++i) {
            // Rounding to a whole percent moves a value by at most half a percent of the span
            // 124.75, about 0.62; the small extra term allows for float rounding. With 500 entries
            // on 101 possible percents, neighbours often read back equal, but their order and
            // colours remain.
            EXPECT_NEAR(e.values[i], a.values[i], 124.75 * 0.005 + 1e-4) << i;
            EXPECT_EQ(e.colors[i], a.colors[i]) << i;
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ColorFile, WritersReplaceThroughATemporaryFile)
{
    TempDir dir;
    RecordingUi ui;
    // The target exists beforehand with unusual permissions. A temporary file renamed over it
    // brings its own mode along, so the writer has to carry the old one over for the check below
    // to hold.
    const std::string path = dir.write("keep.clr", "old contents");
    ::chmod(path.c_str(), 0640);
    ASSERT_EQ(WriteClrFile(path, MakeScale({0, 1})), 2);
    EXPECT_EQ(ReadBytes(path), "ColorMap 1 1\n0\t0\t0\t0\n100\t1\t2\t3\n");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(WriteLvlFile(dir.file("new.lvl"), MakeScale({0})), 1);
    // A name of 250 bytes: the temporary name does not grow from it.
    const std::string longName = std::string(246, 'n') + ".clr";
    // 246 + 4 = 250 bytes is close to the usual limit of 255 for one name on Linux, so a temporary
    // name made by adding a longer suffix to the target's would fail to open.
    ASSERT_EQ(WriteClrFile(dir.file(longName), MakeScale({0})), 1);
    EXPECT_EQ(dir.names().size(), 3u); // no temporary file left
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ColorFile, WriteFailureShowsMessageAndWritesNothing)
{
    TempDir dir;
    RecordingUi ui;
    // The parent directory does not exist and the writer must not create it. The final listing of
    // names would show a directory left behind.
    const std::string missingDir = dir.file("no/such/dir/x.clr");
    EXPECT_EQ(WriteClrFile(missingDir, ColorScale()), -1);
    EXPECT_EQ(WriteLvlFile(dir.file("no/such/dir/x.lvl"), ColorScale()), -1);
    // A directory in the way of the target: the rename fails, nothing is left behind.
    fs::create_directory(dir.file("taken.clr"));
    // Something inside the directory makes a loss visible: a writer that cleared the target before
    // renaming would destroy it, and the last check looks for it.
    fs::create_directory(dir.file("taken.clr/inside"));
    EXPECT_EQ(WriteClrFile(dir.file("taken.clr"), ColorScale()), -1);
    // One message for each failed write, the same text whether the file could not be created or
    // the rename failed.
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"创建文件失败！", "创建文件失败！", "创建文件失败！"}));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"taken.clr"});
    EXPECT_TRUE(fs::is_directory(dir.file("taken.clr/inside")));
}
