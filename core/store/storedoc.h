#pragma once
// A chunked store put into the document: one pyramid level read whole, as
// the grid reader puts a grid file in place (colour scale spread over the
// value range, no slices yet).
#include <cstdint>
#include <string>

#include "core/base/result.h"

namespace vox {

class CVoxDoc;
class ProgressReporter;
class ZarrStore;
struct ViewState;
class VolumeSlice;

// The finest level whose nodes, at bytesPerNode each, fit within budget;
// the coarsest level when none does.
int FinestLevelWithin(const ZarrStore& store, std::uint64_t budget, double bytesPerNode);

// Reads `level` of the store at path into the document, reporting on
// `progress` (may be null; the user may stop it there). On failure the
// result carries a GridResult code and the program's message (or is
// Result::Cancelled()), and the document is as it was. level < 0: the
// finest level that fits `budget` (0: MemoryBudget()) at bytesPerNode.
// chosen, when given, receives the level read.
Result ReadStoreLevel(CVoxDoc& doc, const std::string& path, int level, ProgressReporter* progress,
                      double bytesPerNode = 4.0, int* chosen = nullptr, std::uint64_t budget = 0);

// Nodes first..last (x, y, z; inclusive) of a level into out (x fastest,
// blanks as kBlankValue), one piece per chunk they touch, read and decoded on
// every core. progress (may be null) shows `caption`; with cancellable the
// user may stop it: Result::Cancelled(), out half written.
Result ReadStoreNodes(ZarrStore& store, int level, const long long first[3], const long long last[3], float* out,
                      ProgressReporter* progress = nullptr, const char* caption = "", bool cancellable = false);

// What a message says when the document holds less than the store's every
// node: "显示的是第1层（406×406×406），导出和处理针对显示的数据。" (a region
// of a level named with its node ranges); "" for a whole level 0 or no store.
std::string ShownStoreNote(const CVoxDoc& doc);

// The nodes inside the world box lo..hi (clamped to the volume; at least two
// nodes per axis where the level has them) of the document's store, read
// chunk by chunk from the finest level whose region fits budget at
// bytesPerNode (the coarsest when none does), in place of the document's
// volume: its extents become the region's nodes', the value range and colour
// scale stay. On failure the result carries a GridResult code and the
// program's message, and the document is as it was.
Result ReadStoreRegion(CVoxDoc& doc, const double lo[3], const double hi[3], std::uint64_t budget,
                       double bytesPerNode = 4.0, ProgressReporter* progress = nullptr);

// "切割" on a store shown at a coarse level: the region inside the view's
// cutting box (bounds checked as "切割" checks them) read by ReadStoreRegion
// at bytesPerNode within budget, chunks on every core with progress
// ("读入切割区域...") and "取消", then its classes, groups and surfaces
// built beside the document (cancellable); only then does it replace the
// volume shown and the cutting bounds reset; `shown` says whether it was.
// The progress is reported on `progress`. A failure's result carries the
// program's message ("切割体不在数据范围内！", the store's); a stop is
// Result::Cancelled(); either way, with nothing shown, the document and the
// view are as they were. (Surfaces that did not fit in memory: the region is
// shown without them and the result says so.)
Result ShowStoreRegion(CVoxDoc& doc, ViewState& view, std::uint64_t budget, double bytesPerNode,
                       ProgressReporter* progress, bool& shown);
// "撤消" after a region: the level the store opened at, read ("读入数据...")
// and shown the same way, the region staying when it is stopped or fails.
Result ShowStoreOverview(CVoxDoc& doc, ViewState& view, ProgressReporter* progress, bool& shown);

// A slice of a document shown at a coarse level of its store gets its plane
// at full resolution: the level-0 nodes nearest the slice's position along
// its axis, over the document's extents on the two others, read chunk by
// chunk, into slice.fineImage; `read` says whether it was (not when the
// document shows level 0: nothing to read). A failed read's result carries
// the program's message.
Result ReadStoreSlice(const CVoxDoc& doc, VolumeSlice& slice, bool& read);

// What the window shows of a store at once: within the memory budget and
// small enough to turn and zoom smoothly (values and classes of about 300^3 nodes).
std::uint64_t DisplayBudget();

} // namespace vox
