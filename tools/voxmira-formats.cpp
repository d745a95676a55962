// What the build asks the format registry: the desktop's MIME file, the
// desktop entry's MimeType list, the fuzz targets, the file-dialog filters.
//   voxmira-formats mime OUT.xml       the shared-MIME-info file
//   voxmira-formats desktop IN OUT     IN with "@MIME_TYPES@" replaced
//   voxmira-formats fuzz               the fuzz targets, one a line
//   voxmira-formats list               id, holds, extensions, MIME type of every format
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/base/atomicfile.h"
#include "core/formats/registry.h"

namespace {

bool WriteText(const std::string& path, const std::string& text)
{
    vox::AtomicFile out(path);
    return out.ok() && out.write(text.data(), text.size()) && out.commit();
}

const char* HoldsName(vox::Holds h)
{
    switch (h) {
    case vox::Holds::Volume: return "volume";
    case vox::Holds::Scene: return "scene";
    case vox::Holds::Picture: return "picture";
    case vox::Holds::Points: return "points";
    case vox::Holds::SurfaceGrid: return "surface-grid";
    case vox::Holds::WellLog: return "well-log";
    case vox::Holds::Surface: return "surface";
    case vox::Holds::Mesh: return "mesh";
    case vox::Holds::Annotations: return "annotations";
    case vox::Holds::Colors: return "colors";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "mime" && argc == 3)
        return WriteText(argv[2], vox::MimeInfoXml()) ? 0 : 1;
    if (what == "desktop" && argc == 4) {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        const std::string key = "@MIME_TYPES@";
        const auto at = s.find(key);
        if (!in || at == std::string::npos)
            return 1;
        s.replace(at, key.size(), vox::DesktopMimeTypes());
        return WriteText(argv[3], s) ? 0 : 1;
    }
    if (what == "fuzz" && argc == 2) {
        std::cout << vox::FuzzTargetList();
        return 0;
    }
    if (what == "list" && argc == 2) {
        for (const vox::FormatEntry& e : vox::Formats()) {
            std::cout << e.id << '\t' << HoldsName(e.holds) << '\t';
            for (std::size_t i = 0; i < e.extensions.size(); ++i)
                std::cout << (i ? "," : "") << e.extensions[i];
            std::cout << '\t' << (e.mime ? e.mime : "") << '\t' << (e.openVolume ? "open" : "-") << '\t'
                      << (e.createVolume ? "write" : "-") << '\n';
        }
        return 0;
    }
    std::fprintf(stderr, "usage: voxmira-formats mime OUT | desktop IN OUT | fuzz | list\n");
    return 2;
}
