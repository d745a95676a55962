// Loading a 256 x 256 x 256 grid file (64 MiB, warm cache) up to the spread
// colour scale, against reading the same file with one fread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/model/voxdoc.h"
#include "core/base/ui.h"

namespace {

const std::string& GridPath()
{
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "voxbench_256.grd").string();
        vox::GridHeader h;
        h.nx = h.ny = h.nz = 256;
        h.xMax = h.yMax = h.zMax = 255;
        h.valueMin = 0;
        h.valueMax = 1;
        std::vector<float> v(std::size_t(256) * 256 * 256);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = float(i % 1000) / 1000.0f;
        vox::WriteGridFile(p, h, v.data());
        return p;
    }();
    return path;
}

void BM_LoadGridFile(benchmark::State& state)
{
    vox::CVoxDoc doc;
    for (auto _ : state) {
        if (vox::ReadGridFile(doc, GridPath(), true) != vox::GridOk)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc.grid.values.data());
    }
}

void BM_SingleFread(benchmark::State& state)
{
    const auto size = std::filesystem::file_size(GridPath());
    for (auto _ : state) {
        // A fresh buffer each time, as the loader allocates a fresh array.
        std::vector<unsigned char> buf(size);
        std::FILE* f = std::fopen(GridPath().c_str(), "rb");
        const std::size_t got = std::fread(buf.data(), 1, size, f);
        std::fclose(f);
        if (got != size)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buf.data());
    }
}

BENCHMARK(BM_LoadGridFile)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SingleFread)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    GridPath(); // write the file and warm the cache before timing
    voxbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("grid load", "BM_LoadGridFile", "BM_SingleFread", "<= 2.0");
    std::filesystem::remove(GridPath());
    benchmark::Shutdown();
    return 0;
}
