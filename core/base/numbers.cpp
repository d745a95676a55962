#include "core/base/numbers.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace vox {

double ToNumber(std::string_view token)
{
    // The usual token, digits with sign, point and exponent, is read without
    // a copy (correctly rounded, as strtod is); anything else, and any number
    // out of range, takes strtod's own path.
    bool plain = !token.empty();
    for (char ch : token)
        plain = plain && ((ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == 'e' || ch == 'E');
    if (plain) {
        double v = 0;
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

} // namespace vox
