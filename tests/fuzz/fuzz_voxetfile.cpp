// The GOCAD Voxet reader as the open service runs it. The input is the
// header; it is written into a folder of its own beside a property file
// "p@@" of 3 x 3 x 3 big-endian floats (and one of 2 floats, "short@@"), so
// that headers naming them read real data.
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/formats/voxetfile.h"
#include "tests/fuzz/volume_check.h"

using namespace vox;

namespace {

const std::string& Folder()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/vox-fuzz-voxet-XXXXXX";
        const char* d = mkdtemp(tmpl);
        fuzz::Require(d != nullptr, "no temporary folder");
        const std::string s = d;
        unsigned char bytes[27 * 4];
        for (int i = 0; i < 27; ++i) {
            const float v = i == 13 ? -99999.0f : float(i) * 1.5f;
            unsigned char b[4];
            std::memcpy(b, &v, 4);
            for (int k = 0; k < 4; ++k)
                bytes[i * 4 + k] = b[3 - k];
        }
        std::FILE* f = std::fopen((s + "/p@@").c_str(), "wb");
        std::fwrite(bytes, 1, sizeof bytes, f);
        std::fclose(f);
        f = std::fopen((s + "/short@@").c_str(), "wb");
        std::fwrite(bytes, 1, 8, f);
        std::fclose(f);
        static const std::string keep = s;
        std::atexit([] {
            for (const char* name : {"/p@@", "/short@@", "/in.vo"})
                std::remove((keep + name).c_str());
            ::rmdir(keep.c_str());
        });
        return s;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Folder() + "/in.vo";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    fuzz::Require(f != nullptr, "cannot write the input");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    fuzz::RunVolumeReader(path, OpenOptions{}, ReadVoxetFile);
    OpenOptions chosen;
    chosen.var = "velocity";
    fuzz::RunVolumeReader(path, chosen, ReadVoxetFile);
    return 0;
}
