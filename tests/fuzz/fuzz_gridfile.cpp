// The grid file reader as "打开" runs it, then the preparation of the volume
// for both display modes as "图形控制" does after a read.
#include <cmath>

#include "core/service/shownsteps.h"
#include "core/base/recording.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/volume/loading.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

// Reads into a filled document, so that leftovers of the old volume and changes after a refusal
// both show. CheckDocument runs before the result is looked at, because a refused read must leave
// a consistent document too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    const int read = ReadGridFile(doc, file.path(), true);
    fuzz::CheckDocument(doc);
    fuzz::CheckUiSettled(ui);
    if (read != GridOk) {
        fuzz::Require(!ui.messages.empty(), "a refused grid file gave no message");
        // Running out of memory is the one refusal that may leave the document changed; it still
        // owes a message.
        fuzz::Require(read == GridNoMemory || run.Unchanged(), "a refused grid file changed the document");
        return 0;
    }
    fuzz::Require(ui.messages.empty(), "a grid file that was read gave a message");
    fuzz::Require(doc.HasVolume() && doc.grid.values.size() == doc.NodeCount(), "a read grid without its values");
    fuzz::Require(std::isfinite(doc.grid.valueMin) && std::isfinite(doc.grid.valueMax), "a value range that is no number");
    for (float v : doc.grid.values)
        fuzz::Require(!(v > 1e10f), "a value above 1e10 was kept");
    // The fixture holds one slice, so this fails unless the read cleared the slice lists.
    fuzz::Require(doc.slices.total() == 0, "slices of the previous volume survived");

    // Both modes run on the same document, so mode 0 starts from what mode 1 left behind. If a
    // preparation drops the volume, nothing is left for the next mode.
    for (int mode : {1, 0}) {
        doc.display.displayMode = mode;
        ViewState view;
        PrepareVolumeDisplayShown(doc, view);
        fuzz::CheckDocument(doc);
        fuzz::CheckUiSettled(ui);
        if (!doc.HasVolume())
            break;
    }
    return 0;
}
