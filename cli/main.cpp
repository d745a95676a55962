// voxmira-cli: the program's operations without a window. Each sub-command
// reads its inputs, runs the same code as the window, writes its outputs and
// prints JSON where it reports figures. Exit codes: 0 success, 1 the operation
// failed (the program's message on stderr), 2 bad usage.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/formats/netcdffile.h"
#include "cli/commands.h"
#include "core/store/budget.h"
#include "core/base/parallel.h"
#include "core/base/ui.h"

namespace {

// One row of the command table: name is compared exactly with the first argument, synopsis is the
// line Usage() prints, and run's result becomes the exit code of the process.
struct Command {
    const char* name;
    const char* synopsis;
    int (*run)(const std::vector<std::string>& args);
};

const Command kCommands[] = {
    {"demo", "demo DIR [--size N [--step S] [--store]]", vox::cli::CmdDemo},
    {"info", "info FILE [--text-header] [--array NAME]", vox::cli::CmdInfo},
    {"classes", "classes GRID [--colors FILE] [--array NAME]", vox::cli::CmdClasses},
    {"render", "render IN --out PIC [--size W,H] [--mode iso|voxel|volume] [--opacity A] [--rotate AX,AY,AZ] [--distance D] [--post FILE] [--surface F] [--grid-slice F] [--terrain F] [--solid F] [--well F] [--array NAME]", vox::cli::CmdRender},
    {"grid", "grid POINTS --out GRID --method 0..5 [--columns X,Y,Z,V] [--lines NX,NY,NZ] [--bounds X0,X1,Y0,Y1,Z0,Z1] [--log x,y,z,value] [--blocks BX,BY,BZ] [--skip-bad-lines]", vox::cli::CmdGrid},
    {"isosurface", "isosurface GRID (--stats | --out MESH.wrl) [--array NAME]", vox::cli::CmdIsosurface},
    {"vrml", "vrml GRID --mode iso|voxel --out FILE.wrl [--array NAME]", vox::cli::CmdVrml},
    {"post", "post FILE [--columns X,Y,Z,TEXT] [--decimals N]", vox::cli::CmdPost},
    {"surfer", "surfer FILE [--band N] [--values]", vox::cli::CmdSurfer},
    {"welllog", "welllog FILE [--curve MNEMONIC] [--path PATHFILE] [--details]", vox::cli::CmdWellLog},
    {"tsurf", "tsurf FILE [--property NAME]", vox::cli::CmdTSurf},
    {"surface-mesh", "surface-mesh FILE --out MESH.ply|.obj|.stl|.ts", vox::cli::CmdSurfaceMesh},
    {"slice", "slice GRID --axis x|y|z --index I [--tilt DEG] --out FILE [--array NAME]", vox::cli::CmdSlice},
    {"scene", "scene GRID --out FILE.g3d [--mode iso|voxel|volume] [--array NAME]", vox::cli::CmdScene},
    {"scene-info", "scene-info FILE.g3d", vox::cli::CmdSceneInfo},
    {"points", "points GRID --out TABLE [--array NAME]", vox::cli::CmdPoints},
    {"process", "process GRID --out OUT (--edge | --filter TYPE,WINDOW | --coherence ALG,SHAPE,WIDTH) [--threads N] [--array NAME]", vox::cli::CmdProcess},
    {"cut", "cut GRID --box X1,X2,Y1,Y2,Z1,Z2 [--threads N] [--array NAME]", vox::cli::CmdCut},
    {"export", "export IN --out OUT.sgy|.nc|.vo|.vti|.grd", vox::cli::CmdExport},
    {"import", "import IN --out OUT.grd [--var NAME] [--iline-byte N] [--xline-byte N] [--coordinates lines|world]", vox::cli::CmdImport},
    {"convert", "convert IN --out OUT [--chunks N] [--memory-budget SIZE]", vox::cli::CmdConvert},
};

// An option every command takes, "--NAME VALUE" or "--NAME=VALUE", taken out
// of args before the command parses the rest: parse(value) applies it and
// says whether the value was good. Returns 0, or the exit code of bad usage
// after `complaint` and the command's usage line.
template <class Parse>
int TakeGlobalOption(std::vector<std::string>& args, const char* usage, const std::string& name, const char* complaint,
                     Parse&& parse)
{
    const std::string flag = "--" + name, inlined = flag + "=";
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::size_t taken = 0;
        std::string value;
        if (args[i] == flag) {
            taken = 2;
            if (i + 1 < args.size())
                value = args[i + 1];
            else
                taken = 0;
        } else if (args[i].compare(0, inlined.size(), inlined) == 0) {
            taken = 1;
            value = args[i].substr(inlined.size());
        } else {
            continue;
        }
        if (taken == 0 || !parse(value))
            return vox::cli::UsageError(usage, complaint);
        args.erase(args.begin() + long(i), args.begin() + long(i + taken));
        --i;
    }
    return 0;
}

// "--threads N": the threads the command's computations may use (default:
// the cores the process may run on). The results do not depend on it.
int TakeThreadsOption(std::vector<std::string>& args, const char* usage)
{
    return TakeGlobalOption(args, usage, "threads", "--threads needs a whole number of at least 1", [](const std::string& v) {
        std::vector<int> n;
        if (!vox::cli::ParseIntList(v, 1, n) || n[0] < 1 || n[0] > 1024)
            return false;
        vox::SetParallelThreads(n[0]);
        return true;
    });
}

// "--memory-budget SIZE": the memory a command may use (512M, 4G; default
// half of the available memory): work on a chunked store stays within it, and
// a volume read whole that would not fit is refused.
int TakeMemoryBudgetOption(std::vector<std::string>& args, const char* usage)
{
    return TakeGlobalOption(args, usage, "memory-budget", "--memory-budget needs a size such as 512M or 4G",
                            [](const std::string& v) {
                                std::uint64_t bytes = 0;
                                if (!vox::ParseMemorySize(v, bytes))
                                    return false;
                                vox::SetMemoryBudget(bytes);
                                return true;
                            });
}

void Usage(std::FILE* out)
{
    std::fprintf(out, "usage: voxmira-cli COMMAND [ARGS]\n\ncommands:\n");
    for (const auto& c : kCommands)
        std::fprintf(out, "  %s\n", c.synopsis);
    std::fprintf(out, "\nEvery command takes --threads N: the threads its computations may use\n"
                      "(default: the cores this process may run on). Results do not depend on it.\n"
                      "Every command takes --memory-budget SIZE (512M, 4G): the memory it may use\n"
                      "(default half of the available memory). Work on a chunked store (.zarr) streams\n"
                      "within it; a volume that would have to be read whole beyond it is refused (exit 1).\n");
    std::fprintf(out, "\n'voxmira-cli COMMAND --help' describes one command.\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    vox::KeepHdf5FromCleaningUpAtExit();
    vox::StderrUi ui;
    vox::Ui::setBackend(&ui);

    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        Usage(stdout);
        return 0;
    }
    for (const auto& c : kCommands) {
        if (name == c.name) {
            std::vector<std::string> args(argv + 2, argv + argc);
            if (const int code = TakeThreadsOption(args, c.synopsis); code != 0)
                return code;
            if (const int code = TakeMemoryBudgetOption(args, c.synopsis); code != 0)
                return code;
            vox::cli::SetWholeVolumeNeedOf(name);
            return c.run(args);
        }
    }
    std::fprintf(stderr, "voxmira-cli: unknown command '%s'\n", name.c_str());
    Usage(stderr);
    return 2;
}
