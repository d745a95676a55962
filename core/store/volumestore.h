#pragma once
// Where a volume's values live. Code that walks the values asks the store
// for z-slabs (a range of whole XY layers, with margin layers above and
// below for kernels that read neighbours) or, when the store holds the
// whole array in memory, for the array itself. Node (i, j, k) is at
// i + nx * (j + ny * k) inside the whole array and inside a slab, counted
// from the slab's first layer (the first margin layer). Nodes without a
// value are kBlankValue.
//
// MemoryStore holds the array; ZarrVolumeStore (zarrvolumestore.h) reads
// the slabs of one level of a chunked store, GridFileStore (gridfilestore.h)
// those of a grid file in place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/result.h"
#include "core/model/gridheader.h"

namespace vox {

// Layers [zBegin, zEnd) of a volume with `margin` extra layers on each side
// where the volume has them (fewer at its top and bottom: `first` says
// which layer `data` starts with).
struct ZSlab {
    const float* data = nullptr; // (zEnd' - first) * nx * ny values, zEnd' = min(nz, zEnd + margin)
    std::int32_t first = 0;      // the layer data[0] belongs to: max(0, zBegin - margin)
    std::int32_t zBegin = 0, zEnd = 0;
    std::int32_t layers = 0;     // layers held, margins included
    // Value of node (i, j, k) with k a layer index of the whole volume inside the slab.
    float at(std::int32_t i, std::int32_t j, std::int32_t k, std::int32_t nx, std::int32_t ny) const
    {
        return data[std::size_t(i) + std::size_t(nx) * (std::size_t(j) + std::size_t(ny) * std::size_t(k - first))];
    }
    // The buffer a store that does not hold the array filled (empty when data points into the store).
    std::vector<float> owned;
};

class CVoxDoc;

// Sets out's layers for ReadSlab of a volume of nz layers (data left alone);
// false for a range that is not inside the volume or a negative margin.
inline bool FrameSlab(std::int32_t nz, std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out)
{
    if (zBegin < 0 || zEnd > nz || zBegin >= zEnd || margin < 0)
        return false;
    out.first = std::max<std::int32_t>(0, zBegin - margin);
    out.zBegin = zBegin;
    out.zEnd = zEnd;
    out.layers = std::min<std::int32_t>(nz, zEnd + margin) - out.first;
    return true;
}

// Whole XY layers that make a slab of about `nodes` nodes of a volume with
// this header (at least one).
inline std::int32_t LayersForNodes(const GridHeader& h, std::size_t nodes)
{
    const std::size_t layer = std::max<std::size_t>(std::size_t(h.nx) * std::size_t(h.ny), 1);
    return std::int32_t(std::min<std::size_t>(std::max<std::size_t>(nodes / layer, 1), std::size_t(1) << 30));
}

class VolumeStore {
public:
    virtual ~VolumeStore() = default;

    virtual const GridHeader& header() const = 0;
    std::size_t NodeCount() const { return header().NodeCount(); }

    // The whole array when the store holds it in memory, nullptr otherwise.
    virtual const float* data() const = 0;
    virtual float* data() = 0;

    // Layers [zBegin, zEnd) with up to `margin` neighbour layers on each
    // side; fails with the program's message when the values cannot be read
    // (a chunked store's file went away) or memory is short.
    virtual Result ReadSlab(std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out) const = 0;
    // Writes layers [zBegin, zEnd) (values counted from layer zBegin).
    virtual Result WriteSlab(std::int32_t zBegin, std::int32_t zEnd, const float* values) = 0;
    // Whether every slab handed out so far held the store's values: a store
    // read in place from a file that shrank meanwhile fails here with the
    // file's message. Asked once a walk is done, before its result is used.
    virtual Result Status() const { return Result::Ok(); }

    // Layers whose multiples make slabs that read each piece of the store
    // once (a chunked store's brick layers); 1 where any slab does.
    virtual std::int32_t SlabAlignment() const { return 1; }
};

// The values held in one array in memory, owned by the store or borrowed
// from the document (the array then outlives the store).
class MemoryStore final : public VolumeStore {
public:
    MemoryStore(const GridHeader& header, std::vector<float> values);
    MemoryStore(const GridHeader& header, float* borrowed);
    MemoryStore(const GridHeader& header, const float* borrowed);

    const GridHeader& header() const override { return header_; }
    const float* data() const override { return values_; }
    float* data() override { return writable_; }
    Result ReadSlab(std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out) const override;
    Result WriteSlab(std::int32_t zBegin, std::int32_t zEnd, const float* values) override;

private:
    GridHeader header_;
    std::vector<float> owned_;
    const float* values_ = nullptr;
    float* writable_ = nullptr;
};

// The document's values as a store: a view of its array (writable through
// the non-const document), which must outlive the view and keep its size
// meanwhile. A document whose array does not hold every node of its grid
// gives a store without values: data() is nullptr and every read fails.
MemoryStore DocStore(CVoxDoc& doc);
MemoryStore DocStore(const CVoxDoc& doc);

// A slab reader over any store, in order, for algorithms that walk the
// volume from bottom to top: calls `visit(slab)` for layers
// [0, nz) in slabs of `layers` layers each with `margin` neighbours.
template <class Visit>
Result ForEachSlab(const VolumeStore& store, std::int32_t layers, std::int32_t margin, Visit&& visit)
{
    const std::int32_t nz = store.header().nz;
    for (std::int32_t z = 0; z < nz; z += layers) {
        ZSlab slab;
        if (Result r = store.ReadSlab(z, std::min(nz, z + layers), margin, slab); !r)
            return r;
        if (Result r = visit(static_cast<const ZSlab&>(slab)); !r)
            return r;
    }
    return store.Status();
}

} // namespace vox
