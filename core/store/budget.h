#pragma once
// The memory a computation on a volume larger than memory may use: the
// brick cache, the slabs of a streaming pass and the pyramid level shown
// stay within it. Set once per process (the batch tool's --memory-budget,
// the window's setting); default half of the memory available.
#include <cstdint>
#include <string>

#include "core/base/result.h"

namespace vox {

// "512M", "4G", "1.5G", "65536", "2GiB": a size in bytes (K, M, G, T are
// powers of 1024). False for anything else, zero included.
bool ParseMemorySize(const std::string& text, std::uint64_t& bytes);

// Half of the memory available to this process (the system's available
// memory, or a lower control-group limit).
std::uint64_t DefaultMemoryBudget();

// The budget in force: what SetMemoryBudget set, else DefaultMemoryBudget().
std::uint64_t MemoryBudget();
// 0 restores the default.
void SetMemoryBudget(std::uint64_t bytes);

// What the work at hand holds per node of a volume read whole into memory
// (the values, and the classes, meshes or results it makes of them). 0, the
// default, sets no limit; the batch tool sets its command's need, so that a
// volume that cannot fit the budget is refused before it is read instead of
// driving the machine into swapping.
void SetWholeVolumeNeed(double bytesPerNode);
double WholeVolumeNeed();

// Refuses a volume of `nodes` nodes (an estimate when `estimated`) whose
// whole-volume need exceeds the budget, with the program's message (code
// -4, as memory that runs short; it points to a chunked store when `read`:
// a volume read from a file); Ok when it fits or no need is set.
Result CheckWholeVolume(std::uint64_t nodes, bool estimated = false, bool read = true);

} // namespace vox
