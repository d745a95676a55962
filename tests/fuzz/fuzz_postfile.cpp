// A Post file as "点位标注" reads it: the file step counts it, the dialog
// "标注" opens on it and reads the points, other columns and a label column
// are chosen, "确定" reads once more and the copy goes into the document.
#include "core/base/recording.h"
#include "core/dialogs/postmark.h"
#include "core/formats/postfile.h"
#include "core/model/voxdoc.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    // The stored file is gone: "查找文件？" is answered Yes, the file dialog picks the input.
    AnnotationSet working = doc.annotations;
    const bool counted = PostFileStep(working, [&run] { return run.file.path(); });
    fuzz::CheckUiSettled(ui);
    if (!counted) {
        fuzz::Require(ui.messages.size() == 2, "a refused Post file gave no message");
        fuzz::Require(working.postPath == doc.annotations.postPath && working.postLines == doc.annotations.postLines &&
                          working.postFirstLine == doc.annotations.postFirstLine,
                      "a refused Post file changed the dialog's copy");
        fuzz::Require(run.Unchanged(), "a refused Post file changed the document");
        return 0;
    }
    fuzz::Require(working.postColumns >= 2 && working.postLines >= 0, "a counted file with too few columns");
    fuzz::Require(working.postLines <= int(size), "more data lines than the file can hold");

    PostMarkModel model(working, doc.annotations, doc.grid.Header());
    model.Open();
    fuzz::CheckAnnotations(model.set);
    for (int c = 0; c < 4; ++c)
        fuzz::Require(model.Choice(PostMarkModel::Column(c)) >= 0 && model.Choice(PostMarkModel::Column(c)) <= model.set.postColumns,
                      "a chosen column beyond the file's columns");
    fuzz::Require(model.ColumnEntries().size() == std::size_t(model.set.postColumns) + 1, "column list of another size");
    model.OnColumnChanged(PostMarkModel::Text, model.set.postColumns);
    model.OnColumnChanged(PostMarkModel::Y, 2);
    fuzz::CheckAnnotations(model.set);
    model.OnColumnChanged(PostMarkModel::Z, model.set.postColumns + 5); // beyond the file: none
    fuzz::CheckAnnotations(model.set);
    fuzz::CheckUiSettled(ui);
    fuzz::Require(run.Unchanged(), "the dialog changed the document before 确定");

    model.OnOK();
    fuzz::CheckAnnotations(model.set);
    doc.annotations = model.set;
    fuzz::CheckDocument(doc);
    fuzz::CheckUiSettled(ui);
    return 0;
}
