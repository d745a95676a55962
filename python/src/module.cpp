// voxmira._core: the program's kernels on NumPy arrays. The package voxmira
// (voxmira/__init__.py) wraps these in its public functions and the Volume
// class; their docstrings describe the arguments in full.
#include <pybind11/stl.h>

#include "python/src/api.h"

namespace pyb = pybind11;
using namespace pybind11::literals;
using namespace vox::py;

// Runs once, when Python first imports the module. The defaults given below are evaluated then and
// shared by later calls, which does no harm because None, numbers, strings and tuples cannot be
// changed.
PYBIND11_MODULE(_core, m)
{
    m.doc() = "Voxmira's core on NumPy arrays: reading and writing volumes, the \"数据处理\" steps, "
              "classes, cutting, isosurfaces, slices, gridding and pictures, bit for bit as voxmira-cli.";
    // Done before the functions are bound, so the module's exceptions exist before a caller can
    // reach code that raises them.
    RegisterErrors(m);
    InstallBackend();

    // None for an optional C++ argument arrives as an empty std::optional, a conversion that comes
    // from pybind11/stl.h.
    m.def("read_volume", &ReadVolume, "path"_a, "var"_a = pyb::none(), "progress"_a = pyb::none(),
          "read_volume(path, var=None, progress=None) -> (values, extents, description)\n\n"
          "Opens any volume format of the registry. values: float32 (nz, ny, nx), blank nodes NaN "
          "(owned by the array, no copy). Raises voxmira.Error with the reader's message.");
    m.def("write_volume", &WriteVolume, "path"_a, "values"_a, "extents"_a = pyb::none(), "progress"_a = pyb::none(),
          "write_volume(path, values, extents=None, progress=None)\n\n"
          "Writes values (nz, ny, nx) in the volume format named by the path's extension; NaN nodes are "
          "written as the files' no-value mark 1e10.");
    m.def("volume_formats", &VolumeFormats,
          "volume_formats() -> list of dicts (id, name, extensions, read, write): the registry's volume formats.");
    m.def("zarr_level_shapes", &ZarrLevelShapes, "shape"_a,
          "zarr_level_shapes(shape) -> list of (nz, ny, nx)\n\n"
          "The levels of the program's multiscale store for a volume of shape (nz, ny, nx), finest first, "
          "as its writer makes them.");
    m.def("zarr_attributes", &ZarrAttributes, "name"_a, "shape"_a, "extents"_a, "blank"_a, "lo"_a, "hi"_a,
          "zarr_attributes(name, shape, extents, blank, lo, hi) -> str\n\n"
          "The \".zattrs\" text the program's store writer gives a store named name: the levels' "
          "scales and translations, the grid, the blank count and the range lo .. hi (None without values).");
    // The defaults select no operation at all: edge is false and the other two are None.
    // ParseOperation asks for exactly one, so process(values) alone raises ValueError.
    m.def("process", &Process, "values"_a, "extents"_a = pyb::none(), "edge"_a = false, "filter"_a = pyb::none(),
          "coherence"_a = pyb::none(), "threads"_a = pyb::none(), "progress"_a = pyb::none(),
          "process(values, extents=None, edge=False, filter=None, coherence=None, threads=None, progress=None)"
          " -> (values, extents, info)\n\n"
          "One whole-volume step as `voxmira-cli process` runs it (the GIL released). NaN where a node "
          "cannot be computed; info: computed, resultMin, resultMax.");
    // Has no progress argument, unlike process: a block runs without a reporter and so cannot be
    // stopped half way. The result has the shape of the block, halo included, and trimming is left
    // to the caller.
    m.def("process_block", &ProcessBlock, "block"_a, "edge"_a = false, "filter"_a = pyb::none(),
          "coherence"_a = pyb::none(), "threads"_a = pyb::none(),
          "process_block(block, edge=False, filter=None, coherence=None, threads=None) -> array\n\n"
          "The kernel alone on one block with its halo: the raw results (not mapped onto the value "
          "range), NaN where not computed. Used by voxmira.distributed.");
    // Takes the same three choices, with the same defaults and checks, as process_block, so the
    // arguments that size the halo can be passed on unchanged to the kernel.
    m.def("halo", &Halo, "edge"_a = false, "filter"_a = pyb::none(), "coherence"_a = pyb::none(),
          "halo(edge=False, filter=None, coherence=None) -> (z, y, x)\n\n"
          "How many nodes the operation reads on each side of a node, per axis.");
    // The figures of several blocks combine by taking the smallest min, the largest max and the
    // sum of the counts. A block without any numbers gives inf, -inf and 0, which change nothing
    // in that combination.
    m.def("block_figures", &BlockFigures, "block"_a,
          "block_figures(block) -> (min, max, count) of the nodes that are not NaN (inf, -inf, 0 without any).");
    // lo and hi must be the combined figures of all blocks, not those of this one; otherwise
    // neighbouring blocks would be mapped differently and a seam would appear between them.
    m.def("rescale_block", &RescaleBlock, "block"_a, "lo"_a, "hi"_a, "valueMin"_a, "valueMax"_a,
          "rescale_block(block, lo, hi, valueMin, valueMax) -> array\n\n"
          "Maps raw results from lo .. hi (their range over the whole volume) onto valueMin .. valueMax "
          "as the whole-volume step does; NaN stays NaN.");
    // colors is the path of a colour file, or None to keep the scale made from the volume's own
    // values.
    m.def("classify", &Classify, "values"_a, "extents"_a = pyb::none(), "colors"_a = pyb::none(),
          "progress"_a = pyb::none(),
          "classify(values, extents=None, colors=None, progress=None) -> (classes, scale, histogram)\n\n"
          "The colour class of every node as `voxmira-cli classes` computes it (int16 (nz, ny, nx)).");
    // The range has no default because a single block cannot know that of the whole volume. All
    // blocks of one volume need the same pair, or equal values would fall into different classes.
    m.def("classify_block", &ClassifyBlock, "block"_a, "valueMin"_a, "valueMax"_a, "colors"_a = pyb::none(),
          "classify_block(block, valueMin, valueMax, colors=None) -> int16 array\n\n"
          "The classes of one block under the scale spread over valueMin .. valueMax (voxmira.distributed).");
    // The box that comes back is the one held by the view after the cut, so compare with it rather
    // than with the argument.
    m.def("cut", &Cut, "values"_a, "extents"_a, "box"_a,
          "progress"_a = pyb::none(),
          "cut(values, extents=None, box, progress=None) -> (classes, removed, box, histogram)\n\n"
          "The cutting box as `voxmira-cli cut` applies it: removed nodes get class -100.");
    m.def("isosurfaces", &Isosurfaces, "values"_a, "extents"_a = pyb::none(), "progress"_a = pyb::none(),
          "isosurfaces(values, extents=None, progress=None) -> list of dicts\n\n"
          "The isosurface of every colour class as `voxmira-cli isosurface` builds it.");
    // The index counts from 0 along the chosen axis, and one outside it raises IndexError. Without
    // out, nothing is written and info["format"] is None.
    m.def("slice", &Slice, "values"_a, "extents"_a, "axis"_a, "index"_a, "tilt"_a = 0,
          "out"_a = pyb::none(),
          "slice(values, extents, axis, index, tilt=0, out=None) -> (image, info)\n\n"
          "One slice as `voxmira-cli slice` makes it, written to out when given.");
    // lines, bounds and blocks each replace one part of the proposed gridding when given, so any
    // of them can be left out independently of the others.
    m.def("grid_points", &GridPoints, "points"_a, "method"_a, "lines"_a = pyb::none(), "bounds"_a = pyb::none(),
          "log"_a = pyb::none(), "blocks"_a = pyb::none(), "progress"_a = pyb::none(),
          "grid_points(points, method, lines=None, bounds=None, log=None, blocks=None, progress=None)"
          " -> (values, extents, info)\n\n"
          "Scattered points (n, 4) gridded as `voxmira-cli grid` grids them.");
    // With a path for volume, extents is not looked at, but it has no default and must still be
    // passed, for example as None. The size may be given as whole numbers, since it is read as
    // doubles and cut to pixels.
    m.def("render", &Render, "volume"_a, "extents"_a, "out"_a, "size"_a = pyb::make_tuple(800, 800),
          "mode"_a = "voxel", "rotate"_a = pyb::make_tuple(0, 0, 0), "distance"_a = pyb::none(), "opacity"_a = pyb::none(),
          "render(volume, extents, out, size=(800, 800), mode='voxel', rotate=(0, 0, 0), distance=None, opacity=None)\n\n"
          "One frame drawn headless as `voxmira-cli render` draws it (volume: values or a grid/scene path).");
}
