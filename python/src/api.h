#pragma once
// The functions of voxmira._core; module.cpp binds them with their docstrings.
#include <optional>
#include <string>
#include <tuple>

#include "python/src/bridge.h"

namespace vox::py {

// Reading and writing (volume.cpp).
pyb::tuple ReadVolume(const std::string& path, const std::optional<std::string>& var, pyb::object progress);
void WriteVolume(const std::string& path, pyb::handle values, pyb::handle extents, pyb::object progress);
pyb::list VolumeFormats();
// The store writer's layout rules for the distributed engine's own writing:
// the levels' shapes (z, y, x) of a volume of `shape`, and the ".zattrs" text
// of a store named `name` (blank count and range lo, hi; None without values).
pyb::list ZarrLevelShapes(pyb::handle shape);
std::string ZarrAttributes(const std::string& name, pyb::handle shape, pyb::handle extents, long long blank,
                           std::optional<double> lo, std::optional<double> hi);

// Processing (process.cpp). op: "edge", "filter" (a, b = type, window),
// "coherence" (a, b, c = algorithm, shape, width).
struct Operation {
    int kind = 0; // 0 edge, 1 filter, 2 coherence
    int a = 0, b = 0, c = 0;
};
Operation ParseOperation(bool edge, pyb::handle filter, pyb::handle coherence);
pyb::tuple Process(pyb::handle values, pyb::handle extents, bool edge, pyb::handle filter, pyb::handle coherence,
                   std::optional<int> threads, pyb::object progress);
// One block of the distributed engine: the kernel on a block with its halo,
// NaN where not computed (no rescale).
pyb::array_t<float> ProcessBlock(pyb::handle block, bool edge, pyb::handle filter, pyb::handle coherence,
                                 std::optional<int> threads);
// The halo (z, y, x) the operation reads around a node.
std::tuple<int, int, int> Halo(bool edge, pyb::handle filter, pyb::handle coherence);
// (min, max, count) of a block's computed (not NaN) nodes; +inf, -inf, 0 without any.
pyb::tuple BlockFigures(pyb::handle block);
// The rescale of computed results (NaN: not computed) from [lo, hi] onto
// [valueMin, valueMax], NaN kept; a new array.
pyb::array_t<float> RescaleBlock(pyb::handle block, double lo, double hi, double valueMin, double valueMax);

// Classes, cut, surfaces, slices, gridding, pictures (display.cpp).
pyb::tuple Classify(pyb::handle values, pyb::handle extents, pyb::object colors, pyb::object progress);
pyb::tuple Cut(pyb::handle values, pyb::handle extents, pyb::handle box, pyb::object progress);
pyb::list Isosurfaces(pyb::handle values, pyb::handle extents, pyb::object progress);
pyb::tuple Slice(pyb::handle values, pyb::handle extents, const std::string& axis, int index, int tilt,
                 std::optional<std::string> out);
pyb::tuple GridPoints(pyb::handle points, int method, pyb::handle lines, pyb::handle bounds, pyb::handle log,
                      pyb::handle blocks, pyb::object progress);
void Render(pyb::handle volume, pyb::handle extents, const std::string& out, pyb::handle size, const std::string& mode,
            pyb::handle rotate, std::optional<double> distance, std::optional<double> opacity);
// The classes of values under the default colour scale spread over [valueMin,
// valueMax], for a block of the distributed engine (no document, no cut).
pyb::array_t<std::int16_t> ClassifyBlock(pyb::handle block, double valueMin, double valueMax, pyb::object colors);

} // namespace vox::py
