#include "core/store/storedoc.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/base/ui.h"
#include "core/formats/gridfile.h"
#include "core/model/voxdoc.h"
#include "core/store/zarrstore.h"
#include "core/model/slice.h"
#include "core/model/viewstate.h"
#include "core/volume/cutting.h"
#include "core/volume/loading.h"

namespace vox {

int FinestLevelWithin(const ZarrStore& store, std::uint64_t budget, double bytesPerNode)
{
    for (int l = 0; l < store.LevelCount(); ++l)
        if (double(store.LevelBytes(l)) / sizeof(float) * bytesPerNode <= double(budget))
            return l;
    return store.LevelCount() - 1;
}

std::uint64_t DisplayBudget() { return std::min<std::uint64_t>(MemoryBudget(), 128ull << 20); }

int ReadStoreLevel(CVoxDoc& doc, const std::string& path, int level, double bytesPerNode, int* chosen,
                   std::uint64_t budget)
{
    ZarrStore store;
    Result r = store.Open(path, 0);
    if (r && level < 0)
        level = FinestLevelWithin(store, budget ? budget : MemoryBudget(), bytesPerNode);
    if (r && level >= store.LevelCount())
        r = Result::Fail(-3, "文件格式不对！");
    VolumeData v;
    if (r)
        r = store.ReadLevel(level, v, &Ui::progress(), true);
    if (r.cancelled())
        return GridCancelled;
    if (!r) {
        Ui::message(r.message);
        return r.code == -1 ? GridOpenError : r.code == -4 ? GridNoMemory : GridBadFormat;
    }
    if (chosen)
        *chosen = level;
    doc.ClearVolume();
    doc.grid.SetHeader(v.header);
    doc.grid.values = std::move(v.values);
    doc.ResetSliceState();
    doc.SpreadColorScale();
    doc.store.path = path;
    doc.store.level = doc.store.overviewLevel = level;
    return GridOk;
}

std::string ShownStoreNote(const CVoxDoc& doc)
{
    const StoreSource& s = doc.store;
    if (!s.Reduced())
        return {};
    std::string text = "显示的是第" + std::to_string(s.level) + "层";
    const std::string size =
        std::to_string(doc.grid.nx) + "×" + std::to_string(doc.grid.ny) + "×" + std::to_string(doc.grid.nz);
    if (s.region) {
        text += "的切割区域（";
        const char* axis[3] = {"x", "y", "z"};
        for (int a = 0; a < 3; ++a)
            text += std::string(a ? "，" : "") + axis[a] + " " + std::to_string(s.first[a]) + "–" + std::to_string(s.last[a]);
        text += "：" + size + "）";
    } else {
        text += "（" + size + "）";
    }
    return text + "，导出和处理针对显示的数据。";
}

namespace {

// The nodes of a level inside [lo, hi] along axis a, at least two where the level has them.
void RegionNodes(const GridHeader& h, int a, double lo, double hi, long long& first, long long& last)
{
    CutNodeRange(h, a, lo, hi, first, last);
    const long long n = a == 0 ? h.nx : a == 1 ? h.ny : h.nz;
    first = std::clamp(first, 0LL, n - 1);
    last = std::clamp(last, first, n - 1);
    if (last == first && n > 1)
        (last + 1 < n ? last : first) += last + 1 < n ? 1 : -1;
}

double Spacing(const GridHeader& h, int a)
{
    const double lo[3] = {h.xMin, h.yMin, h.zMin}, hi[3] = {h.xMax, h.yMax, h.zMax};
    const long long n = a == 0 ? h.nx : a == 1 ? h.ny : h.nz;
    return n > 1 ? (hi[a] - lo[a]) / double(n - 1) : 0;
}

} // namespace

int ReadStoreRegion(CVoxDoc& doc, const double lo[3], const double hi[3], std::uint64_t budget, double bytesPerNode)
{
    if (!doc.store.Active())
        return GridBadFormat;
    ZarrStore store;
    Result r = store.Open(doc.store.path, 0);
    if (!r) {
        Ui::message(r.message);
        return GridOpenError;
    }
    int level = store.LevelCount() - 1;
    long long first[3], last[3];
    for (int l = 0; l < store.LevelCount(); ++l) {
        const GridHeader h = store.Header(l);
        double nodes = 1;
        for (int a = 0; a < 3; ++a) {
            RegionNodes(h, a, lo[a], hi[a], first[a], last[a]);
            nodes *= double(last[a] - first[a] + 1);
        }
        if (nodes * bytesPerNode <= double(budget) || l + 1 == store.LevelCount()) {
            level = l;
            break;
        }
    }
    const GridHeader h = store.Header(level);
    GridHeader region = h;
    const double min[3] = {h.xMin, h.yMin, h.zMin};
    double* rmin[3] = {&region.xMin, &region.yMin, &region.zMin};
    double* rmax[3] = {&region.xMax, &region.yMax, &region.zMax};
    std::int32_t* count[3] = {&region.nx, &region.ny, &region.nz};
    for (int a = 0; a < 3; ++a) {
        const double d = Spacing(h, a);
        *count[a] = std::int32_t(last[a] - first[a] + 1);
        *rmin[a] = min[a] + double(first[a]) * d;
        *rmax[a] = min[a] + double(last[a]) * d;
    }
    std::vector<float> values;
    try {
        values.resize(region.NodeCount());
    } catch (const std::bad_alloc&) {
        Ui::message("分配内存失败！");
        return GridNoMemory;
    }
    r = store.ReadRegion(level, first[0], last[0] + 1, first[1], last[1] + 1, first[2], last[2] + 1, values.data());
    if (!r) {
        Ui::message(r.message);
        return GridBadFormat;
    }
    StoreSource source = doc.store;
    source.level = level;
    source.region = true;
    for (int a = 0; a < 3; ++a)
        source.first[a] = first[a], source.last[a] = last[a];
    const ColorScale colors = doc.colorScale;
    doc.ClearVolume();
    doc.grid.SetHeader(region);
    doc.grid.values = std::move(values);
    doc.ResetSliceState();
    doc.colorScale = colors;
    doc.store = std::move(source);
    return GridOk;
}

namespace {

int ShowRead(CVoxDoc& doc, ViewState& view, int read)
{
    if (read != GridOk)
        return -1; // the message is shown, the document as it was
    view.cutX1 = view.cutX2 = view.cutY1 = view.cutY2 = view.cutZ1 = view.cutZ2 = 0;
    PrepareVolumeDisplay(doc, view, true, true);
    return view.dataShown() ? 1 : -1;
}

} // namespace

int ShowStoreRegion(CVoxDoc& doc, ViewState& view, std::uint64_t budget, double bytesPerNode)
{
    const double lo[3] = {view.cutX1, view.cutY1, view.cutZ1}, hi[3] = {view.cutX2, view.cutY2, view.cutZ2};
    bool allZero = true;
    for (int a = 0; a < 3; ++a)
        allZero = allZero && lo[a] == 0 && hi[a] == 0;
    if (allZero || !doc.HasVolume() || view.rawPointsShown())
        return 0;
    const double gridLo[3] = {doc.grid.xMin, doc.grid.yMin, doc.grid.zMin};
    const double gridHi[3] = {doc.grid.xMax, doc.grid.yMax, doc.grid.zMax};
    for (int a = 0; a < 3; ++a) {
        if (!(lo[a] <= hi[a])) {
            Ui::message("切割体大小设置不正确！");
            return 0;
        }
        if (hi[a] < gridLo[a] || lo[a] > gridHi[a]) {
            Ui::message("切割体不在数据范围内！");
            return 0;
        }
    }
    return ShowRead(doc, view, ReadStoreRegion(doc, lo, hi, budget, bytesPerNode));
}

int ShowStoreOverview(CVoxDoc& doc, ViewState& view, std::uint64_t budget, double bytesPerNode)
{
    if (!doc.store.region)
        return 0;
    const std::string path = doc.store.path;
    const ColorScale colors = doc.colorScale; // as the user left it
    const int read = ReadStoreLevel(doc, path, doc.store.overviewLevel, bytesPerNode, nullptr, budget);
    if (read == GridOk)
        doc.colorScale = colors;
    return ShowRead(doc, view, read);
}

int ReadStoreSlice(const CVoxDoc& doc, VolumeSlice& slice)
{
    if (!doc.store.Active() || doc.store.level == 0 || slice.axis < 0 || slice.axis > 2)
        return 0;
    ZarrStore store;
    Result r = store.Open(doc.store.path, 0);
    const GridHeader h = r ? store.Header(0) : GridHeader{};
    const double lo[3] = {doc.grid.xMin, doc.grid.yMin, doc.grid.zMin};
    const double hi[3] = {doc.grid.xMax, doc.grid.yMax, doc.grid.zMax};
    long long first[3] = {0, 0, 0}, last[3] = {0, 0, 0};
    if (r) {
        for (int a = 0; a < 3; ++a)
            RegionNodes(h, a, lo[a], hi[a], first[a], last[a]);
        // The level-0 node nearest the slice's position.
        const int axis = slice.axis;
        const double at = lo[axis] + double(slice.index) * Spacing(doc.grid, axis);
        const double d = Spacing(h, axis);
        const double hmin[3] = {h.xMin, h.yMin, h.zMin};
        const long long n[3] = {h.nx, h.ny, h.nz};
        first[axis] = last[axis] = d > 0 ? std::clamp<long long>(std::llround((at - hmin[axis]) / d), 0, n[axis] - 1) : 0;
    }
    const int line = VolumeSlice::LineAxis(slice.axis), sweep = VolumeSlice::SweepAxis(slice.axis);
    const long long count[3] = {last[0] - first[0] + 1, last[1] - first[1] + 1, last[2] - first[2] + 1};
    std::vector<float> plane, image;
    try {
        if (r) {
            plane.resize(std::size_t(count[0] * count[1] * count[2]));
            image.resize(plane.size());
        }
    } catch (const std::bad_alloc&) {
        r = Result::Fail(-4, "分配内存失败！");
    }
    if (r)
        r = store.ReadRegion(0, first[0], last[0] + 1, first[1], last[1] + 1, first[2], last[2] + 1, plane.data());
    if (!r) {
        Ui::message(r.message);
        return -1;
    }
    // Row = sweep node, column = line node, as the slice's images are laid out.
    const long long cols = count[line], rows = count[sweep];
    long long at[3] = {0, 0, 0};
    for (long long k = 0; k < rows; ++k)
        for (long long i = 0; i < cols; ++i) {
            at[line] = i, at[sweep] = k;
            image[std::size_t(k * cols + i)] = plane[std::size_t(at[0] + count[0] * (at[1] + count[1] * at[2]))];
        }
    slice.fineImage = std::move(image);
    slice.fineCols = int(cols);
    slice.fineRows = int(rows);
    return 1;
}

} // namespace vox
