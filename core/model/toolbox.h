#pragma once
// CToolBox: the 99 named colours and the small text helpers used by many
// readers (the colour files are in core/formats/colorfile.h).
// It holds no state; callers create one where they need it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "core/model/colorscale.h"

namespace vox {

class CToolBox {
public:
    static constexpr int kNamedColorCount = 99;
    struct NamedColor {
        const char* name;
        std::uint8_t r, g, b;
    };
    // The named-colour table, in their fixed order.
    static const std::array<NamedColor, kNamedColorCount>& NamedColors();

    // Exact comparison (case and blanks included) against the 99 names in
    // table order: the index of the first match and its colour, or -1 and black.
    // rgb may be nullptr.
    int LookupColorName(const std::string& name, std::uint8_t rgb[3]) const;

    // Non-empty, and every character one of + - . 0-9 E e (nothing trimmed).
    static bool IsNumber(std::string_view text);
    // The text after the last '.'; the whole text when there is none.
    static std::string GetExtension(const std::string& path);
    // The text before the first '.'; the whole text when there is none.
    static std::string GetNameBeforeDot(const std::string& path);
    // With the first '.' at p > 0: the first p + n + 1 characters (n after the
    // point; a negative total gives an empty text); otherwise the text unchanged.
    static std::string TruncateDecimals(const std::string& text, int n);
};

} // namespace vox
