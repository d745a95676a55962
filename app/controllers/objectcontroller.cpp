/*
 * Adds surfaces, slices, 3D grids, wells and terrain to the scene and toggles the dialog that
 * adjusts them. The loading commands share one path: ask for a file, settle a band, property or
 * curve where the file offers several, read under a wait cursor, and then let added() refresh the
 * list, the picture and the command state. Leaving at a question ends the command before the
 * document is touched. The open dialog is shared state: every addition refills its list through
 * Sync.
 */
#include "app/controllers/objectcontroller.h"

#include <QDialog>
#include <QEvent>
#include <QFile>

#include "app/dialogs/colordialogs.h"
#include "app/dialogs/curvechoicedialog.h"
#include "app/dialogs/objectadjustdialog.h"
#include "core/base/ids.h"
#include "core/base/ui.h"
#include "core/formats/gdalraster.h"
#include "core/formats/lasfile.h"
#include "core/formats/tsurffile.h"
#include "core/objects/fieldobjects.h"
#include "core/objects/objectlist.h"

namespace vox::app {

namespace {

// Keeps the dialog over the panel when the panel changes size.
class FollowPanel : public QObject {
public:
    FollowPanel(QWidget* dialog, QObject* parent) : QObject(parent), dialog_(dialog) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The QPointer turns null once the dialog is destroyed, so a late resize of the panel does
        // no harm.
        if (event->type() == QEvent::Resize && dialog_)
            dialog_->setGeometry(static_cast<QWidget*>(watched)->rect());
        // False lets the panel handle the event as usual; the filter only listens.
        return false;
    }

private:
    QPointer<QWidget> dialog_;
};

} // namespace

// The panel comes as a function because it is asked for each time the dialog opens, not when the
// controller is built.
ObjectController::ObjectController(ControllerContext context, std::function<QWidget*()> panel)
    : c_(context), panel_(std::move(panel))
{
}

ObjectController::~ObjectController()
{
    delete dialog_;
}

CObjectAdjustDlg* ObjectController::dialog() const { return dialog_; }

CommandHandlers ObjectController::Handlers()
{
    using namespace ids::cmd;
    // The handlers capture this, so the controller must outlive their registration.
    return {{AddGridSurface, [this] { OnAddGridSurface(); }}, {AddGridSlice, [this] { OnAddGridSlice(); }},
            {OverlayTerrain, [this] { OnOverlayTerrain(); }}, {Add3DObject, [this] { OnAdd3DObject(); }},
            {LoadWellLog, [this] { OnLoadWellLog(); }},       {AdjustObjects, [this] { OnAdjustObjects(); }}};
}

std::string ObjectController::chooseFile(const char* filter)
{
    const QString path = c_.dialogs.chooseOpenFile(filter);
    // The readers take a path in the file system's own encoding. An empty string tells the callers
    // that no file was chosen.
    return path.isEmpty() ? std::string() : QFile::encodeName(path).toStdString();
}

