#pragma once
// NetCDF volumes (classic, 64-bit offset, CDF-5 and netCDF-4/HDF5), read and
// written through libnetcdf.
//
// Read: one 3D variable (OpenOptions::var, or the only one), in any
// dimension order. Its axes by the CF conventions: the dimension whose
// coordinate variable has axis "X" (or standard_name projection_x_coordinate,
// longitude, grid_longitude, units degrees_east, or the name x, lon,
// longitude, easting) becomes volume X; "Y" (... y, lat, latitude, northing)
// volume Z; "Z" (... a positive attribute, or z, depth, elevation, height,
// level) volume Y, negated when positive = "down". Coordinates must be evenly
// spaced (relative tolerance 1e-6, widened by the precision of float
// coordinates); descending ones are reversed into ascending axes; a
// dimension without a coordinate variable counts 0, 1, 2, ... _FillValue
// (or, without one, the type's default fill value, as netCDF's own tools
// mask it; not for bytes), missing_value and values outside valid_range /
// valid_min / valid_max become blank nodes; _Unsigned,
// scale_factor and add_offset are applied. The value range is the
// variable's "value_range" attribute when it has one, else that of the data.
//
// Written: netCDF-4, dimensions z, y, x with CF coordinate variables (axis,
// units, positive = "up"), the float variable "value"(z, y, x) with the blank
// as _FillValue and the value range as "value_range".
#include <cstddef>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/formats/volumedata.h"
#include "core/store/volumestore.h"

namespace vox {

int IdentifyNetcdf(const unsigned char* head, std::size_t n, std::size_t size);

Result ReadNetcdfFile(const std::string& path, const OpenOptions& options, VolumeData& out);

Result WriteNetcdfFile(const std::string& path, const GridHeader& header, const float* values,
                       ProgressReporter* progress);
// The same from any store, slab by slab (the variable is stored contiguous:
// the bytes do not depend on the slabs).
Result WriteNetcdfStore(const std::string& path, const VolumeStore& store, ProgressReporter* progress);

// Asks the HDF5 library under NetCDF-4 not to tidy up at exit. A file whose
// writing failed (a full disk, a file-size limit) stays in its tables after
// the failed close, and its own exit handler then crashes the process after
// the failure was already reported. Called by the program's executables at
// start, before any NetCDF call; every file the program opens it also
// closes, so nothing is left for that handler to flush.
void KeepHdf5FromCleaningUpAtExit();

// The names of a file's 3D variables, in file order (for the open dialog's choice).
Result NetcdfVolumeVariables(const std::string& path, std::vector<std::string>& names);

} // namespace vox
