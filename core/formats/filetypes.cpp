#include "core/formats/filetypes.h"
#include "core/store/zarrstore.h"

#include <cstdio>
#include <cstring>

#include "core/model/toolbox.h"

namespace vox {

FileKind FileKindOf(const std::string& path)
{
    std::string ext = CToolBox::GetExtension(path);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    struct Entry {
        const char* ext;
        FileKind kind;
    };
    static const Entry table[] = {
        {"grd", FileKind::Grid}, {"g3d", FileKind::Scene}, {"jpg", FileKind::Picture}, {"bmp", FileKind::Picture},
        {"wrl", FileKind::Vrml},
        {"vti", FileKind::VtkImage},
    };
    for (const Entry& e : table)
        if (ext == e.ext)
            return e.kind;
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
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        const std::size_t got = std::fread(magic, 1, 4, f);
        std::fclose(f);
        if (got == 4 && std::memcmp(magic, "DSGD", 4) == 0)
            return FileKind::Grid;
    }
    return kind;
}

} // namespace vox
