#pragma once
// What the volume writers share when they write from a VolumeStore: the
// slabs they walk and positioned writes into their AtomicFile.
//
// A store that holds its array in memory is walked as one slab (no copy,
// and the writer's file comes out as it always did); any other store in
// slabs of as many layers as the memory budget allows, whole brick layers
// of a chunked store where they fit, at least one layer.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/base/atomicfile.h"
#include "core/base/progress.h"
#include "core/base/result.h"
#include "core/store/volumestore.h"

namespace vox {

// Layers per slab for a writer that holds `copies` copies of a slab's
// values (the slab itself, the writer's reordered buffer) at a time.
std::int32_t WriterSlabLayers(const VolumeStore& store, double copies = 1.0);

// Number of slabs of `layers` layers in a volume of nz layers.
inline std::int32_t SlabCount(std::int32_t nz, std::int32_t layers) { return (nz + layers - 1) / layers; }

// Writes `size` bytes at byte `offset` of the file being saved (for formats
// whose file order is not the order of the slabs: SEG-Y traces, voxet rows).
// What was written through file.write before is flushed first. False on any
// failure; the file must then not be committed.
bool WriteAt(AtomicFile& file, const void* data, std::size_t size, std::uint64_t offset);

// Walks every value of the store in file order (X fastest, then Y, then Z),
// slab by slab of `layers` layers, in runs of at most `block` values that
// never cross a multiple of `block`, so that the progress steps (one per
// block) and the stops fall at the same places whatever the slabs. With
// `cancellable` a stop asked through `scope` ends the walk with
// Result::Cancelled(). put(values, count) writes a run: false fails the walk
// with `failed`. A slab that cannot be read fails it with the store's result.
template <class Put>
Result ForEachValueRun(const VolumeStore& store, std::int32_t layers, std::size_t block, ProgressScope& scope,
                       bool cancellable, const Result& failed, Put&& put)
{
    const GridHeader& h = store.header();
    const std::size_t layer = std::size_t(h.nx) * std::size_t(h.ny);
    for (std::int32_t z = 0; z < h.nz; z += layers) {
        ZSlab slab;
        if (Result r = store.ReadSlab(z, std::min(h.nz, z + layers), 0, slab); !r)
            return r;
        const std::size_t first = layer * std::size_t(z), last = layer * std::size_t(slab.zEnd);
        for (std::size_t start = first; start < last;) {
            if (start % block == 0) {
                if (cancellable && scope.Cancelled())
                    return Result::Cancelled();
                scope.Step();
            }
            const std::size_t count = std::min(last, (start / block + 1) * block) - start;
            if (!put(slab.data + (start - first), count))
                return failed;
            start += count;
        }
    }
    return Result::Ok();
}

} // namespace vox
