#pragma once
// 2D grids through GDAL: every single-band (or chosen-band) raster GDAL
// opens (GeoTIFF, ESRI ASCII grid, ZMAP+, Surfer ASCII, NetCDF 2D, ...),
// handed over as a node-registered grid in the form of a Surfer GRID:
// GDAL's pixels are areas, so node (i, j) lies at the centre of pixel
// (i, j), row 0 at the smallest y. Only rasters whose rows and columns run
// along the axes (no rotation terms in the geotransform) are taken.
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/formats/surfergrid.h"

namespace vox {

// The most nodes a raster may have: its values become doubles (2 GiB).
inline constexpr std::int64_t kMaxRasterNodes = std::int64_t(1) << 28;

// Reads band `band` (1-based) of the raster at path. Nodata, NaN and values
// above 1e10 become kSurferBlank. `driver` receives GDAL's short name of the
// format ("GTiff", "AAIGrid", ...) when not null. The grid is left as it
// was on failure, and the result carries the program's message.
Result ReadGdalRaster(const std::string& path, int band, SurferGrid& grid, std::string* driver = nullptr);

// The bands of a raster GDAL reads with the grid drivers, with their
// descriptions ("" when a band has none); empty when it reads none.
std::vector<std::string> GdalRasterBands(const std::string& path);

// How sure the first bytes make a raster of each kind GDAL reads: 0..100.
int IdentifyTiff(const unsigned char* head, std::size_t n, std::size_t size);
int IdentifyEsriAscii(const unsigned char* head, std::size_t n, std::size_t size);
int IdentifyZmap(const unsigned char* head, std::size_t n, std::size_t size);
int IdentifySurferAscii(const unsigned char* head, std::size_t n, std::size_t size);

} // namespace vox

namespace vox {

// Writes a node-registered grid (nodes as a Surfer GRID holds them, row 0 at
// the smallest y, kSurferBlank or above 1e10 for a blank) as a north-up
// GeoTIFF of float32 pixels centred on the nodes, blanks as its nodata
// value. Saved as every file is (AtomicFile): the old file or the whole new one.
Result WriteGeoTiff(const std::string& path, const SurferGrid& grid);

} // namespace vox
