// Opening a grid file and classifying every node, against one fread of the
// file plus one classification pass, each timed in its own process (so that
// bench/large_volume_peer.sh can take the peak memory of each too).
//
//   bench_largeload                 a 256^3 smooth demo grid in a temporary folder,
//                                   both ways in this process, and the time ratio
//   bench_largeload GRID ours       ReadGridFile + ClassifyNodes, prints the seconds
//   bench_largeload GRID fread      one fread into one array + one classification pass
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/demo/demodata.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/model/voxdoc.h"
#include "core/volume/classify.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Ours: the whole load up to the classes, as the batch tool's "classes" does it.
double Ours(const std::string& path)
{
    const auto t0 = std::chrono::steady_clock::now();
    vox::CVoxDoc doc;
    if (vox::ReadGridFile(doc, path, false) != vox::GridOk || !vox::ClassifyNodes(doc).ok())
        return -1;
    return Seconds(t0);
}

// The floor: one fread of the values into one array, then one pass giving
// each node its class (the same rule, one byte per node).
double Fread(const std::string& path)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    unsigned char head[vox::kGridHeaderSize];
    if (std::fread(head, 1, sizeof head, f) != sizeof head) {
        std::fclose(f);
        return -1;
    }
    std::int32_t n[3];
    std::memcpy(n, head + 4, sizeof n);
    double range[2];
    std::memcpy(range, head + 64, sizeof range);
    const std::size_t count = std::size_t(n[0]) * std::size_t(n[1]) * std::size_t(n[2]);
    std::vector<float> values(count);
    const bool ok = std::fread(values.data(), sizeof(float), count, f) == count;
    std::fclose(f);
    if (!ok)
        return -1;
    vox::ColorScale scale = vox::ColorScale::DocumentDefault();
    for (int e = 0; e < scale.count; ++e)
        scale.values[e] = float(range[0] + (range[1] - range[0]) * e / (scale.count - 1));
    const vox::ClassMapper classOf(scale, range[0], range[1]);
    std::vector<signed char> classes(count);
    for (std::size_t i = 0; i < count; ++i)
        classes[i] = static_cast<signed char>(classOf(values[i]));
    volatile signed char sink = classes[count / 2];
    (void)sink;
    return Seconds(t0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3) {
        const double s = std::strcmp(argv[2], "ours") == 0 ? Ours(argv[1]) : Fread(argv[1]);
        std::printf("%.3f\n", s);
        return s < 0 ? 1 : 0;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "voxbench_largeload";
    if (vox::WriteDemoData(dir.string(), 256) != 0)
        return 1;
    const std::string grid = (dir / "demo.grd").string();
    Fread(grid); // warm the cache
    double ours = 1e30, floor = 1e30;
    for (int r = 0; r < 3; ++r) {
        floor = std::min(floor, Fread(grid));
        ours = std::min(ours, Ours(grid));
    }
    std::printf("open + classify 256^3: ours %.3f s, one fread + one pass %.3f s: ratio %.2f  (target: <= 1.3)\n",
                ours, floor, ours / floor);
    std::filesystem::remove_all(dir);
    return 0;
}
