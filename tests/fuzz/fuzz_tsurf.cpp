// A GOCAD TSurf as "添加Surfer GRID曲面" reads it (ReadTriSurface into a new
// object, in its own colour and by a property), AddObject into the filled
// document, and the object as the mesh it is written as.
#include "core/scene/meshexport.h"
#include "core/objects/fieldobjects.h"
#include "core/objects/objectlist.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    for (const char* property : {"", "a"}) {
        SceneObject surface;
        const int read = fuzz::ReadIntoNewObject(
            surface, [&](SceneObject& o) { return ReadTriSurface(o, run.file.path(), property); },
            "a refused TSurf gave no message", "a refused TSurf filled the object");
        if (read < 0)
            continue;
        fuzz::CheckObject(surface);
        fuzz::Require(surface.type == kObjectTriSurface && std::size_t(read) * 3 == surface.triangles.size(),
                      "a read TSurf's count differs from its triangles");
        const ExportMesh mesh = ObjectMesh(surface, "t");
        fuzz::Require(mesh.sides.size() == std::size_t(read) && mesh.xyz.size() == surface.nodeValues.size(),
                      "the mesh of a TSurf lost triangles or vertices");
        ViewState view;
        AddObject(doc, view, std::move(surface));
        fuzz::CheckDocument(doc);
        fuzz::CheckUiSettled(ui);
    }
    return 0;
}
