// export and import: the volume as VTK XML image data (".vti") and back.
#include <cstdio>

#include "cli/commands.h"
#include "cli/json.h"
#include "core/base/blank.h"
#include "core/base/ui.h"
#include "core/formats/filetypes.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/formats/vtifile.h"
#include "core/model/voxdoc.h"

namespace vox::cli {

namespace {

long long BlankCount(const std::vector<float>& values)
{
    long long n = 0;
    for (float v : values)
        n += IsBlank(v) ? 1 : 0;
    return n;
}

void PrintSummary(const GridHeader& h, const std::vector<float>& values)
{
    Json j;
    j.beginObject();
    HeaderFields(j, h);
    j.key("blank").value(BlankCount(values));
    j.endObject();
    std::printf("%s\n", j.text().c_str());
}

} // namespace

int CmdExport(const std::vector<std::string>& argv)
{
    const char* usage = "export GRID --out FILE.vti";
    Args a = ParseArgs(argv, {"out"});
    if (auto stop = CheckArgs(a, usage,
                              "Writes the volume of a 3D grid file as VTK XML image data, for ParaView and\n"
                              "other VTK-based tools: origin and spacing from the grid's extents, the node\n"
                              "values as the float point array \"value\", nodes without a value as NaN, and\n"
                              "the field data BlankCount, ValueRange and Extents. Prints JSON: the header\n"
                              "fields and blank (nodes without a value).\n",
                              1, "expected one grid file"))
        return *stop;
    std::string out;
    if (auto stop = RequireOption(a, "out", usage, out))
        return *stop;
    if (FileKindOf(out) != FileKind::VtkImage)
        return UsageError(usage, "--out must name a .vti file");

    CVoxDoc doc;
    if (ReadGridFile(doc, a.positional[0], true) != GridOk)
        return kExitFailed;
    if (WriteVtiFile(out, doc) != VtiOk) {
        Ui::message("写入VTI文件出错！");
        return kExitFailed;
    }
    PrintSummary(doc.grid.Header(), doc.grid.values);
    return kExitOk;
}

int CmdImport(const std::vector<std::string>& argv)
{
    const char* usage = "import FILE.vti --out GRID";
    Args a = ParseArgs(argv, {"out"});
    if (auto stop = CheckArgs(a, usage,
                              "Reads VTK XML image data (a single-component scalar point array on a 3D image\n"
                              "of at least 2 nodes per axis; inline ASCII or base64, appended raw or base64,\n"
                              "uncompressed or zlib-compressed) and writes it as a 3D grid file. NaN becomes\n"
                              "a node without a value. The value range is the file's ValueRange field when it\n"
                              "has one, else the range of the values. Prints JSON: the header fields and blank.\n",
                              1, "expected one .vti file"))
        return *stop;
    std::string out;
    if (auto stop = RequireOption(a, "out", usage, out))
        return *stop;

    GridHeader h;
    std::vector<float> values;
    if (ReadVtiImage(a.positional[0], h, values) != VtiOk)
        return kExitFailed;
    if (WriteGridFile(out, h, values.data()) != GridOk) {
        Ui::message("写入GRD文件出错！");
        return kExitFailed;
    }
    PrintSummary(h, values);
    return kExitOk;
}

} // namespace vox::cli
