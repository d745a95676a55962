#pragma once
// The demo set's files in the formats of the field, from the same model as
// the demo volume (x east 0..590, y up -390..0, z north 0..490):
// horizon.tif (a GeoTIFF map of a bed top's height across the volume, a few
// nodata pixels in a corner), well.las (a LAS 2.0 log of the model's values,
// with NULLs), fault.ts (the fault plane as a GOCAD TSurf of two parts) and
// wellpath.dev (a deviation survey of a deviated well, with its head).
#include <string>

namespace vox {

// Writes them into dir (which exists). 0, or -1 with a message.
int WriteFieldDemoData(const std::string& dir);

} // namespace vox
