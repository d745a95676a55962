/*
 * Runs the annotation dialog on a copy of the document's annotations, so that abandoning a step
 * before the dialog is accepted stores nothing, and hands picture copying to
 * CopyPictureToClipboard.
 */
#include "app/controllers/editcontroller.h"

#include <QFile>

#include "app/controllers/pictureout.h"
#include "app/dialogs/postmarkdialog.h"
#include "core/base/ids.h"
#include "core/base/ui.h"
#include "core/formats/postfile.h"

namespace vox::app {

CommandHandlers EditController::Handlers()
{
    return {
        {ids::cmd::PointAnnotation, [this] { OnPointAnnotation(); }},
        {ids::cmd::EditCopy, [this] { CopyPictureToClipboard(c_); }},
    };
}

void EditController::OnPointAnnotation()
{
    if (!c_.view.dataShown()) {
        Ui::message("当前没有正在绘制的图形窗口！");
        return;
    }
    AnnotationSet working = c_.doc.annotations;
    const auto choose = [this, &working] {
        const QString path = c_.dialogs.chooseOpenFile(kPostFileFilter, QString::fromStdString(working.postPath));
        return path.isEmpty() ? std::string() : QFile::encodeName(path).toStdString();
    };
    // Only the local copy has been passed on so far, so returning here leaves the document's
    // annotations as they were.
    if (!PostFileStep(working, choose))
        return;
    // The points lie in the box of what is shown: the grid, or the scattered points.
    const GridHeader box = c_.view.rawPointsShown() ? c_.doc.points.Box() : c_.doc.grid.Header();
    PostMarkModel model(std::move(working), c_.doc.annotations, box);
    CPostMarkDlg dialog(model, c_.dialogs.parent());
    dialog.OnInitDialog();
    if (c_.dialogs.run(dialog) == CPostMarkDlg::kOk)
        c_.doc.annotations = std::move(model.set);
    // Redraws however the dialog ended, because the model also holds the document's own
    // annotations and can clear them without the OK result.
    c_.surface.redraw();
}

} // namespace vox::app
