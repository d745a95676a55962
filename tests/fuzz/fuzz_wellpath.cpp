// Well paths: a GOCAD well or a deviation survey as "载入测井数据" reads it
// (ReadWellFile), both parsers on the bytes whatever they hold, and the
// input as the path a LAS log follows.
#include <string_view>

#include "core/formats/wellpath.h"
#include "core/objects/fieldobjects.h"
#include "core/objects/objectlist.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

namespace {

void CheckPath(const WellPathData& w)
{
    fuzz::Require(w.stations.size() % 4 == 0 && !w.stations.empty(), "a path without whole stations");
    for (std::size_t k = 4; k < w.stations.size(); k += 4)
        fuzz::Require(w.stations[k] >= w.stations[k - 4], "measured depth falls along the path");
}

constexpr char kLas[] = "~V\n VERS. 2.0 :\n WRAP. NO :\n~W\n NULL. -999.25 :\n~C\n DEPT.M :\n GR.API :\n~A\n"
                        "0 10\n50 20\n100 -999.25\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    WellPathData w;
    if (ParseGocadWell(bytes, w))
        CheckPath(w);
    if (ParseDeviationSurvey(bytes, w))
        CheckPath(w);

    SceneObject well;
    const int read = fuzz::ReadIntoNewObject(well, [&](SceneObject& o) { return ReadWellFile(o, run.file.path()); },
                                             "a refused well gave no message", "a refused well filled the object");
    if (read >= 0) {
        fuzz::CheckObject(well);
        ViewState view;
        AddObject(doc, view, std::move(well), false);
        fuzz::CheckDocument(doc);
    }

    const fuzz::InputFile las(reinterpret_cast<const std::uint8_t*>(kLas), sizeof kLas - 1);
    SceneObject onPath;
    if (fuzz::ReadIntoNewObject(onPath, [&](SceneObject& o) { return ReadWellFile(o, las.path(), "", run.file.path()); },
                                "a refused path gave no message", "a refused path filled the object") >= 0) {
        fuzz::CheckObject(onPath);
        fuzz::Require(onPath.wellPath.size() == 2 * onPath.nodeValues.size(), "a log on a path without its places");
    }
    // The same through the object dialog: a LAS log read first, then the path laid on it.
    SceneObject log;
    if (ReadWellFile(log, las.path()) > 0) {
        const std::string fresh = fuzz::Snapshot(log);
        if (AttachWellPath(log, run.file.path()) < 0) {
            fuzz::Require(!log.messageText.empty(), "a refused path gave no message");
            log.messageText.clear();
            fuzz::Require(fuzz::Snapshot(log) == fresh, "a refused path changed the log");
        } else {
            fuzz::CheckObject(log);
        }
    }
    fuzz::CheckUiSettled(ui);
    return 0;
}
