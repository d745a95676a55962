#pragma once
// A grid file read in place, for volumes larger than memory: z-slabs come
// straight out of a read-only mapping of the file (MappedFile: safe when the
// file shrinks meanwhile), copied only where a layer holds values above
// kNoValue, which the slab then holds as kBlankValue as the grid reader
// does. Only the slab last handed out stays mapped: the pages of the slab
// before it are let go of, and dropped from the page cache as well unless
// they were there before, so that walking the whole file holds about one
// slab. Where the file cannot be mapped (or the machine is big-endian) the
// slabs are read with pread into the slab's own buffer.
//
// A shrink seen while a slab is read fails that read; one that comes while
// a caller is working on a slab reads as zeros there, so every caller asks
// Status() once it is done before it trusts its result.
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "core/base/inputfile.h"
#include "core/base/mappedfile.h"
#include "core/store/volumestore.h"

namespace vox {

class GridFileStore final : public VolumeStore {
public:
    GridFileStore() = default;
    // Lets go of what is still held, as of every slab before it.
    ~GridFileStore() override;
    GridFileStore(const GridFileStore&) = delete;
    GridFileStore& operator=(const GridFileStore&) = delete;
    // Opens a grid file ("DSGD" or "DSBB"): its header checked as the grid
    // reader checks it, but any node count the file holds (larger than
    // memory is the point here). GridOpenError / GridBadMagic / GridBadFormat
    // with the reader's messages.
    Result Open(const std::string& path);

    const GridHeader& header() const override { return header_; }
    const float* data() const override { return nullptr; }
    float* data() override { return nullptr; }
    Result ReadSlab(std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out) const override;
    // The file is read only.
    Result WriteSlab(std::int32_t zBegin, std::int32_t zEnd, const float* values) override;
    // Nodes [x0, x1) x [y0, y1) x [z0, z1) into out (x fastest), layer by layer.
    Result ReadRegion(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, std::int64_t z0,
                      std::int64_t z1, float* out) const;
    // Rows [y0, y1) of layers [z0, z1) lent in place, for a caller that
    // copies them out itself (the store writer's bricks): row y of layer z at
    // base + (z - z0) * planeStride + (y - y0) * nx, the file's values as they
    // stand (values above kNoValue not yet made kBlankValue). The band stays
    // readable while the next one is lent; the one before it is let go of.
    // False when the file cannot be lent (not mapped): read with ReadRegion.
    bool CanLend() const { return map_ != nullptr; }
    Result LendBand(std::int64_t z0, std::int64_t z1, std::int64_t y0, std::int64_t y1, const float*& base,
                    std::size_t& planeStride) const;
    // Fails as a damaged file when the file became shorter than its values
    // while they were read (what was read from then on is not the file's).
    Result Status() const override;

private:
    // Makes the file's bytes [from, to) readable through the mapping and lets
    // go of what was held before outside them. False when the file shrank.
    bool Hold(std::uint64_t from, std::uint64_t to) const;
    // Faults [from, to) in, read from the disk ahead in large requests. False when the file shrank.
    bool Fetch(std::uint64_t from, std::uint64_t to) const;
    std::uint64_t LayerOffset(std::int64_t k) const;
    // Lets go of [from, to) of the mapping, and of the page cache unless it held them before.
    void Let(std::uint64_t from, std::uint64_t to) const;
    void LetAll() const;

    mutable InputFile file_; // pread keeps a failure flag
    std::unique_ptr<MappedFile> map_;
    GridHeader header_;
    bool dropAll_ = false;
    mutable std::uint64_t heldFrom_ = 0, heldTo_ = 0;
    // Per MiB of the file: in the page cache when the store was opened (those
    // pages are left there when they are let go of).
    std::vector<char> cachedBefore_;
    mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> lent_[2]; // the byte ranges of the last two bands
    mutable int lentLast_ = 0;
    mutable bool failed_ = false;
};

} // namespace vox
