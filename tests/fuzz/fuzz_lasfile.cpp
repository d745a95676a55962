// A LAS well log as "载入测井数据" reads it (ReadWellFile into a new object,
// the first curve after the depth, then one named), then AddObject into the
// filled document.
#include "core/formats/lasfile.h"
#include "core/objects/fieldobjects.h"
#include "core/objects/objectlist.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    LasLog las;
    if (ReadLasFile(file.path(), las)) {
        fuzz::Require(las.rows > 0 && las.data.size() == las.rows * las.curves.size(), "LAS rows differ from the data");
        fuzz::Require(!las.curves.empty(), "a LAS log without curves");
    }
    for (const char* curve : {"", "RHOB"}) {
        SceneObject well;
        const int read = fuzz::ReadIntoNewObject(well, [&](SceneObject& o) { return ReadWellFile(o, run.file.path(), curve); },
                                                 "a refused LAS log gave no message", "a refused LAS log filled the object");
        if (read < 0)
            continue;
        fuzz::CheckObject(well);
        fuzz::Require(well.type == kObjectWellLog && std::size_t(read) == well.nodeValues.size(),
                      "a read log's count differs from its samples");
        ViewState view;
        AddObject(doc, view, std::move(well), false);
        fuzz::CheckDocument(doc);
        fuzz::CheckUiSettled(ui);
    }
    return 0;
}