void ObjectController::added()
{
    Sync();
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

// Returns a band number counted from 1, or 0 when the user cancels. Picking the second of three
// rows gives chosen() 1 and so band 2.
int ObjectController::chooseBand(const std::string& path)
{
    // Surfer GRIDs, TSurf and single-band rasters have nothing to choose.
    const std::vector<std::string> bands = GdalRasterBands(path);
    // With no band listed or just one, band 1 is used without asking.
    if (bands.size() < 2)
        return 1;
    std::vector<CCurveChoiceDlg::Curve> rows;
    for (std::size_t b = 0; b < bands.size(); ++b)
        rows.push_back({"波段" + std::to_string(b + 1), "", bands[b]});
    CCurveChoiceDlg choice(rows, c_.dialogs.parent(), QStringLiteral("选择波段"),
                           QStringLiteral("该栅格文件有多个波段，请选择作为网格值的波段："));
    if (c_.dialogs.run(choice) != QDialog::Accepted)
        return 0;
    return choice.chosen() + 1;
}

void ObjectController::addGrid(bool slice)
{
    // A surface may be any 2D grid or a triangulated surface; a slice a 2D grid.
    const std::string path = chooseFile((slice ? SurfaceGridFilter() : SurfaceFilter()).c_str());
    if (path.empty())
        return;
    // A TSurf with vertex properties: its own colour or one of them.
    std::string property;
    TSurfData tsurf;
    // For a slice the TSurf read is skipped, so tsurf stays empty and the grid route below is
    // taken.
    if (!slice && ReadTSurfFile(path, tsurf) && !tsurf.propertyNames.empty()) {
        std::vector<CCurveChoiceDlg::Curve> rows{{"按曲面颜色", "", ""}};
        for (const std::string& name : tsurf.propertyNames)
            rows.push_back({name, "", ""});
        CCurveChoiceDlg choice(rows, c_.dialogs.parent(), QStringLiteral("选择曲面颜色"),
                               QStringLiteral("按曲面自身的颜色，或按顶点属性和色标着色："));
        if (c_.dialogs.run(choice) != QDialog::Accepted)
            return;
        // Row 0 is the surface's own colour and leaves property empty; the rows after it are
        // vertex properties, passed on by name.
        if (choice.chosen() > 0)
            property = choice.chosenMnemonic();
    }
    // A triangulated surface has no bands, so it gets 1 and passes the check below.
    const int band = tsurf.triangles.empty() ? chooseBand(path) : 1;
    if (band < 1)
        return;
    SceneObject o;
    {
        WaitCursor wait;
        const int read = slice ? ReadGridSlice(o, path, band)
                         : !tsurf.triangles.empty() ? ReadTriSurface(o, path, property)
                                                   : ReadAnySurface(o, path, band);
        // The object is still local here, so a refused file leaves the scene as it was; the
        // reader's reason is in messageText.
        if (read < 0) {
            Ui::message(o.messageText, "错误！");
            return;
        }
    }
    if (slice) {
        // Values shown as a slice end what could be undone.
        c_.doc.undo = UndoCopy{};
    }
    AddObject(c_.doc, c_.view, std::move(o));
    added();
}

void ObjectController::OnAddGridSurface() { addGrid(false); }

void ObjectController::OnAddGridSlice() { addGrid(true); }

void ObjectController::OnOverlayTerrain()
{
    // Checked here because the command's rule reads only the display mode.
    if (!c_.doc.HasVolume())
        return;
    const std::string path = chooseFile(SurfaceGridFilter().c_str());
    if (path.empty())
        return;
    const int band = chooseBand(path);
    if (band < 1)
        return;
    {
        WaitCursor wait;
        // On a nonzero result the list, picture and command state are still refreshed, but the
        // cutting bounds are not shown anew.
        if (LayTerrain(c_.doc, path, band) != 0) {
            added();
            return;
        }
    }
    c_.surface.showBounds();
    added();
}

void ObjectController::OnAdd3DObject()
{
    const std::string path = chooseFile(kGridFilter);
    if (path.empty())
        return;
    SceneObject o;
    {
        WaitCursor wait;
        if (ReadGrid3D(o, path) < 0) {
            Ui::message(o.messageText, "错误！");
            return;
        }
    }
    AddObject(c_.doc, c_.view, std::move(o));
    added();
}

void ObjectController::OnLoadWellLog()
{
    const std::string path = chooseFile(WellFilter().c_str());
    if (path.empty())
        return;
    // A LAS file of several log curves: the user chooses the one shown.
    std::string curve;
    {
        LasLog las;
        // Curve 0 of a LAS file is its index, usually depth, so a choice exists only from three
        // curves up. DEPT, GR and RHOB offer GR and RHOB; DEPT and GR ask nothing and leave curve
        // empty.
        if (ReadLasFile(path, las) && las.curves.size() > 2) {
            std::vector<CCurveChoiceDlg::Curve> curves;
            for (std::size_t k = 1; k < las.curves.size(); ++k)
                curves.push_back({las.curves[k].mnemonic, las.curves[k].unit, las.curves[k].description});
            CCurveChoiceDlg choice(curves, c_.dialogs.parent());
            if (c_.dialogs.run(choice) != QDialog::Accepted)
                return;
            // The mnemonic is passed on instead of the row, so the skipped index curve needs no
            // offset.
            curve = choice.chosenMnemonic();
        }
    }
    SceneObject o;
    {
        WaitCursor wait;
        if (ReadWellFile(o, path, curve) < 0) {
            Ui::message(o.messageText);
            return;
        }
    }
    // A well keeps its place and size: no placement step.
    AddObject(c_.doc, c_.view, std::move(o), false);
    added();
}

void ObjectController::OnAdjustObjects()
{
    // The command is a toggle: with the dialog open it closes it. This comes before the test for
    // shown data, so the dialog can be closed even when nothing is shown any more.
    if (dialog_) {
        delete dialog_;
        resizeWatcher_ = nullptr; // went with the dialog
        c_.surface.redraw();
        return;
    }
    if (!c_.view.dataShown()) {
        Ui::message("当前没有正在绘制的图形窗口！");
        return;
    }
    QWidget* panel = panel_ ? panel_() : nullptr;
    // The hooks give the dialog redrawing, file choice and colour editing without knowing the
    // controller. Several capture this, which holds because the destructor deletes the dialog.
    ObjectDialogHooks hooks;
    hooks.redraw = [this] { c_.surface.redraw(); };
    hooks.chooseFile = [this](const char* filter) { return chooseFile(filter); };
    hooks.editColors = [this](ColorScale& scale) {
        CColorManageDlg manager(c_.dialogs.parent());
        manager.setEntries(scale);
        if (c_.dialogs.run(manager) != QDialog::Accepted)
            return false;
        // Only these three fields are taken over, and only after OK; anything else in the scale
        // keeps its value.
        scale.count = manager.scale().count;
        scale.values = manager.scale().values;
        scale.colors = manager.scale().colors;
        return true;
    };
    hooks.chooseColor = standardColorChooser(c_.dialogs.parent());
    dialog_ = new CObjectAdjustDlg(c_.doc, std::move(hooks), panel);
    if (panel) {
        dialog_->setGeometry(panel->rect());
        // The dialog owns the watcher, so deleting the dialog deletes it too, and Qt then drops
        // the filter from the panel.
        resizeWatcher_ = new FollowPanel(dialog_, dialog_);
        panel->installEventFilter(resizeWatcher_);
    }
    dialog_->raise();
    dialog_->show();
    shownRows_ = ObjectListRows(c_.doc).size();
}

void ObjectController::Sync()
{
    // With the dialog closed there is no list to refill; opening it later counts the rows afresh.
    if (!dialog_)
        return;
    // Rows come and go with commands (a new volume drops the terrain): refill.
    dialog_->RefreshList();
    shownRows_ = ObjectListRows(c_.doc).size();
}

} // namespace vox::app
