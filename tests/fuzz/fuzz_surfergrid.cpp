// A Surfer 6/7 GRID as the scene objects read it: "添加Surfer GRID曲面"
// (ReadSurferGrid, then AddObject), the overlay of the object dialog
// (LoadOverlayGrid, on a surface of the file's own size and on one of 3 x 2
// nodes) and "叠加地形" (LayTerrain on the filled volume).
#include "core/base/recording.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/objects/objectlist.h"
#include "core/objects/sceneobject.h"
#include "core/objects/surface.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

namespace {

// Loads the input as an overlay of `surface`: all or nothing.
void Overlay(SceneObject& surface, const std::string& path, bool mustFit)
{
    const std::string before = fuzz::Snapshot(surface);
    const int read = LoadOverlayGrid(surface, path);
    fuzz::CheckObject(surface);
    if (read < 0) {
        fuzz::Require(!mustFit, "a GRID read as a surface was refused as its own overlay");
        fuzz::Require(!surface.messageText.empty(), "a refused overlay gave no message");
        surface.messageText.clear();
        fuzz::Require(fuzz::Snapshot(surface) == before, "a refused overlay changed the surface");
        return;
    }
    fuzz::Require(read == surface.nCol * surface.nRow, "an overlay's count differs from the surface's");
    fuzz::Require(surface.overlayValues.size() == surface.nodeValues.size(), "an overlay of another size was taken");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    SceneObject fitted = fuzz::SurfaceFixture();
    Overlay(fitted, file.path(), false);

    SceneObject surface;
    const int read = fuzz::ReadIntoNewObject(surface, [&run](SceneObject& o) { return ReadSurferGrid(o, run.file.path()); },
                                             "a refused GRID gave no message", "a refused GRID filled the object");
    if (read >= 0) {
        fuzz::CheckObject(surface);
        fuzz::Require(read == surface.nCol * surface.nRow && surface.nCol > 0 && surface.nRow > 0,
                      "a read GRID's count differs from its nodes");
        fuzz::Require(surface.type == kObjectSurface, "a read GRID is no surface");
        Overlay(surface, file.path(), true);
        ViewState view;
        AddObject(doc, view, std::move(surface));
        fuzz::CheckDocument(doc);
        fuzz::Require(view.dataShown(), "an added surface is not shown");
        fuzz::CheckUiSettled(ui);
        fuzz::FillDocument(doc);
    }

    const int laid = LayTerrain(doc, file.path());
    fuzz::CheckDocument(doc);
    fuzz::CheckUiSettled(ui);
    if (laid != 0) {
        fuzz::Require(!ui.messages.empty(), "a refused terrain gave no message");
        fuzz::Require(run.Unchanged(), "a refused terrain changed the document");
        return 0;
    }
    fuzz::Require(doc.terrain.has_value(), "a laid terrain is missing");
    return 0;
}
