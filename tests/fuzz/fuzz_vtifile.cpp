// VTK image data as "打开" reads it: the array list the window offers, the
// plain reader (nothing shown), then ReadVtiFile into the filled document
// through the open service (the XML read up to the appended section, the
// appended data read from the file as it is decoded), then the preparation
// for both display modes. A refused file leaves the document as it was.
#include <cmath>
#include <string>
#include <vector>

#include "core/service/shownsteps.h"
#include "core/base/recording.h"
#include "core/formats/gridfile.h"
#include "core/formats/vtifile.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/service/open.h"
#include "core/volume/loading.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    std::vector<std::string> names;
    std::string chosen;
    if (ListVtiArrays(file.path(), names, &chosen).ok())
        fuzz::Require(!names.empty(), "an image listed without point arrays");

    VolumeData plain;
    const Result r = ReadVtiData(file.path(), OpenOptions{}, plain);
    fuzz::Require(ui.messages.empty(), "the plain reader showed a message");
    if (!r) {
        fuzz::Require(!r.message.empty(), "a refused image gave no message");
        fuzz::Require(plain.values.empty(), "a refused image handed over values");
    } else {
        fuzz::Require(plain.values.size() == plain.header.NodeCount(), "values that do not fill the image");
    }

    const int read = ReadVtiFile(doc, file.path());
    fuzz::CheckDocument(doc);
    fuzz::CheckUiSettled(ui);
    fuzz::Require((read == VtiOk) == r.ok(), "the plain reader and the document's read disagree");
    if (read != VtiOk) {
        fuzz::Require(!ui.messages.empty(), "a refused .vti file gave no message");
        fuzz::Require(run.Unchanged(), "a refused .vti file changed the document");
        return 0;
    }
    fuzz::Require(ui.messages.empty(), "a .vti file that was read gave a message");
    fuzz::Require(doc.HasVolume() && doc.grid.values.size() == doc.NodeCount(), "a read image without its values");
    fuzz::Require(GeometryUsable(doc.grid.Header()), "extents or value range that are no usable numbers");
    for (float v : doc.grid.values)
        fuzz::Require(std::isfinite(v) && !(v > 1e10f), "a value that is no number or above 1e10 was kept");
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
