#pragma once
// Colour files: Surfer's colour spectrum (".clr": "ColorMap 1 1" and lines of
// a percentage and three colour components) and its colour levels (".lvl":
// "LVL2" or "LVL3" and level lines with quoted named or "R G B" colours).
// The text may be UTF-8 or GBK; ".lvl" is written in GBK, as the Windows
// program wrote it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/model/colorscale.h"

namespace vox {

// Reads a ".clr" or ".lvl" file into `scale`. The scale's first and last
// values are the range of ".clr" percentages. `entries` becomes the number
// of entries read: when positive, that many entries of the scale are
// overwritten and `count` becomes it; 0 (a file without entry lines) leaves
// the scale as it was. Fails with -1, the scale as it was: file not
// readable or of an unknown format (no message), a bad line ("读文件出错！"),
// memory short ("分配内存失败！"). Shows nothing (ReadColorFile in
// core/service/shown.h shows it).
Result ReadColorData(const std::string& path, ColorScale& scale, int& entries);

// Write the scale as ".clr" / ".lvl" through the safe file writer. Fail with
// -1 and "创建文件失败！" when the file cannot be written (the previous file is
// then untouched). Show nothing.
Result WriteClrData(const std::string& path, const ColorScale& scale);
Result WriteLvlData(const std::string& path, const ColorScale& scale);

// The fields of a ".lvl" level line: separated by blanks (spaces or tabs);
// a field in double quotes runs to the closing quote (or the end of the
// line) and may hold blanks; the quotes are not part of the field.
std::vector<std::string> SplitLevelFields(std::string_view line);
// A ".lvl" colour field of exactly the form "R%d G%d B%d" (surrounding
// blanks allowed): true with the three numbers' low 8 bits in rgb.
bool ParseRgbField(std::string_view field, std::uint8_t rgb[3]);

} // namespace vox
