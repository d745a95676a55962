/*
 * Reads a Surfer 6 or 7 binary grid from memory into a SurferGrid. The entry point at the end
 * loads the file and picks a reader by the first four bytes; the reader checks the counts and the
 * extents before ReadValues allocates anything, and Finish then unifies the blanks and settles the
 * value range. Surfer 6 stores extents and has its spacing derived, while Surfer 7 stores spacing
 * and has its extents derived. An error empties the values, but header fields read up to that
 * point stay in the grid.
 */
#include "core/formats/surfergrid.h"
#include "core/formats/gridfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/base/binio.h"
#include "core/base/filebytes.h"

namespace vox {

namespace {

// Packs the characters low byte first, to compare with a u32 read from the file: "GRID" becomes
// 0x44495247. The array length of 5 includes the closing zero.
constexpr std::uint32_t Tag(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}
constexpr std::uint32_t kDsbb = Tag("DSBB"), kDsrb = Tag("DSRB"), kGrid = Tag("GRID"), kData = Tag("DATA");
constexpr std::int64_t kMaxNodes = std::numeric_limits<std::int32_t>::max();

// The product is taken in 64 bits: 100000 x 100000 passes the Surfer 7 limit per side but is
// refused as 10^10 nodes.
bool CountsUsable(std::int64_t cols, std::int64_t rows, std::int64_t limit)
{
    return cols > 0 && rows > 0 && cols <= limit && rows <= limit && cols * rows <= kMaxNodes;
}

// Extents from the first node and spacing; a zero or non-finite extent is refused.
bool SetExtents(SurferGrid& g)
{
    // The last node lies nCol - 1 steps from the first: xLL = 500, spacing 25 and 11 columns give
    // xMax = 750. A single column gives a zero extent and is refused below.
    g.xMin = g.xLL, g.xMax = g.xLL + double(g.nCol - 1) * g.xSize;
    g.yMin = g.yLL, g.yMax = g.yLL + double(g.nRow - 1) * g.ySize;
    // Finite corners whose spans are finite too and whose spacing is no subnormal.
    return ExtentsUsable(g.xMin, g.xMax, g.nCol) && ExtentsUsable(g.yMin, g.yMax, g.nRow) && g.xMax != g.xMin &&
           g.yMax != g.yMin;
}

// Blank nodes become kSurferBlank; the value range is settled.
void Finish(SurferGrid& g, double fileBlank)
{
    // Starting from reversed infinities leaves lo > hi when no node has a value, which the
    // fallback below relies on.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double& v : g.values) {
        // Written as a negation so that NaN, which fails any comparison, counts as blank. The
        // equality catches a blank value below the limit, such as -9999.
        if (!(v <= 1.0e10) || v == fileBlank) {
            v = kSurferBlank;
            ++g.blankCount;
            continue;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const bool headerUsable = std::isfinite(g.zMin) && std::isfinite(g.zMax) && g.zMin <= g.zMax && g.zMax <= 1.0e10;
    if (!headerUsable) {
        // A grid of blanks only gets the range 0 to 0 instead of infinities.
        g.zMin = lo <= hi ? lo : 0.0;
        g.zMax = lo <= hi ? hi : 0.0;
    }
}

SurferError ReadValues(BinReader& r, SurferGrid& g, bool doubles)
{
    const std::size_t n = std::size_t(g.nCol) * std::size_t(g.nRow);
    // Dividing the remaining bytes avoids an overflowing product, and testing before the resize
    // keeps a short file from causing a large allocation.
    if (r.remaining() / (doubles ? 8 : 4) < n)
        return SurferError::Short;
    try {
        g.values.resize(n);
    } catch (const std::bad_alloc&) {
        return SurferError::Memory;
    }
    for (std::size_t i = 0; i < n; ++i)
        g.values[i] = doubles ? r.f64() : double(r.f32());
    return SurferError::None;
}

SurferError ReadSurfer6(BinReader& r, SurferGrid& g, std::int32_t wantCols, std::int32_t wantRows)
{
    g.version = 6;
    g.nCol = r.i16();
    g.nRow = r.i16();
    if (!r.ok())
        return SurferError::Short;
    if (!CountsUsable(g.nCol, g.nRow, 32767))
        return SurferError::Counts;
    // wantCols alone switches this check on; wantRows is then compared as well.
    if (wantCols > 0 && (g.nCol != wantCols || g.nRow != wantRows))
        return SurferError::Mismatch;
    const double xlo = r.f64(), xhi = r.f64(), ylo = r.f64(), yhi = r.f64();
    g.zMin = r.f64();
    g.zMax = r.f64();
    if (!r.ok())
        return SurferError::Short;
    g.xLL = xlo, g.yLL = ylo;
    // Five columns from 0 to 100 are 25 apart; a single column has no step and would divide by
    // zero.
    g.xSize = g.nCol > 1 ? (xhi - xlo) / (g.nCol - 1) : 0.0;
    g.ySize = g.nRow > 1 ? (yhi - ylo) / (g.nRow - 1) : 0.0;
    g.xMin = xlo, g.xMax = xhi, g.yMin = ylo, g.yMax = yhi;
    // Finite corners whose spans are finite too, no subnormal spacing.
    if (wantCols <= 0 && (!ExtentsUsable(xlo, xhi, g.nCol) || !ExtentsUsable(ylo, yhi, g.nRow)))
        return SurferError::Extent;
    if ((xhi == xlo || yhi == ylo) && wantCols <= 0)
        return SurferError::Extent;
    if (SurferError e = ReadValues(r, g, false); e != SurferError::None)
        return e;
    // A float32 blank widened to double need not equal kSurferBlank exactly; the 1e10 limit in
    // Finish catches it.
    Finish(g, kSurferBlank);
    return SurferError::None;
}

SurferError ReadSurfer7(BinReader& r, SurferGrid& g, std::int32_t wantCols, std::int32_t wantRows)
{
    g.version = 7;
    // The header section: its size, then its contents (the version).
    const std::uint32_t headerSize = r.u32();
    if (!r.skip(headerSize))
        return SurferError::Short;
    bool haveGrid = false;
    while (r.ok()) {
        const std::uint32_t tag = r.u32();
        const std::uint32_t size = r.u32();
        if (!r.ok())
            break;
        if (tag == kGrid && !haveGrid) {
            // Two int32 counts and eight doubles make 8 + 64 = 72 bytes. A longer section is
            // accepted and its extra bytes ignored.
            if (size < 72 || r.remaining() < size)
                return SurferError::Short;
            // The fields are parsed through a reader of their own while r moves past the whole
            // section, so r stands at the next tag whatever the section's size.
            BinReader s(r.pos(), size);
            r.skip(size);
            g.sectionSize = std::int32_t(size);
            // Rows come before columns here, the reverse of Surfer 6.
            g.nRow = s.i32();
            g.nCol = s.i32();
            g.xLL = s.f64(), g.yLL = s.f64(), g.xSize = s.f64(), g.ySize = s.f64();
            g.zMin = s.f64(), g.zMax = s.f64(), g.rotation = s.f64(), g.blankValue = s.f64();
            if (!CountsUsable(g.nCol, g.nRow, 100000))
                return SurferError::Counts;
            if (wantCols > 0 && (g.nCol != wantCols || g.nRow != wantRows))
                return SurferError::Mismatch;
            // SetExtents stands first in the condition because it also fills the extents, which
            // must happen for an overlay too.
            if (!SetExtents(g) && wantCols <= 0)
                return SurferError::Extent;
            haveGrid = true;
        } else if (tag == kData && haveGrid) {
            // Computed in 64 bits, as 2^31 - 1 nodes need about 17 GB; the section size has 32
            // bits, so such a grid ends as Short.
            const std::uint64_t need = std::uint64_t(g.nCol) * std::uint64_t(g.nRow) * 8u;
            if (size < need || r.remaining() < need)
                return SurferError::Short;
            BinReader s(r.pos(), std::size_t(need));
            if (SurferError e = ReadValues(s, g, true); e != SurferError::None)
                return e;
            Finish(g, g.blankValue);
            return SurferError::None;
        } else if (tag == kData || tag == kGrid) {
            // DATA before the grid's header, or a second header.
            return haveGrid ? SurferError::NoData : SurferError::NoGrid;
        } else if (!r.skip(size)) {
            break; // an unknown section cut short
        }
    }
    return haveGrid ? SurferError::NoData : SurferError::NoGrid;
}

} // namespace

SurferError ReadSurferGridFile(const std::string& path, SurferGrid& grid, std::int32_t wantCols,
                               std::int32_t wantRows)
{
    grid = SurferGrid{};
    std::string bytes;
    const int read = ReadFileBytes(path, bytes);
    if (read == -2)
        return SurferError::Memory;
    if (read != 0)
        return SurferError::Open;
    BinReader r(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const std::uint32_t magic = r.u32();
    SurferError e = SurferError::Magic;
    if (r.ok() && magic == kDsbb)
        e = ReadSurfer6(r, grid, wantCols, wantRows);
    else if (r.ok() && magic == kDsrb)
        e = ReadSurfer7(r, grid, wantCols, wantRows);
    // Assigning a new vector gives the memory back, which clear() would not do.
    if (e != SurferError::None)
        grid.values = std::vector<double>();
    return e;
}

} // namespace vox
