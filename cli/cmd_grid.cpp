// demo, info and classes: the grid file and its colour classes.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/service/shown.h"
#include "core/service/shownsteps.h"
#include "core/formats/colorfile.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "core/base/blank.h"
#include "core/base/ui.h"
#include "core/formats/registry.h"
#include "core/formats/segyfile.h"
#include "core/formats/volumedata.h"
#include "core/formats/volumefit.h"
#include "core/model/toolbox.h"
#include "core/volume/classify.h"
#include "core/model/voxdoc.h"
#include "core/demo/demodata.h"
#include "core/demo/demofield.h"
#include "core/store/zarrstore.h"

namespace vox::cli {

// Carries out three commands: writing demo data, describing a volume file, and counting nodes by
// colour class. Each command parses its arguments, lets the argument check end it early with an
// exit code, and validates option values before doing the work. Describing and classifying first
// hand stores and streamed inputs to separate store routines; other inputs are loaded whole, and
// their results go to standard output as JSON. The histogram and scale writers add fields to a
// JSON object that the caller has opened and must close.
int CmdDemo(const std::vector<std::string>& argv)
{
    const char* usage = "demo DIR [--size N [--step S] [--store]]";
    Args a = ParseArgs(argv, {"size", "step"}, {"store"});
    if (auto stop = CheckArgs(a, usage, "Writes the demo data set into DIR: demo.grd (a layered volume with an\n"
                    "ore body and a fault), points.dat (scattered samples of it), terrain.grd\n"
                    "(a surface grid), well.dat (a well log) and post.dat (point labels), and the\n"
                    "field's formats: horizon.tif (a GeoTIFF horizon across the volume), well.las\n"
                    "(a LAS 2.0 log), fault.ts (a GOCAD TSurf fault) and wellpath.dev (a deviation survey).\n"
                    "--size N: demo.grd is a smooth volume of N x N x N nodes instead (2 .. 4096),\n"
                    "written plane by plane, for trials with large volumes; above 1290 (2^31 nodes)\n"
                    "only convert reads it, into a store.\n"
                    "--step S: its values rounded to whole multiples of S (a power of two such as\n"
                    "0.0009765625 leaves the low bits zero, so that a store of it compresses).\n"
                    "--store: the smooth volume goes straight into a chunked store, demo.zarr\n"
                    "(its colour range the bounds of the field), instead of demo.grd.\n",
                    1, "expected one directory"))
        return *stop;
    // Zero stands for no --size; the checks of --step and --store below rely on that.
    int size = 0;
    if (const auto s = a.get("size")) {
        char* end = nullptr;
        const long v = std::strtol(s->c_str(), &end, 10);
        // The empty text needs its own test, since strtol then stops at the terminator as it does
        // after a good number. "64x" stops at the x and is refused, and a number too big for long
        // comes back as the largest long, which the upper limit refuses.
        if (s->empty() || *end != '\0' || v < 2 || v > kMaxSmoothDemoSize)
            return UsageError(usage, "--size is a whole number from 2 to 4096");
        size = int(v);
    }
    double step = 0;
    if (const auto s = a.get("step")) {
        std::vector<double> v;
        // The list is parsed before v[0] is read. Writing the test as not greater than zero also
        // refuses NaN, and the finite test refuses infinity.
        if (!size || !ParseNumberList(*s, 1, v) || !(v[0] > 0) || !std::isfinite(v[0]))
            return UsageError(usage, "--step is a positive number, with --size");
        step = v[0];
    }
    if (a.has("store") && !size)
        return UsageError(usage, "--store needs --size");
    // A failure here ends the command before the files of the other formats are written.
    if (WriteDemoData(a.positional[0], size, step, a.has("store")) != 0)
        return kExitFailed;
    // The files of the field's formats: a GeoTIFF horizon, a LAS log, a TSurf fault, a well path.
    return WriteFieldDemoData(a.positional[0]) == 0 ? kExitOk : kExitFailed;
}

void PrintInfoJson(const GridHeader& header, long long blank, double lo, double hi)
{
    Json j;
    j.beginObject();
    HeaderFields(j, header);
    j.key("blank").value(blank);
    // A range with lo above hi means that no node held a value. It is written as null, since JSON
    // has no way to write infinity.
    if (lo <= hi) {
        j.key("min").value(lo);
        j.key("max").value(hi);
    } else {
        j.key("min").null();
        j.key("max").null();
    }
    j.endObject();
    std::printf("%s\n", j.text().c_str());
}

namespace {

void PrintInfo(const GridHeader& header, const std::vector<float>& values)
{
    long long blank = 0;
    // Starting from an inverted infinite range lets the first value set both ends. Values 2,
    // blank, -1 give blank 1, min -1 and max 2; with blanks alone the range stays inverted and is
    // printed as null.
    double lo = INFINITY, hi = -INFINITY;
    for (float v : values) {
        if (IsBlank(v)) {
            ++blank;
            continue;
        }
        lo = std::min(lo, double(v));
        hi = std::max(hi, double(v));
    }
    PrintInfoJson(header, blank, lo, hi);
}

} // namespace

int CmdInfo(const std::vector<std::string>& argv)
{
    const char* usage = "info FILE [--text-header] [--array NAME] [--var NAME] [--iline-byte N] [--xline-byte N] [--coordinates lines|world]";
    Args a = ParseArgs(argv, OpenOptionNames(), {"text-header"});
    if (auto stop = CheckArgs(a, usage, "Reads a volume file (a 3D grid file, or any other volume format the program\n"
                    "opens: .vti, SEG-Y, NetCDF, GOCAD Voxet, a Zarr store) and prints its header and\n"
                    "figures as JSON: nx ny nz xMin xMax yMin yMax zMin zMax valueMin valueMax as in\n"
                    "the file, blank (nodes holding no value after reading) and min/max over the others.\n"
                    "--text-header: prints what the file says about itself instead (a SEG-Y file's\n"
                    "textual header, decoded; a NetCDF variable's attributes).\n"
                    "--array, --var, --iline-byte, --xline-byte, --coordinates: as for import.\n", 1, "expected one file"))
        return *stop;
    OpenOptions options;
    if (auto stop = ParseOpenOptions(a, usage, options))
        return *stop;
    const std::string& path = a.positional[0];
    // A store takes this way even with --text-header, whereas a streamed grid file takes it only
    // without that option.
    if (IsZarrStore(path) || (!a.has("text-header") && StreamsGridFile(path)))
        return StoreInfo(path);

    // Byte positions 189 and 193 count as no choice, even when typed out. Other positions, or
    // world coordinates, need the reader that takes the whole option set, because the ordinary
    // load at the end receives only the variable name.
    const bool chosen = options.ilineByte != 189 || options.xlineByte != 193 || options.worldCoordinates;
    if (a.has("text-header") && !CheckWholeVolumeFile(path)) {
        // Too large to be read whole: a SEG-Y file's textual header is read alone.
        const FormatEntry* format = IdentifyFile(path);
        std::string text;
        // The format can be null when the file is not recognised. A file that is not SEG-Y falls
        // through to the general reader below.
        if (format && std::string(format->id) == "segy") {
            if (const Result r = ReadSegyTextHeader(path, text); !r) {
                Ui::message(r.message);
                return kExitFailed;
            }
            std::fputs(text.c_str(), stdout);
            return kExitOk;
        }
    }
    if (a.has("text-header") || chosen) {
        VolumeData volume;
        if (!OpenVolumeData(path, options, volume))
            return kExitFailed;
        // The notice goes to standard error so that standard output holds nothing but the JSON or
        // the text.
        if (!volume.notice.empty())
            std::fprintf(stderr, "voxmira-cli: %s\n", volume.notice.c_str());
        // Reached without --text-header only when a byte position or the coordinates were chosen,
        // so the figures are wanted here, not the description.
        if (!a.has("text-header")) {
            PrintInfo(volume.header, volume.values);
            return kExitOk;
        }
        // A file without a description ends in failure, so a script can tell it from one whose
        // text was printed.
        if (volume.description.empty()) {
            Ui::message("文件中没有文字头。");
            return kExitFailed;
        }
        std::fputs(volume.description.c_str(), stdout);
        return kExitOk;
    }
    CVoxDoc doc;
    if (!LoadVolume(doc, path, options.var))
        return kExitFailed;
    PrintInfo(doc.grid.Header(), doc.grid.values);
    return kExitOk;
}

namespace {

void WriteHistogramObject(Json& j, const std::map<int, long long>& histogram)
{
    j.key("histogram").beginObject();
    // The map is ordered by class number, so the keys come out ascending, with -1 ahead of 0.
    for (const auto& [c, n] : histogram)
        j.key(std::to_string(c)).value(n);
    j.endObject();
}

} // namespace

// Adds up several count tables entry by entry before writing them. Each inner table must have
// 65536 entries, one for every 16-bit pattern, because the index is not checked.
void WriteHistogram(Json& j, const std::vector<std::vector<long long>>& perClass)
{
    std::map<int, long long> histogram;
    for (std::size_t b = 0; b < 65536; ++b) {
        long long n = 0;
        for (const auto& t : perClass)
            n += t[b];
        // Classes without nodes are left out. The count is assigned, not added, which relies on
        // each pattern giving a class number of its own.
        if (n > 0)
            histogram[int(ClassIndex(std::uint16_t(b)))] = n;
    }
    WriteHistogramObject(j, histogram);
}

void WriteClassHistogram(Json& j, const CVoxDoc& doc) { WriteHistogramObject(j, ClassHistogram(doc)); }

// Without the option the scale stays as it is and the result is true. A file that yields no
// entries counts as a failure, so the caller stops before classifying.
bool ReadColorsOption(const std::optional<std::string>& colors, CVoxDoc& doc)
{
    if (colors && ReadColorFile(*colors, doc.colorScale) <= 0) {
        std::fprintf(stderr, "voxmira-cli: no colour entries read from %s\n", colors->c_str());
        return false;
    }
    return true;
}

void WriteScaleFields(Json& j, const CVoxDoc& doc)
{
    j.key("count").value(doc.colorScale.count);
    j.key("values").beginArray();
    // The length of the array follows UsedCount(), not the count field written just before it.
    for (int e = 0; e < doc.colorScale.UsedCount(); ++e)
        j.value(double(doc.colorScale.values[e]));
    j.endArray();
}

int CmdClasses(const std::vector<std::string>& argv)
{
    const char* usage = "classes GRID [--colors FILE] [--array NAME]";
    Args a = ParseArgs(argv, {"colors", "array"});
    if (auto stop = CheckArgs(a, usage, "Loads a grid as the window does, spreads the colour scale over its value\n"
                    "range (then reads the .clr or .lvl FILE into it, if given), classifies every\n"
                    "node and prints JSON: count, values (the scale's values) and histogram\n"
                    "(class -> node count, \"-1\" for nodes that are not drawn).\n", 1, "expected one grid file"))
        return *stop;

    // Streamed inputs never reach the document below, so the colour file's name is passed along
    // for the store routine to apply.
    if (StreamsInput(a.positional[0]))
        return StoreClasses(a.positional[0], a.get("colors"));
    CVoxDoc doc;
    if (!LoadVolume(doc, a))
        return kExitFailed;
    // The order matters: loading spreads the scale over the value range, the colour file then
    // replaces entries in it, and classification must see the final scale.
    if (!ReadColorsOption(a.get("colors"), doc))
        return kExitFailed;
    if (ClassifyShown(doc) != 0)
        return kExitFailed;

    Json j;
    j.beginObject();
    WriteScaleFields(j, doc);
    WriteClassHistogram(j, doc);
    j.endObject();
    std::printf("%s\n", j.text().c_str());
    return kExitOk;
}

} // namespace vox::cli
