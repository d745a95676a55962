// A well log text file as "载入测井数据" reads it: ReadWellLog into a new
// object, then AddObject (without placing) into the filled document.
#include "core/base/recording.h"
#include "core/model/viewstate.h"
#include "core/model/voxdoc.h"
#include "core/objects/objectlist.h"
#include "core/objects/sceneobject.h"
#include "core/objects/welllog.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

// A refused input and an accepted one both return 0; a broken rule shows only through the abort in
// Require.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    SceneObject well;
    const int read = fuzz::ReadIntoNewObject(well, [&run](SceneObject& o) { return ReadWellLog(o, run.file.path()); },
                                             "a refused well log gave no message", "a refused well log filled the object");
    // ReadIntoNewObject has already checked the refusal, and the document is still untouched. Past
    // this point read is not negative, so the cast to size_t below cannot wrap.
    if (read < 0)
        return 0;
    fuzz::CheckObject(well);
    fuzz::Require(well.type == kObjectWellLog, "a read well log is of another type");
    fuzz::Require(std::size_t(read) == well.nodeValues.size(), "the count read differs from the depths");
    // A point takes at least 4 bytes, as in "0 1" and its newline; the + 1 allows for a last line
    // without one: 7 bytes may hold 2 points, since 8 <= 8.
    fuzz::Require(well.nodeValues.size() * 4 <= size + 1, "more points than the file has lines");
    fuzz::Require(well.WellName().size() < 64, "a well name longer than its field");
    ViewState view;
    // The well is moved from here, so its own checks have to come before.
    AddObject(doc, view, std::move(well), false);
    fuzz::CheckDocument(doc);
    fuzz::CheckUiSettled(ui);
    return 0;
}
