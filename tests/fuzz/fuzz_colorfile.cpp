// A colour file (".clr" or ".lvl", told apart by its first line) as "Load"
// of the colour table reads it into the document's scale.
#include "core/base/recording.h"
#include "core/dialogs/colortable.h"
#include "core/model/voxdoc.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::DocumentRun run(data, size);
    auto& [file, ui, doc, before] = run;

    ColorTableModel table(doc.colorScale);
    const int read = table.Load(file.path());
    fuzz::CheckScale(doc.colorScale);
    fuzz::CheckUiSettled(ui);
    if (read <= 0) {
        fuzz::Require(run.Unchanged(), "a refused colour file changed the scale");
        return 0;
    }
    fuzz::Require(doc.colorScale.count == read && table.rowCount() == read, "entries read differ from the scale");
    for (int row = 1; row <= table.rowCount(); ++row)
        for (int c = 0; c < ColorTableModel::ColumnCount; ++c)
            (void)table.cell(row, c);
    fuzz::Require(table.ReadGrid() == read, "the rows of a read scale do not read back");
    fuzz::CheckDocument(doc);
    return 0;
}
