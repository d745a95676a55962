// Links the formats layer alone (and what lies below it): opens any volume
// file the registry reads and prints its node counts and value range.
#include <cstdio>

#include "core/formats/registry.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tiny_reader VOLUME\n");
        return 2;
    }
    vox::VolumeData data;
    const vox::Result r = vox::OpenVolumeFile(argv[1], vox::OpenOptions{}, data);
    if (!r) {
        std::fprintf(stderr, "%s\n", r.message.c_str());
        return 1;
    }
    std::printf("%d %d %d %.17g %.17g %zu\n", data.header.nx, data.header.ny, data.header.nz, data.header.valueMin,
                data.header.valueMax, data.values.size());
    return 0;
}
