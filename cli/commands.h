#pragma once
#include <optional>
#include <string>
#include <vector>

namespace vox {
class CVoxDoc;
struct ViewState;
struct OpenOptions;
struct VolumeData;
struct GridHeader;
struct Result;
} // namespace vox

namespace vox::cli {

constexpr int kExitOk = 0, kExitFailed = 1, kExitUsage = 2;

// Parsed arguments: positionals and --name VALUE options; a flag without a
// value (--stats) is stored with an empty value.
struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    bool help = false;
    std::string error;

    std::optional<std::string> get(const std::string& name) const;
    bool has(const std::string& name) const { return get(name).has_value(); }
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> getAll(const std::string& name) const;
};

// flags: options that take no value.
Args ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued,
               const std::vector<std::string>& flags = {});
// The checks every command starts with: --help prints the usage line and
// `help` (exit 0); a parse error or other than `positionals` positional
// arguments is bad usage (`what` says what was expected). Returns the exit
// code to stop with, or nothing to go on.
std::optional<int> CheckArgs(const Args& a, const char* usage, const char* help, std::size_t positionals,
                             const char* what);
// Prints "voxmira-cli: MSG" and the usage line to stderr; returns kExitUsage.
int UsageError(const std::string& usage, const std::string& msg);
// The value of a required option --NAME into value; bad usage when it is
// missing or empty. Returns the exit code to stop with, or nothing to go on.
std::optional<int> RequireOption(const Args& a, const char* name, const char* usage, std::string& value);
// Parses "A,B,C" into exactly n numbers; false on any other text.
bool ParseNumberList(const std::string& text, std::size_t n, std::vector<double>& out);
// The same for exactly n whole numbers that fit an int.
bool ParseIntList(const std::string& text, std::size_t n, std::vector<int>& out);

class Json;
// The document's class histogram as JSON, "histogram": {class: node count, ...}
// in ascending class order (one counting pass over the classes).
void WriteClassHistogram(Json& j, const vox::CVoxDoc& doc);
// The same JSON of counts by the class's 16 bits, one table per worker of a
// parallel count (summed here).
void WriteHistogram(Json& j, const std::vector<std::vector<long long>>& perClass);

// --colors FILE (when given) read into the document's colour scale; false
// after a message when it holds no colour entry.
bool ReadColorsOption(const std::optional<std::string>& colors, vox::CVoxDoc& doc);
// `classes`' fields of the colour scale: count and values.
void WriteScaleFields(Json& j, const vox::CVoxDoc& doc);

// The JSON of `info`: the header, the blank count and the range of the other
// nodes (null when there are none).
void PrintInfoJson(const vox::GridHeader& header, long long blank, double lo, double hi);

int CmdDemo(const std::vector<std::string>& args);
int CmdInfo(const std::vector<std::string>& args);
int CmdClasses(const std::vector<std::string>& args);
int CmdRender(const std::vector<std::string>& args);
int CmdGrid(const std::vector<std::string>& args);
int CmdIsosurface(const std::vector<std::string>& args);
int CmdVrml(const std::vector<std::string>& args);
int CmdPost(const std::vector<std::string>& args);
int CmdSlice(const std::vector<std::string>& args);
int CmdScene(const std::vector<std::string>& args);
int CmdSceneInfo(const std::vector<std::string>& args);
int CmdPoints(const std::vector<std::string>& args);

// Opens a grid file as the window does with the graphics-control dialog
// confirmed in display mode `mode` (0 iso, 1 voxel). Returns an exit code.
int LoadShownGrid(vox::CVoxDoc& doc, vox::ViewState& view, const std::string& path, int mode,
                  const std::string& array = {});
// Opens a volume file of any format the program reads (told by its content)
// into doc, as File Open does before the graphics-control dialog; `array`
// names a VTK image's point array ("" the default one). The program's
// message goes to stderr. The second form reads a.positional[0] and --array.
bool LoadVolume(vox::CVoxDoc& doc, const std::string& path, const std::string& array);
bool LoadVolume(vox::CVoxDoc& doc, const Args& a);
// A grid file whose values take more than the memory budget: the batch
// commands that stream a chunked store (info, classes, cut, isosurface
// --stats, slice, process) stream it in place the same way instead of loading it.
bool StreamsGridFile(const std::string& path);
// A chunked store, or such a grid file.
bool StreamsInput(const std::string& path);
// --mode iso|voxel into mode; an exit code for a bad value.
std::optional<int> ParseModeOption(const Args& a, const char* usage, int& mode);
int CmdProcess(const std::vector<std::string>& args);
int CmdCut(const std::vector<std::string>& args);
int CmdSurfer(const std::vector<std::string>& args);
int CmdWellLog(const std::vector<std::string>& args);
int CmdTSurf(const std::vector<std::string>& args);
int CmdSurfaceMesh(const std::vector<std::string>& args);
int CmdExport(const std::vector<std::string>& args);
// The options that choose what is read from a volume file (--var,
// --iline-byte, --xline-byte, --coordinates), their parsing into options
// (an exit code for a bad value), and the open of any volume format that
// says the reader's message once on stderr.
const std::vector<std::string>& OpenOptionNames();
std::optional<int> ParseOpenOptions(const Args& a, const char* usage, vox::OpenOptions& options);
vox::Result OpenVolumeData(const std::string& path, const vox::OpenOptions& options, vox::VolumeData& out);
// JSON: the header fields and blank (nodes without a value).
void PrintVolumeSummary(const vox::GridHeader& h, const std::vector<float>& values);
int CmdImport(const std::vector<std::string>& args);
int CmdConvert(const std::vector<std::string>& args);
// The memory a node of a volume read whole takes in the command (for the
// refusal of a volume larger than the memory budget).
void SetWholeVolumeNeedOf(const std::string& command);
// info on a chunked store, streamed brick by brick (or a large grid file, slab by slab): the same JSON as on the grid file.
int StoreInfo(const std::string& path);
// classes on a chunked store: every node's class counted brick by brick, the same JSON as on the grid file.
int StoreClasses(const std::string& path, const std::optional<std::string>& colors);
// export and points on a chunked store, streamed slab by slab: the same files and JSON as from memory.
int StoreExport(const std::string& path, const std::string& out);
int StorePoints(const std::string& path, const std::string& out);
// cut on a chunked store: the box's nodes and every other node's class counted brick by brick.
int StoreCut(const std::string& path, std::vector<double> box);

} // namespace vox::cli
