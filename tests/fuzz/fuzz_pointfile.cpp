// A point file as "读入离散数据" and "打开" read it: the pre-scan (both
// sources), then the gridding dialog's first read and analysis, then a read
// again with other columns and logarithms in which every bad line is skipped.
#include "core/service/shown.h"
#include "core/base/recording.h"
#include "core/dialogs/gridding_model.h"
#include "core/formats/pointfile.h"
#include "core/model/voxdoc.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

namespace {

// Only the sign of read matters here: negative means the points must be gone, anything else means
// they must fit the pre-scan. The point arrays themselves are checked in both cases.
void CheckModel(const DataOrganizeModel& model, const PointFileInfo& info, int read)
{
    fuzz::CheckPoints(model.points);
    if (read < 0) {
        fuzz::Require(model.points.empty(), "a failed read kept points");
        return;
    }
    // Fewer points than lines is fine, since bad lines can be skipped; more would mean that a line
    // was used twice or never counted.
    fuzz::Require(model.points.Count() <= info.lineCount, "more points than the pre-scan counted lines");
    for (int a = 0; a < 3; ++a)
        fuzz::Require(model.distinctCount[std::size_t(a)] == int(model.distinct[std::size_t(a)].size()),
                      "distinct counts differ from their lists");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    PointFileInfo menuInfo, openInfo;
    const int menu = PrescanPointFile(file.path(), PrescanSource::Menu, menuInfo);
    const int open = PrescanPointFile(file.path(), PrescanSource::FileOpen, openInfo);
    fuzz::CheckUiSettled(ui);
    fuzz::Require(menu == open, "the two pre-scans disagree");
    if (menu < 0) {
        // Both pre-scans ran on the same interface, so a refusal leaves exactly one message from
        // each.
        fuzz::Require(ui.messages.size() == 2, "a refused point file gave no message");
        fuzz::Require(menuInfo.path.empty() && menuInfo.columnCount == 0, "a refused pre-scan filled its result");
        fuzz::Require(run.Unchanged(), "a refused point file changed the document");
        return 0;
    }
    fuzz::Require(menuInfo.columnCount >= 3 && menuInfo.lineCount >= 0, "a pre-scan with too few columns");
    fuzz::Require(!menuInfo.hasHeader || menuInfo.columnNames.size() == std::size_t(menuInfo.columnCount),
                  "header names differ from the column count");
    // Text with n line ends splits into at most n + 1 lines, so three bytes that are all line ends
    // give no more than 4.
    fuzz::Require(menuInfo.lineCount <= int(size) + 1, "more lines than the file can hold");

    {
        // The inner block ends the model's life before the last checks, so they also cover what
        // its destruction does.
        DataOrganizeModel model(doc, doc.gridding, menuInfo);
        const int opened = model.Open(); // bad lines: Abort, the default answer
        CheckModel(model, menuInfo, opened);
        if (opened >= 0) {
            // Logarithms and another column, every bad line ignored.
            ui.answers.assign(4096, MsgResult::Ignore);
            for (int q = 0; q < 3; ++q)
                model.OnLogClicked(q, true);
            // The pre-scan guaranteed at least three columns, so this index is 2 or higher.
            model.OnColumnChanged(0, menuInfo.columnCount - 1);
            // The change of column hands back no result here, so an empty point set is taken as a
            // failed read and passed as -1.
            CheckModel(model, menuInfo, model.points.empty() ? -1 : 0);
            model.OnColumnChanged(3, -1);
            CheckModel(model, menuInfo, model.points.empty() ? -1 : 0);
        }
    }
    fuzz::CheckUiSettled(ui);
    fuzz::Require(run.Unchanged(), "reading points changed the document");
    fuzz::CheckDocument(doc);
    return 0;
}
