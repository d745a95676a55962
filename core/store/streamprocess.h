#pragma once
// "数据处理" on a volume store without holding the volume: the step's
// kernel (VolumeKernel) runs on z-slabs of the store with the margin of planes it reads
// (one for edge detection and the filters, the window width w for
// coherence), its raw results go to a scratch file beside OUT, and a second
// pass maps them onto the volume's value range as RescaleToDataRange does
// and writes OUT (a store when it ends in .zarr, else a grid file). The
// result is the in-memory step's node for node.
#include <cstdint>
#include <string>

#include "core/base/result.h"
#include "core/model/processing.h"
#include "core/volume/processing.h"

namespace vox {

struct StreamStepFigures {
    long long computed = 0;        // nodes with a result
    double resultMin = 0, resultMax = 0; // the raw results' range (the value range when none)
};

class VolumeStore;

class ProgressReporter;

// The step on the values of `in`, slab by slab within the memory budget
// (0: MemoryBudget()), with the kernel of the in-memory step. Progress
// "计算中..." on `progress` (nullptr: none), a step per z layer; with
// cancellable "取消" is offered there, and a stop between slabs returns
// Result::Cancelled() with OUT untouched and no scratch file left. Shows
// nothing itself: a failure carries its message.
Result ProcessStoreStreaming(const VolumeStore& in, const std::string& outPath, VolumeStep step,
                             const ProcessingParams& params, std::uint64_t memoryBudget, StreamStepFigures& figures,
                             ProgressReporter* progress = nullptr, bool cancellable = false);
// The same on level 0 of the store at storePath, or on the grid file there read in place (OpenVolumeStore).
Result ProcessStoreStreaming(const std::string& storePath, const std::string& outPath, VolumeStep step,
                             const ProcessingParams& params, std::uint64_t memoryBudget, StreamStepFigures& figures,
                             ProgressReporter* progress = nullptr, bool cancellable = false);

} // namespace vox
