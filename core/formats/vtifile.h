#pragma once
// VTK XML image data (".vti"): the volume handed to and taken from VTK-based
// tools (ParaView, Python). Our own small writer and reader, no VTK library.
//
// Written: one piece, the node values as the Float32 point array "value",
// nodes without a value as NaN, appended raw, little-endian, UInt64 headers;
// the field data holds "BlankCount" (nodes without a value), "ValueRange"
// (the colouring range) and "Extents" (the exact first and last node
// coordinates, which origin and spacing may round).
//
// Read: a single-component scalar point array on a 3D image of at least 2
// nodes per axis, one piece covering the whole extent, axis-aligned; inline
// ASCII, inline base64, appended raw or base64 data, uncompressed or zlib,
// LZ4 or LZMA compressed, UInt32 or UInt64 headers, either byte order, any numeric type.
// Every other file is refused with a message that says why.
#include <string>
#include <vector>

#include "core/base/progress.h"
#include "core/base/result.h"
#include "core/formats/volumedata.h"
#include "core/model/gridheader.h"
#include "core/store/volumestore.h"

namespace vox {

enum VtiResult {
    VtiOk = 0,
    VtiOpenError = -1,   // "打开文件出错！"
    VtiBadFormat = -2,   // damaged or not VTK image data: "文件格式不对！" with the reason
    VtiUnsupported = -3, // VTK image data of a kind the program does not read: says which
    VtiNoMemory = -4,    // "分配内存失败！"
    VtiWriteError = -5,  // "写入VTI文件出错！"
    VtiCancelled = -6,   // the user stopped the read: no message, nothing changed
};

// Reads a ".vti" file into plain data: a header and one float per node (X
// fastest), nodes without a value as kBlankValue. The value range is the
// file's "ValueRange" when it has one, otherwise the range of the values.
// The point array read is options.var, or without a name the piece's
// Scalars array (or its first). Shows nothing: the result carries a
// VtiResult code and the message; `out` is only changed on success.
Result ReadVtiData(const std::string& path, const OpenOptions& options, VolumeData& out);

// The names of the file's point arrays in file order, and (chosen) the one a
// plain open reads.
Result ListVtiArrays(const std::string& path, std::vector<std::string>& names, std::string* chosen = nullptr);

// Writes a volume as VTK image data through a temporary file renamed into
// place (AtomicFile). Reports nothing; returns VtiOk or VtiWriteError (also
// for geometry GeometryUsable refuses), or VtiCancelled when the user stopped
// it through `progress` ("写入数据...", one step per 64 Ki values): the old
// file then stays as it was.
int WriteVtiFile(const std::string& path, const GridHeader& header, const float* values,
                 ProgressReporter* progress = nullptr);
// The same from any store, slab by slab: one pass for the blank count and the
// range the header states, one for the values (the bytes do not depend on the
// slabs). The result carries VtiWriteError with "写入VTI文件出错！", the
// store's own failure when its values cannot be read, or Result::Cancelled().
Result WriteVtiStore(const std::string& path, const VolumeStore& store, ProgressReporter* progress = nullptr);

} // namespace vox
