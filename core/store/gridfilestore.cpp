#include "core/store/gridfilestore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "core/base/binio.h"
#include "core/base/blank.h"
#include "core/formats/gridfile.h"
#include "core/store/budget.h"

namespace vox {

namespace {

constexpr const char* kBad = "文件格式不对！";

// Some of the n values lies above kNoValue (and is to be held as kBlankValue).
bool AnyNoValue(const float* v, std::size_t n)
{
    constexpr std::size_t kRun = 4096;
    for (std::size_t i = 0; i < n; i += kRun) {
        const std::size_t e = std::min(n, i + kRun);
        bool any = false;
        for (std::size_t k = i; k < e; ++k)
            any |= v[k] > float(kNoValue);
        if (any)
            return true;
    }
    return false;
}


} // namespace

GridFileStore::~GridFileStore() { LetAll(); }

void GridFileStore::LetAll() const
{
    if (!map_)
        return;
    Let(heldFrom_, heldTo_);
    for (const auto& band : lent_)
        for (const auto& [from, to] : band)
            Let(from, to);
}

Result GridFileStore::Open(const std::string& path)
{
    LetAll();
    map_.reset();
    cachedBefore_.clear();
    lent_[0].clear();
    lent_[1].clear();
    heldFrom_ = heldTo_ = 0;
    failed_ = false;
    if (file_.Open(path) != InputFile::Status::Ok)
        return Result::Fail(GridOpenError, "打开文件出错！");
    std::uint8_t raw[kGridHeaderSize];
    GridFileHeader parsed;
    const std::size_t got = file_.ReadAt(0, raw, sizeof raw);
    if (got < 4 || (std::memcmp(raw, "DSGD", 4) != 0 && std::memcmp(raw, "DSBB", 4) != 0))
        return Result::Fail(GridBadMagic, kBad);
    if (!ParseGridHeader(raw, got, parsed))
        return Result::Fail(GridBadFormat, kBad);
    const GridHeader& h = parsed.header;
    if (h.nx < 2 || h.ny < 2 || h.nz < 2 || !GeometryUsable(h))
        return Result::Fail(GridBadFormat, kBad);
    const unsigned __int128 need = (unsigned __int128)kGridHeaderSize +
                                   (unsigned __int128)4 * std::uint64_t(h.nx) * std::uint64_t(h.ny) * std::uint64_t(h.nz);
    if ((unsigned __int128)file_.size() < need)
        return Result::Fail(GridBadFormat, kBad);
    header_ = h;
    // The page cache keeps what was there before the walk, unless the file
    // is too large to be held twice (the grid reader's rule).
    dropAll_ = std::uint64_t(need) > DefaultMemoryBudget() / 2;
    if constexpr (std::endian::native == std::endian::little) {
        auto map = std::make_unique<MappedFile>();
        if (map->Map(file_.fd(), std::uint64_t(need))) {
            // Slabs and bands are read ahead exactly (WillNeed), nothing beyond them.
            map->ReadOnlyWhatIsAsked();
            map_ = std::move(map);
        }
    }
    // Asked before anything is read: once reading starts, the kernel's
    // read-ahead fills the cache beyond what is read.
    if (map_ && !dropAll_)
        cachedBefore_ = map_->CachedBlocks(std::uint64_t(1) << 20);
    return Result::Ok();
}

std::uint64_t GridFileStore::LayerOffset(std::int64_t k) const
{
    return std::uint64_t(kGridHeaderSize) + std::uint64_t(k) * std::uint64_t(header_.nx) * std::uint64_t(header_.ny) * 4;
}

void GridFileStore::Let(std::uint64_t from, std::uint64_t to) const
{
    if (from >= to)
        return;
    constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
    bool cached = !dropAll_;
    for (std::uint64_t m = from / kMiB; cached && m <= (to - 1) / kMiB; ++m)
        cached = m < cachedBefore_.size() && cachedBefore_[std::size_t(m)];
    map_->Release(from, to - from, !cached);
}

bool GridFileStore::Fetch(std::uint64_t from, std::uint64_t to) const
{
    // In pieces, each asked of the disk while the one before it is faulted
    // in: the kernel may shorten a large request, and the pages it left out
    // would come one by one.
    constexpr std::uint64_t kPiece = std::uint64_t(8) << 20;
    map_->WillNeed(from, std::min(to, from + kPiece) - from);
    for (std::uint64_t at = from; at < to; at += kPiece) {
        const std::uint64_t next = std::min(to, at + kPiece);
        if (next < to)
            map_->WillNeed(next, std::min(to, next + kPiece) - next);
        if (!map_->Populate(at, next - at))
            return false;
    }
    return true;
}

bool GridFileStore::Hold(std::uint64_t from, std::uint64_t to) const
{
    // What was held before and is not wanted now goes; what is new comes in.
    if (heldFrom_ < heldTo_) {
        Let(heldFrom_, std::min(heldTo_, from));
        Let(std::max(heldFrom_, to), heldTo_);
    }
    heldFrom_ = from;
    heldTo_ = to;
    return Fetch(from, to);
}

Result GridFileStore::LendBand(std::int64_t z0, std::int64_t z1, std::int64_t y0, std::int64_t y1, const float*& base,
                               std::size_t& planeStride) const
{
    if (!map_ || z0 < 0 || y0 < 0 || z1 > header_.nz || y1 > header_.ny || z0 >= z1 || y0 >= y1)
        return Result::Fail(-1, "数据范围不对！");
    if (Result s = Status(); !s)
        return s;
    // The band before the last one goes; this one takes its place.
    auto& band = lent_[lentLast_ ^= 1];
    for (const auto& [from, to] : band)
        Let(from, to);
    band.clear();
    const std::uint64_t row = std::uint64_t(header_.nx) * 4;
    for (std::int64_t k = z0; k < z1; ++k) {
        const std::uint64_t from = LayerOffset(k) + std::uint64_t(y0) * row, to = LayerOffset(k) + std::uint64_t(y1) * row;
        band.emplace_back(from, to);
        if (!Fetch(from, to)) {
            failed_ = true;
            return Result::Fail(GridBadFormat, kBad);
        }
    }
    base = reinterpret_cast<const float*>(map_->data() + LayerOffset(z0) + std::uint64_t(y0) * row);
    planeStride = std::size_t(header_.nx) * std::size_t(header_.ny);
    return Status();
}

Result GridFileStore::ReadSlab(std::int32_t zBegin, std::int32_t zEnd, std::int32_t margin, ZSlab& out) const
{
    if (!FrameSlab(header_.nz, zBegin, zEnd, margin, out))
        return Result::Fail(-1, "数据范围不对！");
    if (Result s = Status(); !s)
        return s;
    const std::size_t count = std::size_t(header_.nx) * std::size_t(header_.ny) * std::size_t(out.layers);
    const std::uint64_t from = LayerOffset(out.first), to = LayerOffset(out.first + out.layers);
    try {
        if (map_) {
            if (!Hold(from, to)) {
                failed_ = true;
                return Result::Fail(GridBadFormat, kBad);
            }
            const float* values = reinterpret_cast<const float*>(map_->data() + from);
            if (AnyNoValue(values, count)) {
                out.owned.resize(count);
                CopyGridValues(values, out.owned.data(), count);
                out.data = out.owned.data();
            } else {
                out.owned.clear();
                out.data = values;
            }
            return Status();
        }
        out.owned.resize(count);
        if (file_.ReadAt(from, out.owned.data(), std::size_t(to - from)) != std::size_t(to - from)) {
            failed_ = true;
            return Result::Fail(GridBadFormat, kBad);
        }
        SwapLittleEndianFloats(out.owned.data(), count);
        CopyGridValues(out.owned.data(), out.owned.data(), count);
        out.data = out.owned.data();
        return Result::Ok();
    } catch (const std::bad_alloc&) {
        return Result::Fail(GridNoMemory, "分配内存失败！");
    }
}

Result GridFileStore::ReadRegion(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, std::int64_t z0,
                                 std::int64_t z1, float* out) const
{
    if (x0 < 0 || y0 < 0 || z0 < 0 || x1 > header_.nx || y1 > header_.ny || z1 > header_.nz || x0 >= x1 || y0 >= y1 ||
        z0 >= z1)
        return Result::Fail(-1, "数据范围不对！");
    if (Result s = Status(); !s)
        return s;
    const std::size_t nx = std::size_t(header_.nx), width = std::size_t(x1 - x0);
    std::vector<float> row;
    for (std::int64_t k = z0; k < z1; ++k) {
        // The rows y0 .. y1 of layer k.
        const std::uint64_t from = LayerOffset(k) + std::uint64_t(y0) * nx * 4,
                            to = LayerOffset(k) + std::uint64_t(y1) * nx * 4;
        if (map_ && !Hold(from, to)) {
            failed_ = true;
            return Result::Fail(GridBadFormat, kBad);
        }
        if (!map_ && width == nx) {
            // Whole rows lie one after the other in the file: one read for the layer's band.
            const std::size_t count = std::size_t(y1 - y0) * nx;
            if (file_.ReadAt(from, out, count * 4) != count * 4) {
                failed_ = true;
                return Result::Fail(GridBadFormat, kBad);
            }
            SwapLittleEndianFloats(out, count);
            CopyGridValues(out, out, count);
            out += count;
            continue;
        }
        for (std::int64_t j = y0; j < y1; ++j, out += width) {
            const std::uint64_t at = from + std::uint64_t(j - y0) * nx * 4 + std::uint64_t(x0) * 4;
            if (map_) {
                CopyGridValues(reinterpret_cast<const float*>(map_->data() + at), out, width);
                continue;
            }
            if (file_.ReadAt(at, out, width * 4) != width * 4) {
                failed_ = true;
                return Result::Fail(GridBadFormat, kBad);
            }
            SwapLittleEndianFloats(out, width);
            CopyGridValues(out, out, width);
        }
    }
    return Status();
}

Result GridFileStore::WriteSlab(std::int32_t, std::int32_t, const float*)
{
    return Result::Fail(GridWriteError, "写入GRD文件出错！");
}

Result GridFileStore::Status() const
{
    // A cut inside the last page of the file leaves that page readable (its
    // end reads as zeros): the file's size tells.
    struct stat st {};
    if (failed_ || (map_ && map_->Shrank()) || ::fstat(file_.fd(), &st) != 0 ||
        std::uint64_t(st.st_size) < LayerOffset(header_.nz))
        return Result::Fail(GridBadFormat, kBad);
    return Result::Ok();
}

} // namespace vox
