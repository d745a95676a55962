#include "core/formats/filetypes.h"
#include "core/store/zarrstore.h"

#include <cstdio>
#include <cstring>

#include "core/base/inputfile.h"
#include "core/formats/registry.h"

namespace vox {

FileKind FileKindOf(const std::string& path)
{
    // The first registered format with this extension decides (the grid
    // file before the Surfer GRID for ".grd").
    const std::string ext = ExtensionOf(path);
    for (const FormatEntry& e : Formats()) {
        if (!e.HasExtension(ext))
            continue;
        switch (e.holds) {
        case Holds::Volume: return std::string(e.id) == "vti" ? FileKind::VtkImage : FileKind::Grid;
        case Holds::Scene: return FileKind::Scene;
        case Holds::Picture: return FileKind::Picture;
        case Holds::Mesh: return FileKind::Vrml;
        default: return FileKind::Points;
        }
    }
    return FileKind::Points;
}

FileKind FileKindOfFile(const std::string& path)
{
    if (IsZarrStore(path)) // a chunked store is a folder, read as a grid
        return FileKind::Grid;
    const FileKind kind = FileKindOf(path);
    if (kind != FileKind::Points)
        return kind;
    char magic[4] = {};
    if (std::FILE* f = OpenRegularForReading(path)) {
        const std::size_t got = std::fread(magic, 1, 4, f);
        std::fclose(f);
        if (got == 4 && std::memcmp(magic, "DSGD", 4) == 0)
            return FileKind::Grid;
    }
    return kind;
}

} // namespace vox
