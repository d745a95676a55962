#include "core/base/numbers.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace vox {

double ToNumber(std::string_view token)
{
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
