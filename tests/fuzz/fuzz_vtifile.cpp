// A ".vti" file as "打开" reads it through the open service (the plain
// reader, then the document), then the preparation of the volume for both
// display modes, and the array list the window offers.
#include <cmath>
#include <string>
#include <vector>

#include "core/base/recording.h"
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
        return 0;
    }
    fuzz::Require(plain.values.size() == plain.header.NodeCount(), "values that do not fill the image");
    for (float v : plain.values)
        fuzz::Require(!std::isnan(v) && !(v > 1e10f), "a value that is no number or above 1e10 was kept");

    const int read = ReadVtiFile(doc, file.path());
    fuzz::CheckDocument(doc);
    fuzz::CheckUiSettled(ui);
    fuzz::Require(read == VtiOk, "the image read once was refused the second time");
    fuzz::Require(doc.HasVolume() && doc.grid.values.size() == doc.NodeCount(), "a read image without its values");
    for (int mode : {1, 0}) {
        doc.display.displayMode = mode;
        ViewState view;
        PrepareVolumeDisplay(doc, view);
        fuzz::CheckDocument(doc);
        fuzz::CheckUiSettled(ui);
        if (!doc.HasVolume())
            break;
    }
    return 0;
}
