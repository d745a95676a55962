#pragma once
// The program's own 3D grid file: "DSGD" (or "DSBB"), three int32 node
// counts, eight doubles (x, y, z extents of the first and last node, then the
// value range) and the float32 node values, X fastest, little-endian, packed.
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/blank.h"
#include "core/model/gridheader.h"

namespace vox {

class CVoxDoc;

constexpr int kGridHeaderSize = 80;

enum GridResult {
    GridOk = 0,
    GridOpenError = -1,   // not a readable regular file: "打开文件出错！"; nothing changed
    GridBadMagic = -2,    // "文件格式不对！"; nothing changed
    GridBadFormat = -3,   // unusable counts, a value range that is not a number or a short file:
                          // "文件格式不对！"; nothing changed
    GridNoMemory = -4,    // "分配内存失败！"; the volume is cleared
    GridWriteError = -5,  // "写入GRD文件出错！"
    GridCancelled = -6,   // the user stopped the read; no message, nothing changed
                          // (unless memory was short: then the volume is cleared)
};

// Reads a grid file into the document: checks the header and the file size,
// reads every value (progress "读入数据..." stepped once per 1000 values; the
// user may stop it),
// stores values above 1e10 as -1e10, then replaces the document's volume and
// spreads its colour scale over the value range. Reports its own messages.
// showMagic: show the four bytes read before "文件格式不对！" when the magic is wrong.
// Any failure before the volume is replaced leaves the document as it was.
// A folder holding a chunked store (core/store/zarrstore.h) is read too: its
// finest level, whole.
int ReadGridFile(CVoxDoc& doc, const std::string& path, bool showMagic);

// Checks a header's counts: each at least 2 and a product that fits an int32.
bool GridCountsUsable(std::int32_t nx, std::int32_t ny, std::int32_t nz);

// Writes a grid file through a temporary file beside the target, renamed into
// place, so that a failed write never destroys an existing file. Reports
// nothing; returns GridOk or GridWriteError.
int WriteGridFile(const std::string& path, const GridHeader& header, const float* values,
                  const char magic[4] = "DSGD");
int WriteGridFile(const std::string& path, const CVoxDoc& doc);

} // namespace vox
