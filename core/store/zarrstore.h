#pragma once
// A volume larger than memory on disk: a chunked multiscale store in the
// Zarr v2 layout, written and read by our own small reader/writer.
//
//   OUT.zarr/.zgroup            {"zarr_format": 2}
//   OUT.zarr/.zattrs            "multiscales" (datasets "0", "1", ... finest first,
//                               axes z, y, x, each with its scale and translation)
//                               and "voxmira": the grid header (extents and the
//                               value range), the blank count and min/max of the values
//   OUT.zarr/L/.zarray          one array per level: "<f4", order C, shape and
//                               chunks in (z, y, x) order, fill_value NaN
//   OUT.zarr/L/cz.cy.cx         one chunk each, compressed as a zstd frame
//
// Node (i, j, k) of a level is element [k][j][i]. Blanks are NaN in the store
// and kBlankValue once read. Level 0 holds every node; each next level has
// ceil(n / 2) nodes per axis, down to the first level whose largest axis is
// at most 64 (or at most the chunk size). A node of level l + 1 is the mean
// (in double, rounded to float) of the non-blank nodes among the 2 x 2 x 2
// nodes of level l it covers (fewer at an odd far edge), and blank when all of
// them are blank. Every level spans the volume's box: its first and last
// nodes lie at the box's corners.
//
// The reader takes what Debian's python3-zarr writes as well: chunks raw or
// compressed with zstd, blosc or zlib, "." or "/" between chunk indices,
// missing chunks (the fill value), a store that is a single array.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/progress.h"
#include "core/base/result.h"
#include "core/store/budget.h"
#include "core/formats/volumedata.h"
#include "core/model/gridheader.h"

namespace vox {

// True when the path names a folder that holds a Zarr store (.zgroup or .zarray).
bool IsZarrStore(const std::string& path);

enum class ZarrCodec { None, Zstd, Blosc, Zlib };

struct ZarrLevel {
    std::string path;              // the array's folder inside the store ("0", "1", ...; "" for a lone array)
    std::int64_t shape[3] = {0, 0, 0}; // z, y, x
    int chunks[3] = {0, 0, 0};         // z, y, x
    ZarrCodec codec = ZarrCodec::None;
    char separator = '.';
    float fill = 0; // as stored (NaN for blank)

    std::int64_t nx() const { return shape[2]; }
    std::int64_t ny() const { return shape[1]; }
    std::int64_t nz() const { return shape[0]; }
    std::int64_t ChunkCount(int axis) const { return (shape[axis] + chunks[axis] - 1) / chunks[axis]; }
    std::size_t ChunkNodes() const { return std::size_t(chunks[0]) * std::size_t(chunks[1]) * std::size_t(chunks[2]); }
};

// What a store records about its values (from the "voxmira" attributes).
struct ZarrStats {
    bool known = false;
    long long blank = 0;
    bool anyValue = false; // min and max hold something
    double min = 0, max = 0;
};

class ZarrStore {
public:
    ZarrStore() = default;
    ZarrStore(const ZarrStore&) = delete;
    ZarrStore& operator=(const ZarrStore&) = delete;

    // Reads and checks the metadata of every level. cacheBytes bounds the
    // brick cache of ReadRegion (0: no cache, every read decodes its chunks).
    Result Open(const std::string& path, std::uint64_t cacheBytes = 0);

    const std::string& Path() const { return path_; }
    int LevelCount() const { return int(levels_.size()); }
    const ZarrLevel& Level(int level) const { return levels_[std::size_t(level)]; }
    // The grid header of a level: its counts, the volume's extents, the
    // recorded value range (or the recorded min/max, or 0 .. 1 when the store
    // holds neither).
    GridHeader Header(int level) const;
    bool HeaderKnown() const { return headerKnown_; }
    const ZarrStats& Stats() const { return stats_; }
    // Bytes a level takes in memory as floats.
    std::uint64_t LevelBytes(int level) const;

    // Nodes [x0, x1) x [y0, y1) x [z0, z1) of a level into out, x fastest,
    // blanks as kBlankValue. Chunks go through the brick cache. Thread-safe.
    Result ReadRegion(int level, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
                      std::int64_t z0, std::int64_t z1, float* out);
    // One decoded chunk (full chunk shape, padded edges included), blanks as kBlankValue.
    Result ReadChunk(int level, std::int64_t cz, std::int64_t cy, std::int64_t cx, std::vector<float>& out) const;
    // A whole level in memory, as a reader hands a volume over (chunks decoded on every core).
    Result ReadLevel(int level, VolumeData& out, ProgressReporter* progress = nullptr, bool cancellable = false);
    // Every brick of a level, decoded on every core (not through the cache):
    // visit(cz, cy, cx, brick, worker) with the brick in its full chunk shape
    // (padded edges included), worker < ParallelWorkers(bricks). Progress
    // "读入数据..." brick by brick when given. Returns the first failure, or
    // Result::Cancelled() when the user stopped it (cancellable).
    using BrickVisit = std::function<void(std::int64_t cz, std::int64_t cy, std::int64_t cx,
                                          const std::vector<float>& brick, std::size_t worker)>;
    Result ForEachBrick(int level, const BrickVisit& visit, ProgressReporter* progress = nullptr,
                        bool cancellable = false) const;
    // Bricks of a level.
    std::size_t BrickCount(int level) const;
    // A store that records neither the value range nor the values' min/max
    // (one another program wrote): finds the min/max of level 0 in one pass,
    // which Header() then gives as the value range (as ReadLevel does).
    Result SettleValueRange();

