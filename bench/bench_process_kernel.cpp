// The batch tool's kernel time of one processing step: reads GRID as
// `voxmira-cli process` does and times RunVolumeStep (undo copy, kernel,
// rescale) alone, REPEAT times; prints one time in seconds per line.
// bench/python_peer.sh compares the Python module's process with it.
//
//   bench_process_kernel GRID ALG SHAPE WIDTH [REPEAT]   coherence
//   bench_process_kernel GRID edge [REPEAT]               edge detection
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/model/voxdoc.h"
#include "core/volume/processing.h"

int main(int argc, char** argv)
{
    using namespace vox;
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_process_kernel GRID (ALG SHAPE WIDTH | edge) [REPEAT]\n");
        return 2;
    }
    CVoxDoc doc;
    if (ReadGridFile(doc, argv[1], true) != GridOk)
        return 1;
    const bool edge = std::string(argv[2]) == "edge";
    if (!edge && argc < 5)
        return 2;
    const int repeat = std::atoi(argv[edge ? 3 : 5] ? argv[edge ? 3 : 5] : "1");
    VolumeStep step = VolumeStep::EdgeDetection;
    if (!edge) {
        step = VolumeStep::Coherence;
        doc.processing.coherenceAlgorithm = std::atoi(argv[2]);
        doc.processing.windowShape = std::atoi(argv[3]);
        doc.processing.windowWidth[std::size_t(doc.processing.windowShape)] = std::atoi(argv[4]);
    }
    const std::vector<float> original = doc.grid.values;
    for (int r = 0; r < (repeat > 0 ? repeat : 1); ++r) {
        doc.grid.values = original;
        const auto t0 = std::chrono::steady_clock::now();
        if (!RunVolumeStep(doc, step).ok())
            return 1;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%.4f\n", s);
        std::fflush(stdout);
    }
    return 0;
}
