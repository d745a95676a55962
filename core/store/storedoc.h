#pragma once
// A chunked store put into the document: one pyramid level read whole, as
// the grid reader puts a grid file in place (colour scale spread over the
// value range, no slices yet).
#include <cstdint>
#include <string>

namespace vox {

class CVoxDoc;
class ZarrStore;

// The finest level whose nodes, at bytesPerNode each, fit within budget;
// the coarsest level when none does.
int FinestLevelWithin(const ZarrStore& store, std::uint64_t budget, double bytesPerNode);

// Reads `level` of the store at path into the document (a GridResult code;
// reports its own messages; on failure the document is as it was).
// level < 0: the finest level that fits `budget` (0: MemoryBudget()) at
// bytesPerNode. chosen, when given, receives the level read.
int ReadStoreLevel(CVoxDoc& doc, const std::string& path, int level, double bytesPerNode = 4.0, int* chosen = nullptr,
                   std::uint64_t budget = 0);

// What the window shows of a store at once: within the memory budget and
// small enough to turn and zoom smoothly (values and classes of about 300^3 nodes).
std::uint64_t DisplayBudget();

} // namespace vox
