// A 3D grid file as "添加3D 图元" reads it: ReadGrid3D into a new object,
// then AddObject into the filled document.
#include <cmath>

#include "core/base/recording.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/objects/objectlist.h"
#include "core/objects/sceneobject.h"
#include "core/objects/solid.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

// Runs one input through the solid reader and the object list. The checks on the solid come first,
// because it is moved into the document at the end and can't be inspected afterwards.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    SceneObject solid;
    const int read = fuzz::ReadIntoNewObject(solid, [&run](SceneObject& o) { return ReadGrid3D(o, run.file.path()); },
                                             "a refused 3D grid gave no message", "a refused 3D grid filled the object");
    if (read < 0)
        return 0;
    fuzz::CheckObject(solid);
    fuzz::Require(solid.type == kObjectSolid, "a read 3D grid is no solid");
    fuzz::Require(std::size_t(read) == solid.nodeValues.size() && read > 0, "the count read differs from the nodes");
    // Each node kept must be backed by at least four input bytes, so 16 bytes can give at most 4
    // nodes. A node count claimed in a header can't pass without the data behind it.
    fuzz::Require(solid.nodeValues.size() * 4 <= size, "more nodes than the file holds");
    // Equal bounds pass, since a grid of one constant value has such a range.
    fuzz::Require(std::isfinite(solid.colorMin) && std::isfinite(solid.colorMax) && solid.colorMin <= solid.colorMax,
                  "a colour range that is no range");
    for (double v : solid.nodeValues)
        fuzz::Require(!std::isnan(v), "a node that is no number was kept");
    ViewState view;
    AddObject(doc, view, std::move(solid));
    fuzz::CheckDocument(doc);
    fuzz::CheckUiSettled(ui);
    return 0;
}
