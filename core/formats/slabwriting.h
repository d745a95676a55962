#pragma once
// What the volume writers share when they write from a VolumeStore: the
// slabs they walk and positioned writes into their AtomicFile.
//
// A store that holds its array in memory is walked as one slab (no copy,
// and the writer's file comes out as it always did); any other store in
// slabs of as many layers as the memory budget allows, whole brick layers
// of a chunked store where they fit, at least one layer.
#include <cstddef>
#include <cstdint>

#include "core/base/atomicfile.h"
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

} // namespace vox
