// export and import: a volume from any registered volume format into any
// other (the grid file, VTK image data, SEG-Y, NetCDF, GOCAD Voxet).
#include <cstdio>

#include "cli/commands.h"
#include "cli/json.h"
#include "core/base/blank.h"
#include "core/base/ui.h"
#include "core/formats/registry.h"
#include "core/formats/volumedata.h"

namespace vox::cli {

// Names of the options that pick what is read from a volume file. Convert hands them to ParseArgs
// as options that take a value, so a name read in ParseOpenOptions has to be listed here too. The
// list is static, which keeps the returned reference valid.
const std::vector<std::string>& OpenOptionNames()
{
    static const std::vector<std::string> names = {"var", "array", "iline-byte", "xline-byte", "coordinates"};
    return names;
}

// Fills o from the parsed arguments. A field whose option is absent keeps the value the caller
// gave it. Returns nothing to go on, or the usage exit code at the first bad value, when options
// handled earlier are already stored in o.
std::optional<int> ParseOpenOptions(const Args& a, const char* usage, OpenOptions& o)
{
    if (const auto v = a.get("array")) // a VTK image's point array: the same choice
        o.var = *v;
    // Read after --array, so --var wins when both are given.
    if (const auto v = a.get("var"))
        o.var = *v;
    for (const char* name : {"iline-byte", "xline-byte"}) {
        const auto v = a.get(name);
        if (!v)
            continue;
        std::vector<int> b;
        // The count of 1 makes "189,193" bad usage, and b[0] is looked at only once the parse has
        // succeeded. 1 and 240 are accepted, 0 and 241 are not.
        if (!ParseIntList(*v, 1, b) || b[0] < 1 || b[0] > 240)
            return UsageError(usage, std::string("--") + name + " is a trace header byte position from 1 to 240");
        (name[0] == 'i' ? o.ilineByte : o.xlineByte) = b[0];
    }
    if (const auto c = a.get("coordinates")) {
        if (*c != "lines" && *c != "world")
            return UsageError(usage, "--coordinates is lines or world");
        // Only the two accepted words get this far, so false here means lines.
        o.worldCoordinates = *c == "world";
    }
    return std::nullopt;
}

// Counts the blanks in one pass over the values and prints one JSON object on stdout, with blank
// following the header fields.
void PrintVolumeSummary(const GridHeader& h, const std::vector<float>& values)
{
    long long blank = 0;
    for (float v : values)
        blank += IsBlank(v) ? 1 : 0;
    Json j;
    j.beginObject();
    HeaderFields(j, h);
    j.key("blank").value(blank);
    j.endObject();
    std::printf("%s\n", j.text().c_str());
}

// Reports a failed open itself, except a cancelled one, which stays silent. Callers should only
// turn the result into an exit code, or the message would appear twice.
Result OpenVolumeData(const std::string& path, const OpenOptions& options, VolumeData& out)
{
    const Result r = OpenVolumeFile(path, options, out);
    if (!r && !r.cancelled())
        Ui::message(r.message);
    return r;
}

namespace {

// Shared tail of both commands' help. The defaults named here are only text: without the option,
// ParseOpenOptions leaves the field as OpenOptions initialised it, so the two must be kept in
// step.
const char* kOpenHelp =
    "IN is any volume file the program opens, told by its content: the grid file\n"
    "(.grd), VTK image data (.vti), SEG-Y (.sgy, .segy), NetCDF (.nc) or a GOCAD\n"
    "Voxet (.vo).\n"
    "  --var NAME            NetCDF: the 3D variable (default: the only one);\n"
    "                        Voxet: the property (default: the first one)\n"
    "  --array NAME          VTK image data: the point array (default: the active one)\n"
    "  --iline-byte N        SEG-Y: trace header byte of the inline number (189)\n"
    "  --xline-byte N        SEG-Y: trace header byte of the crossline number (193)\n"
    "  --coordinates lines|world\n"
    "                        SEG-Y: X and Z extents as line numbers (default) or as\n"
    "                        the CDP X/Y where the survey grid is regular and aligned\n"
    "                        with the axes (otherwise line numbers, and a note why)\n"
    "SEG-Y maps X = inline, Z = crossline, Y = -(sample position); NetCDF maps the\n"
    "CF axes X, Y, Z to volume X, Z, Y (Y negated for positive = \"down\").\n";

// Body of both import and export, which differ only in their usage and help texts. Every argument
// is checked before the input is opened, so bad usage ends before a long read.
int Convert(const std::vector<std::string>& argv, const char* usage, const char* help)
{
    // A copy, because the shared list must not gain "out".
    std::vector<std::string> valued = OpenOptionNames();
    valued.push_back("out");
    Args a = ParseArgs(argv, valued);
    // Also guarantees the single positional argument that is indexed below.
    if (auto stop = CheckArgs(a, usage, help, 1, "expected one input file"))
        return *stop;
    std::string out;
    if (auto stop = RequireOption(a, "out", usage, out))
        return *stop;
    if (!FormatForWriting(out, Holds::Volume))
        return UsageError(usage, "--out must name a volume file (.grd, .vti, .sgy, .segy, .nc, .vo)");
    OpenOptions options;
    if (auto stop = ParseOpenOptions(a, usage, options))
        return *stop;
    // With a 4 GiB budget, a grid file holding 5 GiB of values is streamed, while one holding
    // exactly 4 GiB is read whole.
    if (StreamsInput(a.positional[0]))
        return StoreExport(a.positional[0], out); // a store or a large grid file: streamed, never held whole

    VolumeData volume;
    if (Result r = OpenVolumeData(a.positional[0], options, volume); !r)
        return kExitFailed;
    // Goes to stderr so that stdout carries nothing but the JSON.
    if (!volume.notice.empty())
        std::fprintf(stderr, "voxmira-cli: %s\n", volume.notice.c_str());
    // Unlike the open above, the write's message has to be shown here.
    if (Result r = WriteVolumeFile(out, volume.header, volume.values.data()); !r) {
        Ui::message(r.message);
        return kExitFailed;
    }
    // Describes the volume held in memory and is reached only after a successful write.
    PrintVolumeSummary(volume.header, volume.values);
    return kExitOk;
}

} // namespace

int CmdImport(const std::vector<std::string>& argv)
{
    // Built once and kept, so the pointer passed to Convert stays valid.
    static const std::string help = std::string(
        "Reads a volume file and writes it as a 3D grid file (or, by OUT's extension,\n"
        "any other volume format written by export). Prints JSON: the header fields\n"
        "and blank (nodes without a value).\n") + kOpenHelp;
    return Convert(argv,
                   "import IN --out OUT.grd [--var NAME] [--iline-byte N] [--xline-byte N] [--coordinates lines|world]",
                   help.c_str());
}

int CmdExport(const std::vector<std::string>& argv)
{
    static const std::string help = std::string(
        "Reads a volume file and writes it in the format of OUT's extension:\n"
        "  .grd   the program's 3D grid file\n"
        "  .vti   VTK XML image data (NaN for blanks; ParaView and VTK-based tools)\n"
        "  .sgy   SEG-Y revision 1, IEEE float, big-endian, inline-sorted; inline and\n"
        "         crossline numbers from the X and Z extents when they are whole numbers\n"
        "         at a whole step (1..n otherwise), CDP X/Y the node coordinates in\n"
        "         hundredths; sample interval (whole microseconds) and delay (whole\n"
        "         milliseconds) from the Y extents; blanks as -1e10\n"
        "  .nc    netCDF-4 with CF coordinate variables x, y, z (axis, units, positive),\n"
        "         the variable \"value\"(z, y, x), blanks as its _FillValue\n"
        "  .vo    GOCAD Voxet: the header and OUT_value@@ beside it (big-endian float)\n"
        "  .zarr  a chunked multiscale store, as convert writes it\n"
        "A store (IN.zarr) or a grid file larger than --memory-budget is written out slab\n"
        "by slab within the budget; any other IN is read whole (refused when it does not\n"
        "fit the budget).\n"
        "Prints JSON: the header fields and blank (nodes without a value).\n") + kOpenHelp;
    return Convert(argv, "export IN --out OUT.sgy|.nc|.vo|.vti|.grd [--var NAME] [--iline-byte N] [--xline-byte N] [--coordinates lines|world]",
                   help.c_str());
}

} // namespace vox::cli
