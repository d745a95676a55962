/*
 * Serves a volume that already lies in memory as a store: a slab read is a pointer into the
 * values, and a slab write copies layers over them. Slabs handed out are therefore good only as
 * long as the values stay where they are.
 */
#include "core/store/volumestore.h"

#include <cstring>

#include "core/model/voxdoc.h"

namespace vox {

// The pointers come from owned_, as the parameter is empty once moved from; this needs owned_
// declared ahead of them.
MemoryStore::MemoryStore(const GridHeader& header, std::vector<float> values)
    : header_(header), owned_(std::move(values)), values_(owned_.data()), writable_(owned_.data())
{
}

MemoryStore::MemoryStore(const GridHeader& header, float* borrowed)
    : header_(header), values_(borrowed), writable_(borrowed)
{
}

MemoryStore::MemoryStore(const GridHeader& header, const float* borrowed) : header_(header), values_(borrowed)
{
}

MemoryStore DocStore(CVoxDoc& doc)
{
    // Values that do not match the node count are passed as null, which makes ReadSlab and
    // WriteSlab fail instead of running past the end.
    float* values = doc.grid.values.size() == doc.NodeCount() ? doc.grid.values.data() : nullptr;
    return MemoryStore(doc.grid.Header(), values);
}

MemoryStore DocStore(const CVoxDoc& doc)
{
    const float* values = doc.grid.values.size() == doc.NodeCount() ? doc.grid.values.data() : nullptr;
    return MemoryStore(doc.grid.Header(), values);
}

Result MemoryStore::ReadSlab(std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out) const
{
    if (!values_ || !FrameSlab(header_.nz, zBegin, zEnd, margin, out))
        return Result::Fail(-1, "数据范围不对！");
    const std::size_t layer = std::size_t(header_.nx) * std::size_t(header_.ny);
    out.owned.clear();
    out.data = values_ + layer * std::size_t(out.first);
    return Result::Ok();
}

Result MemoryStore::WriteSlab(std::int32_t zBegin, std::int32_t zEnd, const float* values)
{
    if (!writable_ || zBegin < 0 || zEnd > header_.nz || zBegin >= zEnd)
        return Result::Fail(-1, "数据范围不对！");
    const std::size_t layer = std::size_t(header_.nx) * std::size_t(header_.ny);
    // On a 10 x 20 grid, layers [2, 5) are 600 floats written from float 400 on.
    std::memcpy(writable_ + layer * std::size_t(zBegin), values, layer * std::size_t(zEnd - zBegin) * sizeof(float));
    return Result::Ok();
}

} // namespace vox
