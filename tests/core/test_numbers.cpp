// Numbers in text: ToNumber gives exactly the double the C library's strtod
// gives in the "C" locale, whichever way it reads the token.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "core/base/numbers.h"

using vox::ToNumber;

namespace {

double Reference(const std::string& token)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(token.c_str(), nullptr, c);
}

// Same bits (so -0 differs from 0), any NaN equal to any NaN.
::testing::AssertionResult SameDouble(const std::string& token)
{
    const double got = ToNumber(token), want = Reference(token);
    if (std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want) || (got != got && want != want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << '"' << token << "\": " << std::hexfloat << got << " against strtod's "
                                         << want;
}

std::string Digits(std::mt19937_64& rng, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(char('0' + rng() % 10));
    return s;
}

} // namespace

TEST(Numbers, EdgeCasesReadAsStrtodReadsThem)
{
    const std::vector<std::string> tokens = {
        // Signs, points and exponents in every place they may stand.
        "0", "-0", "+0", "-0.0", "0.", ".0", ".5", "5.", "-.5", "+.5", "+5", "-5", "1e5", "1E5", "1e+5", "1e-5",
        "-1.5e-3", "+2.5E+3", "1e0022", "1e00022",
        // Not quite numbers: the readable front part counts, nothing readable is 0.
        "", "-", "+", ".", "e5", "E", ".e1", "1e", "1e+", "1e-", "1.2.3", "1e5e2", "1-2", "--1", "+-1", "-+1",
        "1..2", " 1", "\t2", "1 ", "abc", "12abc", "x1",
        // Where a short decimal stops being one: digit count, size of the
        // integer, power of ten.
        "9007199254740992", "9007199254740993", "9007199254740994", "18014398509481985", "1234567890123456789",
        "12345678901234567890", "0.1234567890123456789", "0.12345678901234567890", "00000000000000000001.5",
        "1e22", "1e23", "1e-22", "1e-23", "9007199254740993e-22", "0.000000000000000000001",
        "123456789012345.6789e7", "4503599627370497.5",
        // Limits of the double and of the float the points are kept in.
        "1.7976931348623157e308", "1.7976931348623158e308", "1.8e308", "1e309", "-1e309", "1e99999",
        "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9406564584124654e-324", "2.4703282292062327e-324",
        "2.4703282292062328e-324", "1e-400", "0e999", "3.4028235e38", "3.4028236e38", "1.17549435e-38",
        "1.401298464324817e-45",
        // Halfway cases of the single and double precision roundings.
        "0.1", "0.2", "0.3", "16777217", "16777217.0000001", "33554435", "2.5", "8.0000000000000017763568394002504646778106689453125",
        // What strtod reads beyond decimals.
        "nan", "-nan", "NaN", "inf", "-Infinity", "0x1p3", "0x1.8", "1,5"};
    for (const std::string& t : tokens)
        EXPECT_TRUE(SameDouble(t));
}

TEST(Numbers, RandomTokensReadAsStrtodReadsThem)
{
    std::mt19937_64 rng(2024);
    int failures = 0;
    for (int i = 0; i < 1000000 && failures < 10; ++i) {
        std::string t;
        const int shape = int(rng() % 6);
        if (rng() % 4 == 0)
            t += "-+"[rng() % 2];
        if (shape == 0) { // a coordinate as files hold them
            t += Digits(rng, 1 + int(rng() % 7)) + "." + Digits(rng, int(rng() % 7));
        } else if (shape == 1) { // many digits on either side of the point
            t += Digits(rng, int(rng() % 22)) + "." + Digits(rng, int(rng() % 22));
        } else if (shape == 2) { // an integer near the end of the exact ones
            const std::uint64_t v = (std::uint64_t(1) << 53) - 50 + rng() % 100;
            t += std::to_string(v >> (rng() % 12));
        } else { // an exponent, small or beyond the double
            t += Digits(rng, 1 + int(rng() % 19));
            if (rng() % 2)
                t += "." + Digits(rng, int(rng() % 10));
            t += "eE"[rng() % 2];
            if (rng() % 2)
                t += "-+"[rng() % 2];
            t += std::to_string(shape == 3 ? rng() % 30 : rng() % 400);
        }
        if (rng() % 50 == 0) // a stray character after the number
            t += ".e-x+"[rng() % 5];
        if (!SameDouble(t)) {
            ADD_FAILURE() << SameDouble(t).message();
            ++failures;
        }
    }
}

// A whole token as a finite number, as the text readers take coordinates and
// property values: anything else in the token, or a value no float can
// carry on, refuses it.
TEST(Numbers, ReadFiniteNumberTakesWholeFiniteTokensOnly)
{
    struct Case {
        const char* token;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1.5", true, 1.5},        {"+1.5", true, 1.5},     {"-2e3", true, -2000.0},
        {"-999.25", true, -999.25}, {"0", true, 0.0},       {"1e308", true, 1e308},
        {"", false, 0},            {"+", false, 0},         {"1.5x", false, 0},
        {" 1.5", false, 0},        {"1.5 ", false, 0},      {"1,5", false, 0},
        {"++1", false, 0},         {"inf", false, 0},       {"nan", false, 0},
        {"1e400", false, 0},       {"0x10", false, 0},      {"two", false, 0},
    };
    for (const Case& c : cases) {
        double v = -7.0;
        EXPECT_EQ(vox::ReadFiniteNumber(c.token, v), c.ok) << '"' << c.token << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << '"' << c.token << '"';
        }
    }
}
