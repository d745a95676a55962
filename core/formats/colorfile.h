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

#include "core/model/colorscale.h"

namespace vox {

// Reads a ".clr" or ".lvl" file into `scale`. The scale's first and last
// values are the range of ".clr" percentages. Returns the number of entries
// read: when positive, that many entries of the scale are overwritten and
// `count` becomes it; 0 (a file without entry lines) and -1 (file not
// readable, unknown format, bad line) leave the scale as it was. A bad line
// shows "读文件出错！".
int ReadColorFile(const std::string& path, ColorScale& scale);

// Write the scale as ".clr" / ".lvl" through the safe file writer. Return the
// number of entries written, or -1 after showing "创建文件失败！" when the file
// cannot be written (the previous file is then untouched).
int WriteClrFile(const std::string& path, const ColorScale& scale);
int WriteLvlFile(const std::string& path, const ColorScale& scale);

// The fields of a ".lvl" level line: separated by blanks (spaces or tabs);
// a field in double quotes runs to the closing quote (or the end of the
// line) and may hold blanks; the quotes are not part of the field.
std::vector<std::string> SplitLevelFields(std::string_view line);
// A ".lvl" colour field of exactly the form "R%d G%d B%d" (surrounding
// blanks allowed): true with the three numbers' low 8 bits in rgb.
bool ParseRgbField(std::string_view field, std::uint8_t rgb[3]);

} // namespace vox
