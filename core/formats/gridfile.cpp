#include "core/base/largepages.h"
#include "core/formats/gridfile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "core/model/voxdoc.h"
#include "core/base/atomicfile.h"
#include "core/base/binio.h"
#include "core/base/textcodec.h"
#include "core/base/ui.h"
#include "core/store/storedoc.h"
#include "core/store/zarrstore.h"

namespace vox {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void ToLittleEndian(float* v, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t u;
            std::memcpy(&u, &v[i], 4);
            u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
            std::memcpy(&v[i], &u, 4);
        }
    } else {
        (void)v;
        (void)n;
    }
}

GridHeader ParseHeader(BinReader& r)
{
    GridHeader h;
    h.nx = r.i32();
    h.ny = r.i32();
    h.nz = r.i32();
    h.xMin = r.f64();
    h.xMax = r.f64();
    h.yMin = r.f64();
    h.yMax = r.f64();
    h.zMin = r.f64();
    h.zMax = r.f64();
    h.valueMin = r.f64();
    h.valueMax = r.f64();
    return h;
}

} // namespace

bool GridCountsUsable(std::int32_t nx, std::int32_t ny, std::int32_t nz)
{
    if (nx < 2 || ny < 2 || nz < 2)
        return false;
    // Each count is below 2^31, so the product of three fits in 93 bits:
    // check the two-count product first so that nothing overflows int64.
    const std::int64_t nxy = std::int64_t(nx) * ny;
    if (nxy > std::numeric_limits<std::int32_t>::max())
        return false;
    return nxy * nz <= std::numeric_limits<std::int32_t>::max();
}

int ReadGridFile(CVoxDoc& doc, const std::string& path, bool showMagic)
{
    // A chunked store (a folder): its finest level becomes the volume.
    if (IsZarrStore(path))
        return ReadStoreLevel(doc, path, 0);
    // Only a regular file can be a grid file (a folder opens for reading too).
    FilePtr f(std::fopen(path.c_str(), "rb"));
    struct stat st {};
    if (!f || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        Ui::message("打开文件出错！");
        return GridOpenError;
    }

    char magic[4] = {0, 0, 0, 0};
    const std::size_t got = std::fread(magic, 1, 4, f.get());
    if (got != 4 || (std::memcmp(magic, "DSBB", 4) != 0 && std::memcmp(magic, "DSGD", 4) != 0)) {
        f.reset();
        // The bytes read are shown first; an empty file has none to show.
        const std::string shown = DecodeText(std::string_view(magic, strnlen(magic, got)));
        if (showMagic && !shown.empty())
            Ui::message(shown);
        Ui::message("文件格式不对！");
        return GridBadMagic;
    }

    std::uint8_t raw[kGridHeaderSize - 4];
    if (std::fread(raw, 1, sizeof raw, f.get()) != sizeof raw) {
        Ui::message("文件格式不对！");
        return GridBadFormat;
    }
    BinReader r(raw, sizeof raw);
    const GridHeader h = ParseHeader(r);

    // The counts must describe a usable grid that the file really holds, and
    // the value range must be numbers: every class is found by comparing with it.
    if (!GridCountsUsable(h.nx, h.ny, h.nz) || !std::isfinite(h.valueMin) || !std::isfinite(h.valueMax)) {
        Ui::message("文件格式不对！");
        return GridBadFormat;
    }
    const std::size_t n = std::size_t(h.nx) * std::size_t(h.ny) * std::size_t(h.nz);
    if (std::uint64_t(st.st_size) < std::uint64_t(kGridHeaderSize) + 4ull * n) {
        Ui::message("文件格式不对！");
        return GridBadFormat;
    }

    // Read into a new array first, so that a read error never costs the
    // volume that is shown. If memory is short while the old volume is
    // still held, release it and try once more.
    std::vector<float> values;
    try {
        ResizeOnLargePages(values, n);
    } catch (const std::bad_alloc&) {
        doc.ClearVolume();
        try {
            ResizeOnLargePages(values, n);
        } catch (const std::bad_alloc&) {
            Ui::message("分配内存失败！");
            return GridNoMemory;
        }
    }

    bool readOk = true, cancelled = false;
    {
        ProgressScope progress(Ui::progress(), "读入数据...", 0, static_cast<int>(n), 1000);
        progress.AllowCancel();
        // Read in large blocks; the indicator still steps once per 1000 values,
        // each time before the value whose number is a multiple of 1000.
        constexpr std::size_t kBlock = 1000 * 256;
        // Only the new array holds the values: the file is streamed into it.
        for (std::size_t start = 0; start < n && readOk; start += kBlock) {
            if (progress.Cancelled()) {
                cancelled = true;
                break;
            }
            const std::size_t count = std::min(kBlock, n - start);
            for (std::size_t s = start; s < start + count; s += 1000)
                progress.Step();
            float* dst = values.data() + start;
            if (std::fread(dst, sizeof(float), count, f.get()) != count) {
                readOk = false;
                break;
            }
            ToLittleEndian(dst, count);
            for (std::size_t i = 0; i < count; ++i)
                dst[i] = dst[i] > float(kNoValue) ? kBlankValue : dst[i];
        }
    }
    f.reset();
    if (cancelled)
        return GridCancelled;
    if (!readOk) {
        // The file shrank or could not be read after the size check.
        Ui::message("文件格式不对！");
        return GridBadFormat;
    }

    doc.ClearVolume();
    doc.grid.SetHeader(h);
    doc.grid.values = std::move(values);
    doc.ResetSliceState(); // no slices yet, occupancy sized for the new grid
    doc.SpreadColorScale(); // also marks the data as changed
    return GridOk;
}

int WriteGridFile(const std::string& path, const GridHeader& h, const float* values, const char magic[4])
{
    if (!GridCountsUsable(h.nx, h.ny, h.nz) || !values)
        return GridWriteError;
    BinWriter w;
    w.bytes(magic, 4);
    w.i32(h.nx);
    w.i32(h.ny);
    w.i32(h.nz);
    for (double d : {h.xMin, h.xMax, h.yMin, h.yMax, h.zMin, h.zMax, h.valueMin, h.valueMax})
        w.f64(d);
    const std::size_t n = std::size_t(h.nx) * std::size_t(h.ny) * std::size_t(h.nz);

    AtomicFile out(path);
    if (!out.ok() || !out.write(w.data().data(), w.data().size()))
        return GridWriteError;
    if constexpr (std::endian::native == std::endian::little) {
        if (!out.write(values, n * sizeof(float)))
            return GridWriteError;
    } else {
        std::vector<float> block;
        for (std::size_t start = 0; start < n; start += 65536) {
            const std::size_t count = std::min<std::size_t>(65536, n - start);
            block.assign(values + start, values + start + count);
            ToLittleEndian(block.data(), count);
            if (!out.write(block.data(), count * sizeof(float)))
                return GridWriteError;
        }
    }
    return out.commit() ? GridOk : GridWriteError;
}

int WriteGridFile(const std::string& path, const CVoxDoc& doc)
{
    if (doc.grid.values.size() != doc.NodeCount())
        return GridWriteError;
    return WriteGridFile(path, doc.grid.Header(), doc.grid.values.data());
}

} // namespace vox
