// VTK image data as "打开" reads it: ReadVtiFile into the filled document
// (the XML read up to the appended section, the appended data read from the
// file as it is decoded), then the preparation for display. A refused file
// leaves the document as it was.
#include <cmath>

#include "core/base/recording.h"
#include "core/formats/gridfile.h"
#include "core/formats/vtifile.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/volume/loading.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    const int read = ReadVtiFile(doc, file.path());
    fuzz::CheckDocument(doc);
    fuzz::CheckUiSettled(ui);
    if (read != VtiOk) {
        fuzz::Require(!ui.messages.empty(), "a refused .vti file gave no message");
        fuzz::Require(run.Unchanged(), "a refused .vti file changed the document");
        return 0;
    }
    fuzz::Require(ui.messages.empty(), "a .vti file that was read gave a message");
    fuzz::Require(doc.HasVolume() && doc.grid.values.size() == doc.NodeCount(), "a read image without its values");
    fuzz::Require(GeometryUsable(doc.grid.Header()), "extents or value range that are no usable numbers");
    for (float v : doc.grid.values)
        fuzz::Require(std::isfinite(v), "a value that is no number was kept");
    ViewState view;
    PrepareVolumeDisplay(doc, view);
    fuzz::CheckDocument(doc);
    fuzz::CheckUiSettled(ui);
    return 0;
}
