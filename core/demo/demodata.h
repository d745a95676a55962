#pragma once
// The bundled demo data set: a layered block of ground with dipping beds, a
// normal fault that offsets them, an ore body and a few blank nodes, plus
// files derived from the same model for the other readers.
#include <string>

#include "core/formats/gridfile.h"

namespace vox {

// Value of the demo model at a world point (x east, y up, z north, metres).
// Returns 1e11 above the ground surface (no value there).
double DemoModelValue(double x, double y, double z);
// Height of the ground surface at (x, z).
double DemoGroundHeight(double x, double z);

// The demo volume's header (60 x 40 x 50 nodes).
GridHeader DemoGridHeader();

// Writes demo.grd, points.dat, terrain.grd (a Surfer 6 binary grid of one
// node per volume column), well.dat, post.dat, surface.grd (a Surfer 7 map of
// a horizon of the model across the block, its height range declared as the
// block's depth range), section.grd (a Surfer 7 vertical section through the
// middle of the block) and solid.grd (a second 3D grid over the block's box
// holding an intrusion inside it) into dir (created if missing). Each object
// so lies where it belongs in the volume when it is the first one added.
// Returns 0, or -1 with a message on stderr-style Ui output. size > 0:
// demo.grd is instead a smooth volume of size nodes a side over the same box
// (for large-volume trials), written plane by plane; step > 0 rounds its
// values to whole multiples of step. Above 1290 nodes a side (2^31 nodes) only
// the conversion into a chunked store reads it. asStore: the smooth volume
// goes straight into a chunked store, demo.zarr, instead of demo.grd.
int WriteDemoData(const std::string& dir, int size = 0, double step = 0, bool asStore = false);
constexpr int kMaxSmoothDemoSize = 4096;

} // namespace vox
