#include "app/controllers/loading.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "app/dialogs/colordialogs.h"
#include "app/settings.h"
#include "app/dialogs/griddingdialog.h"
#include "app/dialogs/volumeopendialog.h"
#include "core/dialogs/volumeopen.h"
#include "core/formats/registry.h"
#include "core/base/ui.h"
#include "core/formats/filetypes.h"
#include "core/formats/gridfile.h"
#include "core/formats/scenefile.h"
#include "core/formats/vtifile.h"
#include "core/store/budget.h"
#include "core/store/storedoc.h"
#include "core/store/zarrstore.h"
#include "core/volume/loading.h"
#include "render/image_io.h"

namespace vox::app {

namespace {

std::string fileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The memory the window's work on large volumes may use: "memory/budget" of
// the settings ("512M", "4G"), else half of the available memory.
std::uint64_t WindowMemoryBudget()
{
    std::uint64_t bytes = 0;
    const QString text = OpenSettings()->value(QStringLiteral("memory/budget")).toString().trimmed();
    return !text.isEmpty() && ParseMemorySize(text.toStdString(), bytes) ? bytes : MemoryBudget();
}

// The store a grid file larger than the budget is converted into: beside it, "NAME.zarr".
QString StoreBeside(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".zarr"));
}

// Whether the document still holds what the view shows.
bool ShownDataPresent(const CVoxDoc& doc, const ViewState& view)
{
    switch (view.shown) {
    case Shown::Grid: return doc.HasVolume();
    case Shown::Points: return !doc.points.empty();
    case Shown::Nothing:
    case Shown::Objects: return true;
    }
    return true;
}

} // namespace

void DataLoader::resetForNewData()
{
    ResetViewForNewData(c_.view);
    c_.surface.showBounds();
}

void DataLoader::showNothing()
{
    c_.view.shown = Shown::Nothing;
    c_.surface.clearLayers();
}

int DataLoader::OpenFile(const QString& path)
{
    resetForNewData();
    int result = 1;
    if (const FormatEntry* e = IdentifyFile(fileSystemPath(path));
        e && (std::string(e->id) == "segy" || std::string(e->id) == "netcdf" || std::string(e->id) == "voxet")) {
        LoadFieldVolume(path);
        c_.surface.redraw();
        c_.surface.notifyCommandState();
        return result;
    }
    switch (FileKindOfFile(fileSystemPath(path))) {
    case FileKind::Grid: LoadGridFile(path, true); break;
    case FileKind::Scene:
        result = readSceneFile(path);
        if (result > 0)
            noteOpened(path);
        break;
    case FileKind::Picture: openPicture(path); break;
    case FileKind::VtkImage: LoadVtiFile(path); break;
    case FileKind::Vrml: // a world is written, not read: taken for a point file like any other name
    case FileKind::Points: LoadPointFile(path, PrescanSource::FileOpen); break;
    }
    c_.surface.redraw();
    c_.surface.notifyCommandState();
    return result;
}

void DataLoader::noteOpened(const QString& path)
{
    if (c_.fileOpened)
        c_.fileOpened(path);
}

void DataLoader::LoadGridFile(const QString& path, bool showMagic)
{
    const std::uint64_t budget = WindowMemoryBudget();
    if (!IsZarrStore(fileSystemPath(path)) && QFileInfo(path).isFile() && std::uint64_t(QFileInfo(path).size()) > budget) {
        // Larger than the budget: offered as a chunked store, converted first.
        const QString store = StoreBeside(path);
        const std::string text = "该文件大于内存预算（" + std::to_string(budget >> 20) + " MB），是否先转换为多尺度数据\n" +
                                 fileSystemPath(store) + "\n再打开？";
        if (Ui::message(text, "Voxmira", MsgButtons::YesNo) == MsgResult::Yes) {
            ZarrWriteOptions options;
            options.memoryBudget = budget;
            options.progress = &Ui::progress();
            options.cancellable = true;
            const Result r = ConvertGridFileToZarr(fileSystemPath(path), fileSystemPath(store), options);
            if (!r) {
                if (!r.cancelled())
                    Ui::message(r.message);
                c_.surface.redraw();
                c_.surface.notifyCommandState();
                return; // stopped or failed: nothing changed
            }
            LoadGridFile(store, showMagic);
            return;
        }
    }
    if (IsZarrStore(fileSystemPath(path))) {
        // A chunked store: the finest pyramid level whose values and classes fit the display budget.
        int level = 0;
        const bool read = ReadStoreLevel(c_.doc, fileSystemPath(path), -1, 5.0, &level,
                                         std::min<std::uint64_t>(budget, DisplayBudget())) == GridOk;
        confirmVolume(path, read);
        if (read && c_.statusMessage)
            c_.statusMessage(QStringLiteral("多尺度数据：第%1层（%2×%3×%4）")
                                 .arg(level).arg(c_.doc.grid.nx).arg(c_.doc.grid.ny).arg(c_.doc.grid.nz));
        return;
    }
    confirmVolume(path, ReadGridFile(c_.doc, fileSystemPath(path), showMagic) == GridOk);
}

void DataLoader::LoadVtiFile(const QString& path)
{
    confirmVolume(path, ReadVtiFile(c_.doc, fileSystemPath(path)) == VtiOk);
}

