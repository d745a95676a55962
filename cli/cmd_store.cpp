// convert, and the streaming forms of info, classes and cut for chunked stores
// and grid files larger than the memory budget.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <mutex>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/json.h"
#include "core/base/blank.h"
#include "core/base/parallel.h"
#include "core/base/ui.h"
#include "core/formats/pointtable.h"
#include "core/formats/registry.h"
#include "core/model/toolbox.h"
#include "core/model/voxdoc.h"
#include "core/volume/classify.h"
#include "core/volume/cutting.h"
#include "core/store/budget.h"
#include "core/store/gridfilestore.h"
#include "core/store/zarrstore.h"
#include "core/store/zarrvolumestore.h"

namespace vox::cli {

namespace {

// Progress of a long pass on stderr: the caption and every tenth of the way.
class StderrProgress : public ProgressReporter {
public:
    void Begin(const std::string& caption, int low, int high, int step) override
    {
        caption_ = caption;
        low_ = pos_ = low;
        high_ = high;
        step_ = step;
        shown_ = -1;
        active_ = true;
        Show();
    }
    int Step() override
    {
        if (active_) {
            pos_ += step_;
            Show();
        }
        return pos_;
    }
    void End() override
    {
        if (active_ && shown_ < 100) {
            pos_ = high_;
            Show();
        }
        active_ = false;
    }

private:
    void Show()
    {
        const int pct = high_ > low_ ? int(100LL * (pos_ - low_) / (high_ - low_)) : 100;
        if (pct / 10 * 10 > shown_) {
            shown_ = pct / 10 * 10;
            std::fprintf(stderr, "%s %d%%\n", caption_.c_str(), shown_);
        }
    }
    std::string caption_;
    int low_ = 0, high_ = 0, pos_ = 0, step_ = 1, shown_ = -1;
    bool active_ = false;
};

bool SamePath(const std::string& a, const std::string& b)
{
    char ra[PATH_MAX], rb[PATH_MAX];
    if (!::realpath(a.c_str(), ra) || !::realpath(b.c_str(), rb))
        return false;
    return std::string(ra) == rb;
}

// A store opened for a streaming pass, its value range settled (as a whole
// read settles it). Slabs of whole brick layers read each brick once: a
// brick cache (a quarter of the budget) only where a brick layer does not fit
// the slabs' half of the budget.
Result OpenStreamed(ZarrStore& store, const std::string& path)
{
    Result r = store.Open(path, 0);
    if (r) {
        const ZarrLevel& l = store.Level(0);
        const double brickLayer = double(l.nx()) * double(l.ny()) * double(l.chunks[0]) * sizeof(float);
        if (brickLayer > double(MemoryBudget()) / 2)
            r = store.Open(path, MemoryBudget() / 4);
    }
    if (r)
        r = store.SettleValueRange();
    return r;
}

int Failed(const Result& r)
{
    if (!r.message.empty())
        Ui::message(r.message);
    return kExitFailed;
}

// Calls visit(i, j, k, value, worker) for every node of level 0, brick by
// brick on every core (worker < tallies, the tables a caller keeps per
// worker). Returns the first failure.
template <class Visit>
Result ForEachNode(const ZarrStore& store, Visit&& visit)
{
    const ZarrLevel& l = store.Level(0);
    return store.ForEachBrick(0, [&](std::int64_t cz, std::int64_t cy, std::int64_t cx, const std::vector<float>& chunk,
                                     std::size_t worker) {
        const std::int64_t C0 = l.chunks[0], C1 = l.chunks[1], C2 = l.chunks[2];
        const std::int64_t zb = std::min<std::int64_t>(C0, l.nz() - cz * C0);
        const std::int64_t yb = std::min<std::int64_t>(C1, l.ny() - cy * C1);
        const std::int64_t xb = std::min<std::int64_t>(C2, l.nx() - cx * C2);
        for (std::int64_t z = 0; z < zb; ++z)
            for (std::int64_t y = 0; y < yb; ++y) {
                const float* row = chunk.data() + (z * C1 + y) * C2;
                const std::int64_t k = cz * C0 + z, j = cy * C1 + y, i0 = cx * C2;
                for (std::int64_t x = 0; x < xb; ++x)
                    visit(i0 + x, j, k, row[x], worker);
            }
    });
}

// The document as `classes` leaves it before classifying: the store's header
// and the colour scale spread over its value range (or read from `colors`).
bool ScaleForStore(const GridHeader& header, const std::optional<std::string>& colors, CVoxDoc& doc)
{
    doc.grid.SetHeader(header);
    doc.SpreadColorScale();
    return ReadColorsOption(colors, doc);
}

// The same over any volume store, slab by slab (as many layers as a quarter
// of the budget holds), the rows of a slab on every core.
template <class Visit>
Result ForEachNode(const VolumeStore& store, std::size_t& workers, Visit&& visit)
{
    const GridHeader& h = store.header();
    const std::uint64_t layer = std::uint64_t(h.nx) * std::uint64_t(h.ny) * sizeof(float);
    const std::int32_t depth = std::int32_t(std::clamp<std::uint64_t>(MemoryBudget() / 4 / layer, 1, std::uint64_t(h.nz)));
    workers = ParallelWorkers(std::size_t(-1) / 2);
    return ForEachSlab(store, depth, 0, [&](const ZSlab& slab) {
        const std::size_t rows = std::size_t(slab.zEnd - slab.zBegin) * std::size_t(h.ny);
        ParallelFor(rows, [&](std::size_t item, std::size_t worker) {
            const std::int64_t j = std::int64_t(item % std::size_t(h.ny)), k = slab.zBegin + std::int64_t(item / std::size_t(h.ny));
            const float* row = slab.data + item * std::size_t(h.nx);
            for (std::int64_t i = 0; i < h.nx; ++i)
                visit(i, j, k, row[i], worker);
        });
        return Result::Ok();
    });
}

// The input of a streaming command: level 0 of a chunked store read brick
// by brick, or a grid file read in place slab by slab.
class StreamedInput {
public:
    Result Open(const std::string& path)
    {
        grid_ = !IsZarrStore(path);
        return grid_ ? file_.Open(path) : zarr_.Open(path, 0);
    }
    GridHeader Header() const { return grid_ ? file_.header() : zarr_.Header(0); }
    // The value range is the file's own (a store may not say it).
    bool HeaderKnown() const { return grid_ || zarr_.HeaderKnown(); }
    template <class Visit>
    Result Walk(std::size_t& workers, Visit&& visit)
    {
        if (grid_)
            return ForEachNode(static_cast<const VolumeStore&>(file_), workers, visit);
        workers = ParallelWorkers(zarr_.BrickCount(0));
        return ForEachNode(zarr_, visit);
    }

private:
    bool grid_ = false;
    ZarrStore zarr_;
    GridFileStore file_;
};

// The input of a streamed write: level 0 of a chunked store (its value
// range settled as a whole read settles it), or a grid file read in place.
class WriterInput {
public:
    Result Open(const std::string& path)
    {
        grid_ = !IsZarrStore(path);
        if (grid_)
            return file_.Open(path);
        Result r = OpenStreamed(zarr_, path);
        if (r)
            level0_.emplace(zarr_, 0);
        return r;
    }
    const VolumeStore& store() const { return grid_ ? static_cast<const VolumeStore&>(file_) : *level0_; }
    // Nodes without a value: what a store recorded when its writer counted them, else counted here.
    Result BlankCount(long long& blank)
    {
        blank = 0;
        if (!grid_ && zarr_.Stats().known) {
            blank = zarr_.Stats().blank;
            return Result::Ok();
        }
        std::vector<long long> blanks(ParallelWorkers(std::size_t(-1) / 2), 0);
        const auto count = [&](std::int64_t, std::int64_t, std::int64_t, float v, std::size_t w) {
            blanks[w] += IsBlank(v) ? 1 : 0;
        };
        std::size_t workers = 0;
        Result r = grid_ ? ForEachNode(store(), workers, count) : ForEachNode(zarr_, count);
        if (r)
            r = store().Status();
        for (long long b : blanks)
            blank += b;
        return r;
    }

private:
    bool grid_ = false;
    ZarrStore zarr_;
    std::optional<ZarrVolumeStore> level0_;
    GridFileStore file_;
};

} // namespace

void SetWholeVolumeNeedOf(const std::string& command)
{
    // Bytes a node of a volume read whole takes in each command: the values,
    // and the classes (one or two bytes), meshes (about five bytes a node in
    // isosurface mode) or step results and undo copy it makes of them.
    static const std::pair<const char*, double> kNeeds[] = {
        {"info", 4},        {"classes", 6},    {"cut", 6},     {"points", 4}, {"slice", 4},
        {"export", 4},      {"import", 4},     {"convert", 4}, {"process", 14},
        {"isosurface", 10}, {"render", 10},    {"scene", 10},  {"vrml", 10},
    };
    double need = 4;
    for (const auto& [name, bytes] : kNeeds)
        if (command == name)
            need = bytes;
    SetWholeVolumeNeed(need);
}

int CmdConvert(const std::vector<std::string>& argv)
{
    const char* usage = "convert IN --out OUT [--chunks N] [--memory-budget SIZE]";
    Args a = ParseArgs(argv, {"out", "chunks"});
    if (auto stop = CheckArgs(a, usage,
                              "Converts a volume between any two volume formats; a folder ending in .zarr is\n"
                              "a chunked multiscale store (Zarr v2: bricks of N^3 nodes compressed with zstd,\n"
                              "float32, blanks as NaN, a pyramid down to a level of at most 64 nodes per axis).\n"
                              "A grid file is streamed into a store plane band by plane band, and a store into\n"
                              "any format slab by slab, within the memory budget; other formats pass through\n"
                              "memory (refused when the volume does not fit the budget).\n"
                              "Progress goes to stderr. Prints JSON: in, out, nx, ny, nz, levels (each level's\n"
                              "[nz, ny, nx]), chunks, seconds.\n"
                              "  --chunks N            brick edge in nodes (4 .. 512, default 64)\n"
                              "  --memory-budget SIZE  memory the conversion may use (512M, 4G; default half of\n"
                              "                        the available memory)\n",
                              1, "expected one volume"))
        return *stop;
    std::string out;
    if (auto stop = RequireOption(a, "out", usage, out))
        return *stop;
    int chunk = 64;
    if (auto c = a.get("chunks")) {
        std::vector<int> n;
        if (!ParseIntList(*c, 1, n) || n[0] < 4 || n[0] > 512)
            return UsageError(usage, "--chunks is a whole number from 4 to 512");
        chunk = n[0];
    }
    const std::string& in = a.positional[0];
    const bool toStore = ExtensionOf(out) == "zarr";
    if (!toStore && !FormatForWriting(out, Holds::Volume))
        return UsageError(usage, "--out must name a volume format (.zarr, .grd, .vti, ...)");
    if (SamePath(in, out)) {
        std::fprintf(stderr, "voxmira-cli: IN and OUT are the same\n");
        return kExitFailed;
    }

    const auto start = std::chrono::steady_clock::now();
    StderrProgress progress;
    ZarrWriteOptions options;
    options.chunk = chunk;
    options.memoryBudget = MemoryBudget();
    options.progress = &progress;
    const FormatEntry* from = IdentifyFile(in);
    const bool fromStore = from && std::string(from->id) == "zarr";
    const bool fromGrid = from && std::string(from->id) == "grid";
    Result r;
    if (toStore && fromGrid) {
        r = ConvertGridFileToZarr(in, out, options);
    } else if (fromStore || (fromGrid && StreamsGridFile(in))) {
        // Slab by slab through the target format's writer: never held whole.
        WriterInput src;
        r = src.Open(in);
        if (r)
            r = toStore ? WriteZarrStore(out, src.store(), options) : WriteVolumeFile(out, src.store(), &progress);
    } else {
        // Through memory: the reader hands the whole volume over.
        OpenOptions o;
        o.progress = &progress;
        VolumeData v;
        r = OpenVolumeFile(in, o, v);
        if (r)
            r = toStore ? WriteZarrStore(out, v.header, v.values.data(), options)
                        : WriteVolumeFile(out, v.header, v.values.data(), &progress);
    }
    if (!r)
        return Failed(r);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    Json j;
    j.beginObject();
    j.key("in").value(in).key("out").value(out);
    if (toStore) {
        ZarrStore made;
        if (Result m = made.Open(out, 0); !m)
            return Failed(m);
        const ZarrLevel& l0 = made.Level(0);
        j.key("nx").value((long long)l0.nx()).key("ny").value((long long)l0.ny()).key("nz").value((long long)l0.nz());
        j.key("levels").beginArray();
        for (int l = 0; l < made.LevelCount(); ++l) {
            const ZarrLevel& lv = made.Level(l);
            j.beginArray().value((long long)lv.nz()).value((long long)lv.ny()).value((long long)lv.nx()).endArray();
        }
        j.endArray();
        j.key("chunks").value(chunk);
    }
    j.key("seconds").value(seconds);
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

int StoreExport(const std::string& path, const std::string& out)
{
    WriterInput in;
    if (Result r = in.Open(path); !r)
        return Failed(r);
    if (Result r = WriteVolumeFile(out, in.store(), nullptr); !r)
        return Failed(r);
    long long blank = 0;
    if (Result r = in.BlankCount(blank); !r)
        return Failed(r);
    Json j;
    j.beginObject();
    HeaderFields(j, in.store().header());
    j.key("blank").value(blank);
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

int StorePoints(const std::string& path, const std::string& out)
{
    WriterInput in;
    if (Result r = in.Open(path); !r)
        return Failed(r);
    long long written = 0;
    if (!ShowResult(WritePointTableData(out, in.store(), written), kPointTableCaption))
        return kExitFailed;
    Json j;
    j.beginObject().key("nodes").value(written).endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

int StoreInfo(const std::string& path)
{
    StreamedInput store;
    if (Result r = store.Open(path); !r)
        return Failed(r);
    struct Tally {
        long long blank = 0;
        double lo = INFINITY, hi = -INFINITY;
    };
    std::vector<Tally> tally(ParallelWorkers(std::size_t(-1) / 2));
    std::size_t workers = 0;
    const Result r = store.Walk(workers, [&](std::int64_t, std::int64_t, std::int64_t, float v, std::size_t w) {
        Tally& t = tally[w];
        if (IsBlank(v)) {
            ++t.blank;
            return;
        }
        t.lo = std::min(t.lo, double(v));
        t.hi = std::max(t.hi, double(v));
    });
    if (!r)
        return Failed(r);
    long long blank = 0;
    double lo = INFINITY, hi = -INFINITY;
    for (const Tally& t : tally) {
        blank += t.blank;
        lo = std::min(lo, t.lo);
        hi = std::max(hi, t.hi);
    }
    GridHeader h = store.Header();
    if (!store.HeaderKnown() && lo <= hi) {
        h.valueMin = lo;
        h.valueMax = hi;
    }
    PrintInfoJson(h, blank, lo, hi);
    return kExitOk;
}

int StoreClasses(const std::string& path, const std::optional<std::string>& colors)
{
    StreamedInput store;
    if (Result r = store.Open(path); !r)
        return Failed(r);
    CVoxDoc doc;
    if (!ScaleForStore(store.Header(), colors, doc))
        return kExitFailed;
    const ClassMapper classOf(doc.colorScale, doc.grid.valueMin, doc.grid.valueMax);
    std::vector<std::vector<long long>> perClass(ParallelWorkers(std::size_t(-1) / 2), std::vector<long long>(65536, 0));
    std::size_t workers = 0;
    const Result r = store.Walk(workers, [&](std::int64_t, std::int64_t, std::int64_t, float v, std::size_t w) {
        ++perClass[w][std::uint16_t(ClassIndex(classOf(v)))];
    });
    if (!r)
        return Failed(r);
    Json j;
    j.beginObject();
    WriteScaleFields(j, doc);
    WriteHistogram(j, perClass);
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

int StoreCut(const std::string& path, std::vector<double> box)
{
    StreamedInput store;
    if (Result r = store.Open(path); !r)
        return Failed(r);
    CVoxDoc doc;
    ScaleForStore(store.Header(), std::nullopt, doc);
    const GridHeader h = doc.grid.Header();
    // The bounds as "切割" takes them.
    long long first[3], last[3];
    if (ClampCutBox(h, box.data(), first, last) == CutBoxCheck::Reversed) {
        Ui::message("切割体大小设置不正确！");
        return kExitFailed;
    }
    const ClassMapper classOf(doc.colorScale, h.valueMin, h.valueMax);
    std::vector<std::vector<long long>> perClass(ParallelWorkers(std::size_t(-1) / 2), std::vector<long long>(65536, 0));
    std::size_t workers = 0;
    const Result r = store.Walk(workers, [&](std::int64_t i, std::int64_t j, std::int64_t k, float v, std::size_t w) {
        const bool in = first[0] <= i && i <= last[0] && first[1] <= j && j <= last[1] && first[2] <= k && k <= last[2];
        ++perClass[w][std::uint16_t(ClassIndex(in ? kRemovedClass : classOf(v)))];
    });
    if (!r)
        return Failed(r);
    long long removed = 0;
    for (const auto& t : perClass)
        removed += t[std::uint16_t(ClassIndex(kRemovedClass))];
    Json j;
    j.beginObject();
    j.key("removed").value(removed);
    j.key("box").beginArray();
    for (double b : box)
        j.value(b);
    j.endArray();
    WriteHistogram(j, perClass);
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

} // namespace vox::cli
