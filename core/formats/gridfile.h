#pragma once
// The program's own 3D grid file: "DSGD" (or "DSBB"), three int32 node
// counts, eight doubles (x, y, z extents of the first and last node, then the
// value range) and the float32 node values, X fastest, little-endian, packed.
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/blank.h"
#include "core/base/progress.h"
#include "core/base/result.h"
#include "core/formats/volumedata.h"
#include "core/model/gridheader.h"
#include "core/store/volumestore.h"

namespace vox {

constexpr int kGridHeaderSize = 80;

// The 80-byte header as it stands in the file, before any reader's own
// acceptance rules: the four magic bytes, the counts, extents and range.
struct GridFileHeader {
    char magic[4] = {0, 0, 0, 0};
    GridHeader header;
};

// The one parser of the layout: false when fewer than kGridHeaderSize bytes are given.
bool ParseGridHeader(const void* bytes, std::size_t n, GridFileHeader& out);
// The header's kGridHeaderSize bytes as they stand in the file, for writers
// that stream the values after it.
std::vector<std::uint8_t> EncodeGridHeader(const GridHeader& header, const char magic[4] = "DSGD");

enum GridResult {
    GridOk = 0,
    GridOpenError = -1,   // not a readable regular file: "打开文件出错！"; nothing changed
    GridBadMagic = -2,    // "文件格式不对！"; nothing changed
    GridBadFormat = -3,   // unusable counts, extents or value range (GeometryUsable) or a short file:
                          // "文件格式不对！"; nothing changed
    GridNoMemory = -4,    // "分配内存失败！"; the volume is cleared
    GridWriteError = -5,  // "写入GRD文件出错！"
    GridCancelled = -6,   // the user stopped the read; no message, nothing changed
                          // (unless memory was short: then the volume is cleared)
};

// Reads a grid file ("DSGD" or "DSBB") into plain data: checks the header
// and the file size, reads every value (progress "读入数据..." on
// options.progress, stepped once per 1000 values; options.cancellable: the
// user may stop it) and stores values above 1e10 as -1e10. Shows nothing:
// the result carries a GridResult code and the program's message, or is
// Result::Cancelled() when the user stopped it. `out` is only changed on success.
Result ReadGridData(const std::string& path, const OpenOptions& options, VolumeData& out);

// The values as a reader keeps them: n file values (in this machine's byte
// order) from `from` to `to` (which may be `from`), those above kNoValue as
// kBlankValue.
void CopyGridValues(const float* from, float* to, std::size_t n);

// Checks a header's counts: each at least 2 and a product that fits an int32.
bool GridCountsUsable(std::int32_t nx, std::int32_t ny, std::int32_t nz);

// Checks a header's geometry (counts checked apart): every extent and the
// value range are finite numbers, each axis's span and the value range's
// width fit a double, and no node spacing is subnormal (a spacing that small
// cannot be told from its neighbours once added to a coordinate). Every
// reader refuses a header that fails it, and no writer writes one.
bool GeometryUsable(const GridHeader& header);
bool ExtentsUsable(double first, double last, std::int64_t nodes);

// Writes a grid file through a temporary file beside the target, renamed into
// place, so that a failed write never destroys an existing file. Reports
// nothing; returns GridOk or GridWriteError.
// With `progress` ("写入数据...", a step per 16 Mi values) the user may stop
// it: GridCancelled, and the old file stays as it was.
int WriteGridFile(const std::string& path, const GridHeader& header, const float* values,
                  const char magic[4] = "DSGD", ProgressReporter* progress = nullptr);
// The same from any store, slab by slab (a store that holds its array in
// memory as one slab; the file's bytes do not depend on the slabs). The
// result carries GridWriteError with "写入GRD文件出错！", the store's own
// failure when its values cannot be read, or Result::Cancelled().
Result WriteGridStore(const std::string& path, const VolumeStore& store, ProgressReporter* progress = nullptr,
                      const char magic[4] = "DSGD");

} // namespace vox
