#include "core/base/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace vox {

namespace {

// Powers of ten a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common short decimal, [+-]digits[.digits][(e|E)[+-]digits] filling the
// whole token, whose digits (at most 19) make an integer a double holds
// exactly and whose decimal exponent is within the exact powers of ten: its
// value is that integer times or divided by the power, one correctly rounded
// operation, so the same double strtod gives. False for anything else.
bool ReadShortDecimal(std::string_view token, double& value)
{
    const char* p = token.data();
    const char* const end = p + token.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    std::uint64_t digits = 0;
    int count = 0, scale = 0;
    for (; p != end && unsigned(*p - '0') < 10; ++p, ++count)
        digits = digits * 10 + unsigned(*p - '0');
    if (p != end && *p == '.') {
        ++p;
        for (; p != end && unsigned(*p - '0') < 10; ++p, ++count, --scale)
            digits = digits * 10 + unsigned(*p - '0');
    }
    if (count == 0 || count > 19)
        return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool down = false;
        if (p != end && (*p == '-' || *p == '+'))
            down = *p++ == '-';
        int exponent = 0, expDigits = 0;
        for (; p != end && unsigned(*p - '0') < 10 && expDigits < 4; ++p, ++expDigits)
            exponent = exponent * 10 + (*p - '0');
        if (expDigits == 0)
            return false;
        scale += down ? -exponent : exponent;
    }
    if (p != end || digits > (std::uint64_t(1) << 53) || scale < -22 || scale > 22)
        return false;
    double v = static_cast<double>(digits);
    v = scale >= 0 ? v * kExactPowers[scale] : v / kExactPowers[-scale];
    value = negative ? -v : v;
    return true;
}

} // namespace

double ToNumber(std::string_view token)
{
    double v = 0;
    if (ReadShortDecimal(token, v))
        return v;
    // Other tokens of digits with sign, point and exponent are read without a
    // copy (correctly rounded, as strtod is); anything else, and any number
    // out of range, takes strtod's own path.
    bool plain = !token.empty();
    for (char ch : token)
        plain = plain && ((ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == 'e' || ch == 'E');
    if (plain) {
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
        if (ec == std::errc() && end != token.data())
            return v;
    }
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char small[64];
    std::string large;
    const char* s = small;
    if (token.size() < sizeof small) {
        std::copy(token.begin(), token.end(), small);
        small[token.size()] = '\0';
    } else {
        large.assign(token);
        s = large.c_str();
    }
    return c ? strtod_l(s, nullptr, c) : std::strtod(s, nullptr);
}

bool ReadFiniteNumber(std::string_view token, double& value)
{
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    const char* const end = token.data() + token.size();
    const auto r = std::from_chars(token.data(), end, value);
    return !token.empty() && r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

} // namespace vox