    // Brick cache figures (for tests and benchmarks).
    std::uint64_t CacheBytesHeld() const;
    std::uint64_t CacheMisses() const { return misses_; }

private:
    using Chunk = std::shared_ptr<const std::vector<float>>;
    Result CachedChunk(int level, std::int64_t cz, std::int64_t cy, std::int64_t cx, Chunk& out);
    std::string ChunkPath(int level, std::int64_t cz, std::int64_t cy, std::int64_t cx) const;

    std::string path_;
    std::vector<ZarrLevel> levels_;
    GridHeader header0_;
    bool headerKnown_ = false;
    ZarrStats stats_;

    // Least recently used bricks, most recent first.
    struct Entry {
        std::uint64_t key;
        Chunk chunk;
    };
    mutable std::mutex mutex_;
    std::list<Entry> lru_;
    std::unordered_map<std::uint64_t, std::list<Entry>::iterator> index_;
    std::uint64_t cacheLimit_ = 0, cacheHeld_ = 0, misses_ = 0;
};

struct ZarrWriteOptions {
    int chunk = 64;                        // brick edge, nodes
    int zstdLevel = 1;
    std::uint64_t memoryBudget = 0;        // 0: MemoryBudget()
    ProgressReporter* progress = nullptr;  // "转换数据..."
    bool cancellable = false;
    // Asked once level 0 is written, before the coarser levels: a failure
    // (a source read in place that was cut short) stops the write, and
    // nothing is put in place.
    std::function<Result()> sourceStatus;
};

// Level 0's values for the writer: rows [y0, y1) of planes [z0, z1), every
// node of a row, x fastest, into out. Any blank form (IsBlank) is taken.
using ZarrSlabReader = std::function<Result(int z0, int z1, int y0, int y1, float* out)>;

// Level 0's rows lent in place by a source that holds them (a mapped grid
// file), so that the writer copies them straight into its bricks: rows
// [y0, y1) of planes [z0, z1) at base + (z - z0) * planeStride + (y - y0) * nx,
// x fastest, readable while the writer works on that band and reads the next.
using ZarrBandLender =
    std::function<Result(int z0, int z1, int y0, int y1, const float*& base, std::size_t& planeStride)>;

// Writes a store with its pyramid into a new folder beside `path`, then puts
// it in place of `path` (an existing store there is replaced; anything else
// there is refused). Level 0 is read band by band (planes of one chunk layer,
// as many rows as the budget allows); each next level is made from the
// previous one's chunks. Peak memory stays within the budget (beyond a few
// bricks per thread).
Result WriteZarrStore(const std::string& path, const GridHeader& header, const ZarrSlabReader& read,
                      const ZarrWriteOptions& options);
Result WriteZarrStore(const std::string& path, const GridHeader& header, const float* values,
                      const ZarrWriteOptions& options);
Result WriteZarrStore(const std::string& path, const GridHeader& header, const ZarrBandLender& lend,
                      const ZarrWriteOptions& options);

// A grid file ("DSGD"/"DSBB") into a store without reading it whole: planes
// are read with pread band by band. Values above 1e10 become blank, as the
// grid reader makes them.
Result ConvertGridFileToZarr(const std::string& gridPath, const std::string& storePath,
                             const ZarrWriteOptions& options);

// A store's level 0 into a grid file, a chunk layer of planes (in row bands
// within the budget) at a time. Blanks are written as kBlankValue.
Result ConvertZarrToGridFile(const std::string& storePath, const std::string& gridPath,
                             std::uint64_t memoryBudget, ProgressReporter* progress = nullptr,
                             bool cancellable = false);

// The registry's reader: a store's level 0 in memory.
Result OpenZarrVolume(const std::string& path, const OpenOptions& options, VolumeData& out);
// (CreateZarrVolume, the writer from any store: core/store/zarrvolumestore.h.)

// The layout rules of the writer, for a store whose chunks are written
// elsewhere (the distributed engine, by its workers): the shapes (z, y, x) of
// the levels, finest first, and the ".zattrs" text of a store named `name`
// (its levels' scales and translations, the grid and, with stats, the blank
// count and the range of the values).
std::vector<std::array<std::int64_t, 3>> ZarrLevelShapes(std::int64_t nz, std::int64_t ny, std::int64_t nx);
std::string ZarrAttributesText(const std::string& name, const GridHeader& header, const ZarrStats* stats);

} // namespace vox
