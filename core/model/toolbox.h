#pragma once
// CToolBox: the 99 named colours, the colour-file reader and
// writers and the small text helpers used by many readers.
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

    // Reads a ".clr" or ".lvl" file into `scale`. The scale's first
    // and last values are the range of ".clr" percentages. Returns the number
    // of entries read: when positive, that many entries of the scale are
    // overwritten and `count` becomes it; 0 (a file without entry lines) and
    // -1 (file not readable, unknown format, bad line) leave the scale as it
    // was. A bad line shows "读文件出错！". The text may be UTF-8 or GBK.
    int ReadColorFile(const std::string& path, ColorScale& scale) const;

    // Write the scale as ".clr" / ".lvl" (".lvl" in GBK, as the Windows program
    // wrote it) through a temporary file beside the target renamed into place.
    // Return the number of entries written, or -1 after showing "创建文件失败！"
    // when the file cannot be written (the previous file is then untouched).
    static int WriteClr(const std::string& path, const ColorScale& scale);
    static int WriteLvl(const std::string& path, const ColorScale& scale);

    // Non-empty, and every character one of + - . 0-9 E e (nothing trimmed).
    static bool IsNumber(std::string_view text);
    // The text after the last '.'; the whole text when there is none.
    static std::string GetExtension(const std::string& path);
    // The text before the first '.'; the whole text when there is none.
    static std::string GetNameBeforeDot(const std::string& path);
    // With the first '.' at p > 0: the first p + n + 1 characters (n after the
    // point; a negative total gives an empty text); otherwise the text unchanged.
    static std::string TruncateDecimals(const std::string& text, int n);

    // The fields of a ".lvl" level line: separated by blanks (spaces or tabs);
    // a field in double quotes runs to the closing quote (or the end of the
    // line) and may hold blanks; the quotes are not part of the field.
    static std::vector<std::string> SplitLevelFields(std::string_view line);
    // A ".lvl" colour field of exactly the form "R%d G%d B%d" (surrounding
    // blanks allowed): true with the three numbers' low 8 bits in rgb.
    static bool ParseRgbField(std::string_view field, std::uint8_t rgb[3]);

private:
    int ReadColorFileText(const std::string& path, ColorScale& scale) const;
};

} // namespace vox
