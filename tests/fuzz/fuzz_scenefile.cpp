// A scene file as "打开" reads it: ReadSceneFile into the filled document and
// a view that shows it. A refused file leaves both as they were.
#include "core/base/recording.h"
#include "core/scene/scenefile.h"
#include "core/service/open.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

// Reads a scene over a document and a view that already have contents, and compares both with
// snapshots taken beforehand. A refusal has to leave the two of them alone, not just the document.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;
    ViewState view;
    // These values are set before the snapshot, so that a refused read which resets or partly
    // fills the view shows up as a difference.
    view.shown = Shown::Grid;
    view.angleX = 30, view.angleY = -15, view.viewDistance = 7;
    view.cutX2 = view.cutY2 = view.cutZ2 = 1;
    view.layerStates.fill(LayerShown);
    const std::string viewBefore = fuzz::Snapshot(view);

    SceneFileInfo info;
    const int read = ReadSceneFile(file.path(), doc, view, &info);
    fuzz::CheckDocument(doc);
    fuzz::CheckUiSettled(ui);
    if (read != SceneOk) {
        fuzz::Require(!ui.messages.empty(), "a refused scene file gave no message");
        // Only a lack of memory excuses a changed document or view, as the read may then stop
        // halfway.
        fuzz::Require(read == SceneNoMemory || run.Unchanged(), "a refused scene file changed the document");
        fuzz::Require(read == SceneNoMemory || fuzz::Snapshot(view) == viewBefore, "a refused scene file changed the view");
        return 0;
    }
    fuzz::Require(info.version == kSceneVersion || info.version == kSceneVersionOld, "a scene of an unknown version was read");
    fuzz::Require(doc.HasVolume(), "a read scene without its volume");
    // The file may bring fewer layer states than the view has room for, but not more.
    fuzz::Require(info.layerStates.size() <= std::size_t(ViewState::kMaxLayers), "more layer states than layers");
    for (int s : view.layerStates)
        fuzz::Require(s >= LayerHidden && s <= LayerTransparent, "a layer state that is none");
    return 0;
}
