// process and cut: the "数据处理" steps and the cutting box, without the window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <utility>

#include "cli/commands.h"
#include "core/service/open.h"
#include "core/service/shownsteps.h"
#include "cli/json.h"
#include "core/base/blank.h"
#include "core/base/ui.h"
#include "core/formats/gridfile.h"
#include "core/formats/registry.h"
#include "core/store/streamprocess.h"
#include "core/store/zarrstore.h"
#include "core/store/zarrvolumestore.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/volume/classify.h"
#include "core/volume/cutting.h"
#include "core/volume/processing.h"

namespace vox::cli {

namespace {

// The step on a store, streamed: straight into a grid file or a store, and
// for any other format through a scratch store beside OUT that is then
// written out slab by slab (and removed).
Result ProcessStoreToFile(const std::string& in, const std::string& out, VolumeStep step, const ProcessingParams& params,
                          StreamStepFigures& figures)
{
    // The streaming step can write a store or a .grd directly. Other formats need the finished
    // result to read from, hence the scratch store further down.
    const std::string ext = ExtensionOf(out);
    if (ext == "zarr" || ext == "grd")
        return ProcessStoreStreaming(in, out, step, params, MemoryBudget(), figures, &Ui::progress());
    // A short name in OUT's folder: any name OUT may have leaves room for it.
    const std::filesystem::path folder = std::filesystem::path(out).parent_path();
    // The process number keeps two runs in one folder apart: for OUT a/b.vti and process 123 the
    // name is a/.~vox123-step.zarr. When OUT has no folder part, the scratch lies in the current
    // directory.
    const std::string scratch = (folder / (".~vox" + std::to_string(::getpid()) + "-step.zarr")).string();
    // Removes the scratch folder on whichever return is taken, including a step that failed
    // halfway. It refers to the string scratch, which is declared earlier and so outlives it.
    struct Remove {
        const std::string& path;
        ~Remove()
        {
            // The error code form is used so that a failed removal does not throw from the
            // destructor, which would end the program. The code itself is ignored, as the step's
            // result is already settled.
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } remove{scratch};
    if (Result r = ProcessStoreStreaming(in, scratch, step, params, MemoryBudget(), figures, &Ui::progress()); !r)
        return r;
    // Declared after the guard, so it is destroyed first: the store is gone before its folder is
    // removed.
    ZarrStore result;
    // The store being read back gets a quarter of the memory budget and leaves the rest for the
    // writing.
    if (Result r = result.Open(scratch, MemoryBudget() / 4); !r)
        return r;
    // The returned Result is complete before the locals are destroyed, so the scratch folder is
    // still there during the whole write.
    return WriteVolumeFile(out, ZarrVolumeStore(result, 0), &Ui::progress());
}

} // namespace

// Turns the one chosen option into a step and its parameters, then runs it either on a store in
// slabs or on a document in memory. Both ways write OUT themselves and fill the same figures, so
// the JSON at the end does not depend on the way taken.
int CmdProcess(const std::vector<std::string>& argv)
{
    const char* usage = "process GRID --out OUT (--edge | --filter TYPE,WINDOW | --coherence ALG,SHAPE,WIDTH) [--threads N] [--array NAME]";
    Args a = ParseArgs(argv, {"out", "filter", "coherence", "array"}, {"edge"});
    if (auto stop = CheckArgs(a, usage,
                              "Runs one whole-volume step of \"数据处理\" on GRID as the menu runs it and writes\n"
                              "the new values with the same header to OUT, in the volume format OUT's extension\n"
                              "names (.grd, .vti, .sgy, .nc, .vo, or a chunked store .zarr). Nodes that cannot be\n"
                              "computed hold 1e10; the computed ones are mapped onto the file's value range.\n"
                              "  --edge                     edge detection (3D Sobel)\n"
                              "  --filter TYPE,WINDOW       TYPE 1 high-pass, 2 band-pass, 3 low-pass; WINDOW 7, 19 or 27\n"
                              "  --coherence ALG,SHAPE,WIDTH ALG 0 cross-correlation, 1 similarity, 2 eigenstructure;\n"
                              "                             SHAPE 0..4; WIDTH w >= 1 (a window of 2w + 1 samples)\n"
                              "  --threads N                threads to use (the result does not depend on it)\n"
                              "Prints JSON: computed (nodes with a value), resultMin, resultMax (the range of\n"
                              "the computed results before mapping). A store (GRID.zarr), or a grid file larger\n"
                              "than --memory-budget, is processed in z-slabs with the planes each step reads\n"
                              "around them, within the budget.\n",
                              1, "expected one grid file"))
        return *stop;
    std::string out;
    if (auto stop = RequireOption(a, "out", usage, out))
        return *stop;
    // Each option given adds 1. Both 0 and 2 or more are refused, so the branches below can test
    // them one after another without losing one.
    const int chosen = int(a.has("edge")) + int(a.has("filter")) + int(a.has("coherence"));
    if (chosen != 1)
        return UsageError(usage, "give exactly one of --edge, --filter and --coherence");

    ProcessingParams params;
    // This start value is the --edge case: with exactly one option given, neither branch below
    // changes it when --edge was the one.
    VolumeStep step = VolumeStep::EdgeDetection;
    std::vector<int> n;
    if (auto f = a.get("filter")) {
        // The numbers are tested only after exactly two were parsed. The window must be one of the
        // three listed sizes; there is no rounding to the nearest.
        if (!ParseIntList(*f, 2, n) || n[0] < 1 || n[0] > 3 || (n[1] != 7 && n[1] != 19 && n[1] != 27))
            return UsageError(usage, "--filter is TYPE,WINDOW with TYPE 1..3 and WINDOW 7, 19 or 27");
        step = VolumeStep::Filter;
        params.volumeFilterType = n[0];
        params.volumeFilterWindow = n[1];
    } else if (auto c = a.get("coherence")) {
        // ParseIntList gives three numbers in the order ALG, SHAPE, WIDTH. SHAPE is limited here
        // because it serves as an index below.
        if (!ParseIntList(*c, 3, n) || n[0] < 0 || n[0] > 2 || n[1] < 0 || n[1] > 4)
            return UsageError(usage, "--coherence is ALG,SHAPE,WIDTH with ALG 0..2, SHAPE 0..4 and a whole WIDTH");
        if (n[2] < 1)
            return UsageError(usage, "--coherence needs a WIDTH of at least 1 (a window of 2w + 1 samples)");
        step = VolumeStep::Coherence;
        params.coherenceAlgorithm = n[0];
        params.windowShape = n[1];
        // Widths are kept per shape, and just the chosen shape's entry is set. For 1,2,3 the
        // algorithm is 1, the shape 2 and windowWidth[2] becomes 3, a window of 2 * 3 + 1 = 7
        // samples.
        params.windowWidth[std::size_t(n[1])] = n[2];
    }

    // OUT is written in the format its extension names, by that format's writer.
    if (!FormatForWriting(out, Holds::Volume)) {
        // An extension no volume writer takes ends the command here, before a long computation
        // whose result could not be saved.
        Ui::message("不支持的文件类型！");
        return kExitFailed;
    }

    StreamStepFigures f;
    // The same test decides in CmdCut and in the isosurface figures whether an input is read in
    // slabs or loaded whole.
    if (StreamsInput(a.positional[0])) {
        // A store (or a grid file larger than the budget) is processed slab by slab within the memory budget.
        const Result r = ProcessStoreToFile(a.positional[0], out, step, params, f);
        if (!r) {
            Ui::message(r.message);
            return kExitFailed;
        }
    } else {
        CVoxDoc doc;
        if (!LoadVolume(doc, a))
            return kExitFailed;
        // The step reads its parameters from the document, so they must be in place before it
        // runs. The step then replaces the grid's values with the result.
        doc.processing = params;
        if (RunVolumeStepShown(doc, step) < 0)
            return kExitFailed;
        // Wraps the document's values for the writer, which works on volume stores. It is given a
        // pointer to them, so doc must stay alive and unchanged until the write is done.
        // std::as_const selects the read-only access.
        const MemoryStore result(doc.grid.Header(), std::as_const(doc.grid.values).data());
        if (const Result r = WriteVolumeFile(out, result, &Ui::progress()); !r) {
            // A cancelled write shows no message, since the user knows of it, but it still ends
            // with the failure code.
            if (!r.cancelled())
                Ui::message(r.message);
            return kExitFailed;
        }
        // Nodes that could not be computed hold 1e10, so a value below kNoValue counts as
        // computed; the comparison adds 0 or 1. The constant is cast to float to be compared at
        // the precision the values are stored in.
        for (float v : doc.grid.values)
            f.computed += v < float(kNoValue);
        // The range before mapping can't be found from the grid any more, as its values are
        // already mapped, so it comes from the undo record.
        f.resultMin = doc.undo.resultMin;
        f.resultMax = doc.undo.resultMax;
    }
    Json j;
    j.beginObject();
    j.key("computed").value(f.computed);
    j.key("resultMin").value(f.resultMin);
    j.key("resultMax").value(f.resultMax);
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

// Loads and classifies the grid, puts the box into the view and runs the window's cutting command
// on both. The removed nodes are then counted from their class, so the figures show what the
// command did rather than what was asked for. A streamed input is left to StoreCut, which gives
// its exit code.
int CmdCut(const std::vector<std::string>& argv)
{
    const char* usage = "cut GRID --box X1,X2,Y1,Y2,Z1,Z2 [--threads N] [--array NAME]";
    Args a = ParseArgs(argv, {"box", "array"});
    if (auto stop = CheckArgs(a, usage,
                              "Loads GRID as `classes` does and applies the cutting box as \"切割\" does: the\n"
                              "bounds (world units) are clamped to the grid and every node inside the box is\n"
                              "removed (class -100). All six 0 remove nothing; a lower bound above its upper\n"
                              "one is refused (exit 1). Prints JSON: removed (nodes in the box), box (the\n"
                              "bounds after clamping) and histogram (class -> node count, \"-100\" for the\n"
                              "removed nodes, \"-1\" for nodes that are not drawn).\n",
                              1, "expected one grid file"))
        return *stop;
    std::vector<double> box;
    const auto boxText = a.get("box");
    // All six numbers are needed; the pointer is followed only when the option was given.
    if (!boxText || !ParseNumberList(*boxText, 6, box))
        return UsageError(usage, "--box needs six numbers X1,X2,Y1,Y2,Z1,Z2");

    if (StreamsInput(a.positional[0]))
        return StoreCut(a.positional[0], box);
    CVoxDoc doc;
    if (!LoadVolume(doc, a))
        return kExitFailed;
    // Classes must exist before the cut, because a removed node is marked by a class of its own,
    // and the histogram counts these classes.
    if (ClassifyShown(doc) != 0)
        return kExitFailed;
    doc.display.displayMode = 1; // groups only: the figures do not need surfaces
    ViewState view;
    view.shown = Shown::Grid;
    // The six numbers are pairs of low and high per axis, so box[2] and box[3] are the y bounds.
    // For 0,10,5,8,1,2 the cut spans x 0..10, y 5..8 and z 1..2.
    view.cutX1 = box[0], view.cutX2 = box[1], view.cutY1 = box[2];
    view.cutY2 = box[3], view.cutZ1 = box[4], view.cutZ2 = box[5];
    const int result = CutCommandShown(doc, view);
    // -2 and -1 end the command without JSON. Other results go on to the figures, so a cut that
    // removes nothing can still be reported.
    if (result == -2 || result == -1)
        return kExitFailed;

    // Counted after the command has run; before it, the box has removed no nodes.
    const long long removed = (long long)doc.classes.classOfNode.Count(kRemovedClass);
    Json j;
    j.beginObject();
    j.key("removed").value(removed);
    j.key("box").beginArray();
    // The bounds are read back from the view, where the command leaves them clamped to the grid.
    // The vector box still holds the numbers as typed.
    for (double b : {view.cutX1, view.cutX2, view.cutY1, view.cutY2, view.cutZ1, view.cutZ2})
        j.value(b);
    j.endArray();
    WriteClassHistogram(j, doc);
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

} // namespace vox::cli
