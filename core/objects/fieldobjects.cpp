/*
 * Chooses a surface file's reader by its content and hands the object dialogs their filters.
 */
#include "core/objects/fieldobjects.h"

#include "core/formats/registry.h"
#include "core/formats/tsurffile.h"
#include "core/objects/objectfiles.h"

namespace vox {

int ReadAnySurface(SceneObject& o, const std::string& path, int band)
{
    bool regular = false;
    const std::string head = ObjectFileHead(path, regular);
    // A path that cannot be opened, or is no regular file, falls through to ReadSurfaceGrid, which
    // then reports on it; band matters only there.
    if (regular && HeadScore(IdentifyTSurf, head) > 0)
        return ReadTriSurface(o, path);
    return ReadSurfaceGrid(o, path, band);
}

std::string SurfaceGridFilter() { return DialogFilter(Dialog::SurfaceGridInput); }

std::string SurfaceFilter() { return DialogFilter(Dialog::SurfaceInput); }

std::string WellPathFilter() { return DialogFilter(Dialog::WellPathInput); }

std::string WellFilter() { return DialogFilter(Dialog::WellLogInput); }

} // namespace vox
