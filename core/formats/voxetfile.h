#pragma once
// GOCAD Voxet: an ASCII header (".vo") naming the grid's axes and its
// properties, each property a raw big-endian float file beside it (u
// fastest, then v, then w). Our own small reader and writer.
//
// Read: AXIS_O, AXIS_U/V/W (axis-aligned: U along x, V along y, W along z),
// AXIS_MIN/MAX (default 0 and 1), AXIS_N, ZPOSITIVE (Elevation or Depth),
// PROPERTY, PROP_FILE, PROP_ESIZE 4, PROP_ETYPE IEEE, PROP_FORMAT RAW,
// PROP_OFFSET, PROP_NO_DATA_VALUE. Mapping: X = u, Z = v, Y = w
// (Elevation) or -w (Depth); an axis whose coordinates fall along its index
// is read reversed, so that every volume axis ascends. Extents from AXIS_O
// + AXIS_MIN/MAX x the axis vectors. The property is OpenOptions::var, or
// the first one. The property file is looked for under its own name in
// the header's folder (a folder part written into the header is not
// followed). Rotated voxets are refused.
//
// Written: the header NAME.vo and the property file NAME_value@@ beside it,
// ZPOSITIVE Elevation, blanks as the no-data value -1e10.
#include <cstddef>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/formats/volumedata.h"
#include "core/store/volumestore.h"

namespace vox {

int IdentifyVoxet(const unsigned char* head, std::size_t n, std::size_t size);

Result ReadVoxetFile(const std::string& path, const OpenOptions& options, VolumeData& out);

Result WriteVoxetFile(const std::string& path, const GridHeader& header, const float* values,
                      ProgressReporter* progress);
// The same from any store, slab by slab: each slab's rows go straight to
// their places in the property file (the bytes do not depend on the slabs).
Result WriteVoxetStore(const std::string& path, const VolumeStore& store, ProgressReporter* progress);

// The property names of a voxet header, in header order (for the open dialog's choice).
Result VoxetProperties(const std::string& path, std::vector<std::string>& names);

} // namespace vox
