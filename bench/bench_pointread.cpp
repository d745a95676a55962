// Reading a point file of x, y, z and a value per line: the pre-scan and the
// full read, as the gridding does them.
//
//   bench_pointread                 300 000 points in a temporary file, timed here
//   bench_pointread FILE            reads FILE (columns 0..3), prints the seconds
//   bench_pointread --write FILE N  writes N points to FILE (for the pandas peer)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "core/formats/pointfile.h"
#include "core/service/shown.h"
#include "core/model/voxdoc.h"

namespace {

bool WritePoints(const std::string& path, long n)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    std::fprintf(f, "x y z value\n");
    for (long i = 0; i < n; ++i)
        std::fprintf(f, "%.3f %.3f %.3f %.6f\n", 5000 * u(rng), 4000 * u(rng), -800 * u(rng), 100 * u(rng));
    return std::fclose(f) == 0;
}

double Read(const std::string& path, long* kept)
{
    const auto t0 = std::chrono::steady_clock::now();
    vox::PointFileInfo info;
    if (vox::PrescanPointFile(path, vox::PrescanSource::Menu, info) != 0)
        return -1;
    vox::PointSet points;
    vox::PointReadResult result;
    const vox::PointReadOptions options = vox::ReadOptions(vox::DefaultColumns(info), {false, false, false, false});
    *kept = vox::ReadPointFile(points, info, options, result);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    long kept = 0;
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0)
        return WritePoints(argv[2], std::atol(argv[3])) ? 0 : 1;
    if (argc == 2) {
        const double s = Read(argv[1], &kept);
        std::printf("%.3f %ld\n", s, kept);
        return s < 0 ? 1 : 0;
    }
    const std::string path = (std::filesystem::temp_directory_path() / "voxbench_points.dat").string();
    if (!WritePoints(path, 300000))
        return 1;
    double best = 1e30;
    for (int r = 0; r < 3; ++r)
        best = std::min(best, Read(path, &kept));
    std::printf("point file, %ld points: pre-scan + full read %.3f s (bench/large_volume_peer.sh compares 3 M points with pandas)\n",
                kept, best);
    std::filesystem::remove(path);
    return 0;
}