void DataLoader::LoadFieldVolume(const QString& path)
{
    const std::string file = fileSystemPath(path);
    const VolumeOpenChoices choices = VolumeOpenChoicesOf(file);
    OpenOptions options;
    if (choices.Ask()) {
        CVolumeOpenDlg dialog(choices, path, c_.dialogs.parent());
        if (c_.dialogs.run(dialog) != QDialog::Accepted)
            return;
        options = dialog.options();
    }
    options.progress = &Ui::progress();
    options.cancellable = true;
    VolumeData volume;
    Result read;
    {
        WaitCursor wait;
        read = OpenVolumeFile(file, options, volume);
    }
    if (!read) {
        if (!read.cancelled())
            Ui::message(read.message);
        confirmVolume(path, false);
        return;
    }
    if (!volume.notice.empty())
        Ui::message(volume.notice);
    c_.doc.ClearVolume();
    c_.doc.grid.SetHeader(volume.header);
    c_.doc.grid.values = std::move(volume.values);
    c_.doc.ResetSliceState();
    c_.doc.SpreadColorScale();
    confirmVolume(path, true);
}

void DataLoader::confirmVolume(const QString& path, bool read)
{
    if (!read) {
        // Refused before anything changed, the previous volume stays; but a
        // read that had to release it first leaves nothing to show.
        if (!ShownDataPresent(c_.doc, c_.view))
            showNothing();
        c_.surface.redraw();
        c_.surface.notifyCommandState();
        return;
    }
    noteOpened(path);
    // The previous volume is gone: nothing is drawn until the new one is
    // ready, and its layer boxes go (the picture is painted while the new
    // one's classes and surfaces are built, to offer "取消").
    c_.view.shown = Shown::Nothing;
    c_.surface.clearLayers();
    c_.surface.redraw();
    CGraphControlDlg dialog(c_.doc, c_.dialogs.parent());
    const bool accepted = c_.dialogs.run(dialog) == QDialog::Accepted;
    // Stopping the work that prepares the display drops the file as the
    // dialog's Cancel does.
    if (!accepted || ShowPreparedVolume(true) == Prepared::Cancelled) {
        c_.doc.ClearVolume();
        showNothing();
    }
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

DataLoader::Prepared DataLoader::ShowPreparedVolume(bool cancellable)
{
    int result = 0;
    {
        WaitCursor wait;
        // While the work lets the window paint (to offer "取消"), the picture
        // shows only its background: the document is being rebuilt.
        SuspendDrawing suspended(c_.view);
        // A failure has shown its message; the volume may still be shown without its surfaces.
        result = PrepareVolumeDisplay(c_.doc, c_.view, true, cancellable);
    }
    if (!c_.view.dataShown()) {
        c_.surface.clearLayers();
        return result == kWorkCancelled ? Prepared::Cancelled : Prepared::Failed;
    }
    c_.surface.showLayers();
    return Prepared::Shown;
}

void DataLoader::LoadPointFile(const QString& given, PrescanSource source)
{
    const QString path = given.isEmpty() ? c_.dialogs.chooseOpenFile(kPointFileFilter) : given;
    if (path.isEmpty())
        return;
    WaitCursor wait;
    PointFileInfo info;
    {
        // Nothing is painted while the file is looked at; a file refused
        // here leaves everything as it was.
        SuspendDrawing suspended(c_.view);
        if (PrescanPointFile(fileSystemPath(path), source, info) < 0)
            return;
    }
    int ended = QDialog::Rejected;
    {
        CDataOrganizeDlg dialog(c_.doc, std::move(info), &c_.view, c_.dialogs.parent());
        // Listed among the recent files once the points were read.
        if (dialog.OnInitDialog() >= 0) {
            noteOpened(path);
            ended = c_.dialogs.run(dialog);
        }
        if (ended == CDataOrganizeDlg::kGridWritten && dialog.outcome().written())
            c_.statusMessage(QStringLiteral("网格文件已写入：") + QString::fromStdString(dialog.outcome().path));
    }
    if (ended == CDataOrganizeDlg::kPointsShown && c_.view.rawPointsShown())
        c_.surface.showLayers();
    else if (!ShownDataPresent(c_.doc, c_.view))
        showNothing();
    c_.surface.showBounds();
    c_.surface.redraw();
    c_.surface.notifyCommandState();
}

void DataLoader::openPicture(const QString& path)
{
    RgbPicture picture;
    {
        WaitCursor wait;
        if (!ReadPicture(fileSystemPath(path), picture)) {
            // Nothing changes; the user learns why nothing is shown.
            Ui::message("文件格式不对！");
            return;
        }
    }
    QImage image(picture.rgb.data(), picture.width, picture.height, picture.width * 3, QImage::Format_RGB888);
    c_.doc.ClearVolume();
    showNothing();
    c_.surface.showPicture(image.copy());
}

int DataLoader::readSceneFile(const QString& path)
{
    if (ReadSceneFile(fileSystemPath(path), c_.doc, c_.view) != SceneOk) {
        // The file was refused before anything changed.
        if (!ShownDataPresent(c_.doc, c_.view))
            showNothing();
        return 0;
    }
    if (c_.view.dataShown())
        c_.surface.showRestoredScene();
    else
        showNothing();
    return 1;
}

} // namespace vox::app
