// The NetCDF reader as the open service runs it: the only 3D variable, and
// the variable "v" chosen by name. The input reaches libnetcdf only after
// its magic (and, for the classic formats, its header) was checked.
#include "core/formats/netcdffile.h"
#include "core/formats/registry.h"
#include "tests/fuzz/volume_check.h"

using namespace vox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InputFile file(data, size);
    fuzz::RunVolumeReader(file.path(), OpenOptions{}, ReadNetcdfFile);
    OpenOptions chosen;
    chosen.var = "v";
    fuzz::RunVolumeReader(file.path(), chosen, ReadNetcdfFile);
    std::vector<std::string> names;
    (void)NetcdfVolumeVariables(file.path(), names);
    return 0;
}
