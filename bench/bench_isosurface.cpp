// Isosurfaces of every class of a 256 x 256 x 256 volume: a smooth field (a sum
// of sines) with the 25-entry scale spread over its range, so that every
// class occurs as a few curved layers.
//
//   bench_isosurface [benchmark flags]
//   bench_isosurface --dump-labels=FILE   writes the node classes (one byte each,
//                                         x fastest) and exits
//   bench_isosurface --labels=FILE ...    times the build on the classes read from
//                                         FILE (as dumped) instead of classifying
//
// bench/isosurface_peer.sh runs a peer on the dumped classes and prints the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "core/volume/isosurface.h"
#include "core/volume/classify.h"
#include "core/model/voxdoc.h"

namespace {

constexpr int kSize = 256;
std::string gLabelsFile; // --labels

// The volume, classified and grouped; built once.
const vox::CVoxDoc& Volume()
{
    static const vox::CVoxDoc doc = [] {
        vox::CVoxDoc d;
        d.grid.nx = d.grid.ny = d.grid.nz = kSize;
        d.grid.xMax = d.grid.yMax = d.grid.zMax = kSize - 1;
        d.grid.values.resize(d.NodeCount());
        const double w = 2.0 * std::numbers::pi / kSize;
        float lo = 1e30f, hi = -1e30f;
        std::size_t n = 0;
        for (int k = 0; k < kSize; ++k)
            for (int j = 0; j < kSize; ++j)
                for (int i = 0; i < kSize; ++i, ++n) {
                    const float v = float(std::sin(1.3 * w * i) + std::sin(0.9 * w * j + 1.0) +
                                          std::sin(1.1 * w * k + 2.0) + 0.5 * std::sin(w * (i + 2 * j - k)));
                    d.grid.values[n] = v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
        d.grid.valueMin = lo;
        d.grid.valueMax = hi;
        d.SpreadColorScale();
        vox::ClassifyNodes(d);
        if (!gLabelsFile.empty()) {
            std::vector<unsigned char> bytes(d.NodeCount());
            std::FILE* f = std::fopen(gLabelsFile.c_str(), "rb");
            const bool ok = f && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
            if (f)
                std::fclose(f);
            if (!ok) {
                std::fprintf(stderr, "cannot read %s\n", gLabelsFile.c_str());
                std::exit(2);
            }
            std::vector<vox::ClassIndex> labels(bytes.size());
            for (std::size_t i = 0; i < bytes.size(); ++i)
                labels[i] = bytes[i] == 255 ? vox::ClassIndex(-1) : vox::ClassIndex(bytes[i]);
            d.classes.classOfNode.Assign(labels);
        }
        vox::GroupClasses(d);
        return d;
    }();
    return doc;
}

int DumpLabels(const std::string& path)
{
    const vox::CVoxDoc& doc = Volume();
    std::vector<unsigned char> bytes(doc.NodeCount());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int c = doc.classes.classOfNode[i];
        bytes[i] = c < 0 || c > 254 ? 255 : static_cast<unsigned char>(c);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0)
        return 1;
    return ok ? 0 : 1;
}

void Build(benchmark::State& state, int threads)
{
    const vox::CVoxDoc& volume = Volume();
    vox::CVoxDoc doc = volume;
    std::size_t vertices = 0, polygons = 0;
    for (auto _ : state) {
        doc.classes.groups = volume.classes.groups; // consumed by every build
        if (vox::BuildIsosurfaces(doc, vox::IsoBuildOptions{threads}) != volume.GroupCount())
            state.SkipWithError("build failed");
        benchmark::DoNotOptimize(doc.meshes.data());
    }
    for (const vox::IsoMesh& m : doc.meshes) {
        vertices += m.VertexCount();
        polygons += m.PolygonCount();
    }
    state.counters["meshes"] = double(doc.MeshCount());
    state.counters["polygons"] = double(polygons);
    state.counters["vertices"] = double(vertices);
}

void BM_Isosurfaces(benchmark::State& state) { Build(state, 0); }
void BM_IsosurfacesOneThread(benchmark::State& state) { Build(state, 1); }
// Scaling: the same build on 2, 4 and 7 threads (pin the run to as many cores).
void BM_IsosurfacesThreads(benchmark::State& state) { Build(state, int(state.range(0))); }

BENCHMARK(BM_Isosurfaces)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_IsosurfacesOneThread)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_IsosurfacesThreads)->Arg(2)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    std::string dump;
    for (int a = 0; a < argc; ++a) {
        if (std::strncmp(argv[a], "--dump-labels=", 14) == 0)
            dump = argv[a] + 14;
        else if (std::strncmp(argv[a], "--labels=", 9) == 0)
            gLabelsFile = argv[a] + 9;
        else
            rest.push_back(argv[a]);
    }
    if (!dump.empty())
        return DumpLabels(dump);
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 2;
    Volume(); // build the volume before timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
