#include "core/formats/filetypes.h"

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
        {"vti", FileKind::VtkImage},
    };
    for (const Entry& e : table)
        if (ext == e.ext)
            return e.kind;
    return FileKind::Points;
}

} // namespace vox
