#pragma once
// Post-stack SEG-Y cubes (revisions 0, 1 and 2), read and written through
// Debian's libsegyio. The binary and trace headers are checked here before
// any count reaches the library, so that no file can make it abort.
//
// Volume mapping: X = inline, Z = crossline, Y = vertical (downward
// negative). Node (i, j, k) holds sample ns - 1 - j of the trace at the i-th
// inline and the k-th crossline, both in ascending line numbers. xMin/xMax
// are the first/last inline number, zMin/zMax the first/last crossline
// number, yMin = -(last sample position), yMax = -(first sample position),
// positions from the sample interval (microseconds or depth units x 1000, as
// milliseconds or depth units) and the delay recording time. With
// OpenOptions::worldCoordinates the X and Z extents are the CDP X/Y (with
// their scalar) where the survey grid is regular and aligned with the axes.
//
// Samples: IBM float, int32, int16, IEEE float and int8 (formats 1, 2, 3, 5,
// 8), big-endian, or little-endian when the binary header says so. Traces in
// any order, as long as they form a full inline x crossline grid; 2D lines,
// prestack gathers, duplicate and missing traces are refused with a message
// that says which.
//
// Written: revision 1, IEEE float, big-endian, inline-sorted; inline and
// crossline numbers from the X and Z extents when they are whole numbers at
// a whole step (1..n otherwise); CDP X/Y the node coordinates in hundredths;
// the sample interval in whole microseconds and the delay in whole
// milliseconds from the Y extents.
#include <cstddef>
#include <string>

#include "core/base/result.h"
#include "core/formats/volumedata.h"
#include "core/store/volumestore.h"

namespace vox {

// How sure the first bytes make a SEG-Y file (0..100), for the registry.
int IdentifySegy(const unsigned char* head, std::size_t n, std::size_t size);

// Reads a SEG-Y cube; `out.description` gets the textual header (EBCDIC or
// ASCII, decoded), 40 lines of at most 80 characters. `out` is only changed
// on success.
Result ReadSegyFile(const std::string& path, const OpenOptions& options, VolumeData& out);

// Whether a trace header byte position (1..240) starts a field the library reads.
bool SegyTraceField(int byte);

// Only the textual header of a SEG-Y file, decoded as ReadSegyFile decodes it
// (for the window's "文字头" before the cube is read).
Result ReadSegyTextHeader(const std::string& path, std::string& text);

// Writes a volume as SEG-Y through a temporary file renamed into place.
Result WriteSegyFile(const std::string& path, const GridHeader& header, const float* values,
                     ProgressReporter* progress);
// The same from any store, slab by slab: each slab's traces go straight to
// their places in the inline-sorted file (the bytes do not depend on the slabs).
Result WriteSegyStore(const std::string& path, const VolumeStore& store, ProgressReporter* progress);

} // namespace vox
