/*
 * Finds the colour entry for a value, and fills, saves and restores the table of entries. Both
 * Classify overloads end in ClassifyInRange and differ in the range they pass and in the blank
 * test. A new scale is filled by SetDefault, which leaves the values and range to SpreadEvenly.
 * Read works on a copy and replaces the scale only after the whole record has been read.
 */
#include "core/model/colorscale.h"

#include "core/base/blank.h"

namespace vox {

namespace {

// The built-in 25-colour palette and the document's initial values.
constexpr std::array<std::array<std::uint8_t, 3>, ColorScale::kDefaultCount> kPalette = {{
    {83, 3, 239},   {0, 0, 255},     {102, 102, 255}, {51, 153, 255},  {0, 204, 255},
    {76, 229, 255}, {153, 255, 255}, {102, 255, 204}, {77, 230, 128},  {51, 204, 51},
    {63, 255, 0},   {127, 255, 0},   {0, 255, 0},     {223, 255, 0},   {255, 255, 0},
    {255, 217, 0},  {255, 179, 0},   {255, 141, 0},   {255, 122, 0},   {255, 112, 0},
    {255, 84, 63},  {255, 56, 127},  {255, 28, 191},  {255, 0, 255},   {128, 0, 255},
}};

constexpr std::array<float, ColorScale::kDefaultCount> kDocumentValues = {
    -1.0f,    0.5f,     0.7f,     0.9f,     1.1f,     1.2f,     1.25f,    1.3f,     1.4f,
    1.436f,   1.50267f, 1.56933f, 1.636f,   1.70267f, 1.76933f, 1.836f,   1.90267f, 1.96933f,
    2.036f,   2.10267f, 2.16933f, 2.236f,   2.30267f, 2.36933f, 5.0f,
};

} // namespace

int ColorScale::ClassifyInRange(double v, double lo, double hi, float rgb[3]) const
{
    const int n = UsedCount();
    if (n == 0)
        return -1;
    // Tested before the entries, so a value under the range is class 0 and black whatever the
    // first entry holds.
    if (v < lo) {
        if (rgb)
            rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return 0;
    }
    if (v > hi)
        return -1;
    // Leading entries whose value v reaches; the first entry above v stops the count.
    int k = 0;
    // With the default spread, whose values lie 0.25 apart from -1, v = 0.3 passes six entries
    // (the last is 0.25) and gets class 5. An entry out of order hides those after it.
    while (k < n && values[k] <= v)
        ++k;
    // Reached by a value in range but under the first entry, and by NaN, which fails each
    // comparison above.
    if (k == 0)
        return -1;
    if (rgb) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<float>(colors[k - 1][c]) / 255.0f;
    }
    return k - 1;
}

int ColorScale::Classify(float v, double valueMin, double valueMax, float rgb[3]) const
{
    if (IsNoValue(v))
        return -1;
    return ClassifyInRange(v, valueMin, valueMax, rgb);
}

int ColorScale::Classify(double v, float rgb[3]) const
{
    return ClassifyInRange(v, rangeMin, rangeMax, rgb);
}

void ColorScale::SpreadEvenly(double min, double max)
{
    rangeMin = min;
    rangeMax = max;
    const int n = UsedCount();
    // A single entry would make the divisor n - 1 zero.
    if (n == 1) {
        values[0] = static_cast<float>(min);
        return;
    }
    for (int i = 0; i < n; ++i)
        values[i] = static_cast<float>(min + (max - min) * i / (n - 1));
}

void ColorScale::SetDefault()
{
    count = kDefaultCount;
    values.fill(0.0f);
    colors.fill({0, 0, 0});
    for (int i = 0; i < kDefaultCount; ++i)
        colors[i] = kPalette[i];
    SpreadEvenly(-1.0, 5.0);
}

// The range stays -1..5 while the values crowd between 0.5 and 2.4: 2.0 is class 17 here but class
// 12 in the even spread.
ColorScale ColorScale::DocumentDefault()
{
    ColorScale s; // default palette, range -1 .. 5
    for (int i = 0; i < kDefaultCount; ++i)
        s.values[i] = kDocumentValues[i];
    return s;
}

void ColorScale::Write(BinWriter& w) const
{
    // The limited count is written, so it matches the number of entries that follow.
    const int n = UsedCount();
    w.i32(n);
    w.f64(rangeMin);
    w.f64(rangeMax);
    for (int i = 0; i < n; ++i) {
        w.f32(values[i]);
        w.bytes(colors[i].data(), 3);
    }
}

bool ColorScale::Read(BinReader& r)
{
    const std::int32_t n = r.i32();
    const double lo = r.f64();
    const double hi = r.f64();
    // Bounding n first keeps the size product below from starting with a negative count. An entry
    // takes 7 bytes, a 4-byte float and three colour bytes, so 25 entries need 175.
    if (!r.ok() || n < 1 || n > kCapacity)
        return false;
    // Check the entries are all there before anything changes.
    if (r.remaining() < static_cast<std::size_t>(n) * 7u)
        return false;
    ColorScale s = *this;
    s.count = n;
    // Called for the range it sets; the loop below overwrites the values it spreads.
    s.SpreadEvenly(lo, hi);
    for (int i = 0; i < n; ++i) {
        s.values[i] = r.f32();
        r.bytes(s.colors[i].data(), 3);
    }
    if (!r.ok())
        return false;
    *this = s;
    return true;
}

} // namespace vox
