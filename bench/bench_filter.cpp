// The 27-point low-pass ("滤波", low-pass, window 27) file to file inside one
// process, as `voxmira-cli process GRID --out OUT --filter 3,27` runs it: the
// grid file read, the step (its rescale included), the result written and
// flushed to the disk. The process's start (loading the program and its
// libraries) is left out, as bench/filter_peer.py leaves out Python's start and
// imports; bench/filter_peer.sh runs both and prints the ratios.
//
//   bench_filter IN.grd OUT.grd [RUNS]   each run's phases, then "best S" (seconds)
//   bench_filter                         the same on the 256^3 demo volume in a
//                                        temporary folder
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/base/parallel.h"
#include "core/base/ui.h"
#include "core/demo/demodata.h"
#include "core/model/voxdoc.h"
#include "core/service/open.h"
#include "core/volume/processing.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

} // namespace

int main(int argc, char** argv)
{
    std::string in, out, temp;
    int runs = 3;
    if (argc >= 3) {
        in = argv[1];
        out = argv[2];
        if (argc >= 4)
            runs = std::max(1, std::atoi(argv[3]));
    } else {
        char pattern[] = "/tmp/bench_filter.XXXXXX";
        if (!::mkdtemp(pattern)) {
            std::perror("bench_filter");
            return 1;
        }
        temp = pattern;
        if (vox::WriteDemoData(temp, 256) != 0) {
            std::fprintf(stderr, "bench_filter: cannot write the demo volume\n");
            return 1;
        }
        in = temp + "/demo.grd";
        out = temp + "/filtered.grd";
    }
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point t0 = Clock::now();
        vox::CVoxDoc doc;
        if (vox::OpenVolumeShown(doc, in) != 0)
            return 1;
        const Clock::time_point t1 = Clock::now();
        doc.processing.volumeFilterType = 3;
        doc.processing.volumeFilterWindow = 27;
        if (!vox::RunVolumeStep(doc, vox::VolumeStep::Filter).ok())
            return 1;
        const Clock::time_point t2 = Clock::now();
        if (vox::WriteGridFile(out, doc) != 0) {
            std::fprintf(stderr, "bench_filter: cannot write %s\n", out.c_str());
            return 1;
        }
        const Clock::time_point t3 = Clock::now();
        const double total = Seconds(t0, t3);
        std::printf("run %d, %d threads: read %.3f s, step %.3f s, write %.3f s, total %.3f s\n", run + 1,
                    vox::ParallelThreads(), Seconds(t0, t1), Seconds(t1, t2), Seconds(t2, t3), total);
        best = run == 0 ? total : std::min(best, total);
    }
    std::printf("best %.3f\n", best);
    if (!temp.empty())
        std::filesystem::remove_all(temp);
    return 0;
}
