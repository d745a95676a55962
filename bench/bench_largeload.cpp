// Opening a grid file and classifying every node, against one fread of the
// file plus one classification pass, each timed in its own process (so that
// bench/large_volume_peer.sh can take the peak memory of each too).
//
//   bench_largeload                 a 256^3 smooth demo grid in a temporary folder,
//                                   both ways in this process, and the time ratio
//   bench_largeload GRID ours       ReadGridFile + ClassifyNodes, prints the seconds
//   bench_largeload GRID fread      one fread into one array + one classification pass
//   bench_largeload GRID open [cold] ReadGridFile alone: the process's resident memory and
//                                   the file's pages in the page cache before and after it
//                                   (cold: the file's pages dropped from the cache first)
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <unistd.h>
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

// The process's resident memory, MiB.
long ResidentMiB()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    long kb = 0;
    while (in >> key)
        if (key == "VmRSS:" && in >> kb)
            return kb / 1024;
    return -1;
}

// The file's pages in the page cache, MiB (mincore over a mapping that is never touched).
long CachedMiB(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    const off_t size = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : 0;
    long pages = -1;
    if (size > 0) {
        const long page = ::sysconf(_SC_PAGESIZE);
        void* p = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            std::vector<unsigned char> in(std::size_t((size + page - 1) / page));
            if (::mincore(p, std::size_t(size), in.data()) == 0) {
                pages = 0;
                for (unsigned char c : in)
                    pages += c & 1;
            }
            ::munmap(p, std::size_t(size));
        }
        pages = pages * page / (1 << 20);
    }
    if (fd >= 0)
        ::close(fd);
    return pages;
}

int Open(const std::string& path, bool cold)
{
    if (cold) {
        ::sync();
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd >= 0) {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
    const long rss0 = ResidentMiB(), cache0 = CachedMiB(path);
    const auto t0 = std::chrono::steady_clock::now();
    vox::CVoxDoc doc;
    if (vox::ReadGridFile(doc, path, false) != vox::GridOk)
        return 1;
    const double s = Seconds(t0);
    std::printf("open %.3f s; resident %ld -> %ld MiB; the file in the page cache %ld -> %ld MiB\n", s, rss0,
                ResidentMiB(), cache0, CachedMiB(path));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[2], "open") == 0)
        return Open(argv[1], argc == 4 && std::strcmp(argv[3], "cold") == 0);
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
