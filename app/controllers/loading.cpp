#include "app/controllers/loading.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QStringList>
#include <sys/stat.h>

#include "app/dialogs/colordialogs.h"
#include "app/settings.h"
#include "app/dialogs/griddingdialog.h"
#include "app/dialogs/volumeopendialog.h"
#include "core/service/shownsteps.h"
#include "core/dialogs/volumeopen.h"
#include "core/base/ui.h"
#include "core/formats/filetypes.h"
#include "core/formats/registry.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/service/shown.h"
#include "core/scene/scenefile.h"
#include "core/formats/vtifile.h"
#include "core/store/budget.h"
#include "core/store/storedoc.h"
#include "core/store/zarrstore.h"
#include "core/volume/loading.h"
#include "core/formats/picturefile.h"

namespace vox::app {

namespace {

std::string fileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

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
    const std::string file = fileSystemPath(path);
    if (IsZarrStore(file)) { // a chunked store is a folder, opened as a volume
        LoadVolumeFile(path);
        c_.surface.redraw();
        c_.surface.notifyCommandState();
        return result;
    }
    struct stat st {};
    const bool regular = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // An empty file is nothing yet: the reader its name gives says so.
    int score = 0;
    const FormatEntry* format = regular && st.st_size > 0 ? IdentifyFile(file, &score) : nullptr;
    constexpr const char* kUnknown = "文件格式不对！无法识别这个文件的内容，它不是程序能打开的任何一种文件。";
    // Bytes no format takes, under a name no format has, or a table's name on
    // bytes that are no text: never shown as lines of text.
    if (regular && st.st_size > 0 && (!format || (format->holds == Holds::Points && score == 0))) {
        Ui::message(kUnknown);
        c_.surface.redraw();
        c_.surface.notifyCommandState();
        return result;
    }
    if (format) {
        switch (format->holds) {
        case Holds::Volume:
            if (std::string(format->id) == "grid" && score == 0) // the grid reader shows a wrong magic that is text
                confirmVolume(path, ReadGridFile(c_.doc, file, true) == GridOk);
            else
                LoadVolumeFile(path);
            break;
        case Holds::Scene:
            result = readSceneFile(path);
            if (result > 0)
                noteOpened(path);
            break;
        case Holds::Picture: openPicture(path); break;
        case Holds::Points: LoadPointFile(path, PrescanSource::FileOpen); break;
        default: Ui::message(score == 0 ? std::string(kUnknown) : "文件格式不对！" + WhereItOpens(*format)); break;
        }
        c_.surface.redraw();
        c_.surface.notifyCommandState();
        return result;
    }
    // Not a readable file: the reader its name gives says so, as it always did.
    switch (FileKindOf(file)) {
    case FileKind::Grid: LoadVolumeFile(path); break;
    case FileKind::Scene:
        result = readSceneFile(path);
        if (result > 0)
            noteOpened(path);
        break;
    case FileKind::Picture: openPicture(path); break;
    case FileKind::VtkImage: LoadVolumeFile(path); break;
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

void DataLoader::LoadVolumeFile(const QString& path)
{
    const std::string file = fileSystemPath(path);
    const std::uint64_t budget = WindowMemoryBudget();
    const FormatEntry* format = IdentifyFile(file);
    if (format && std::string(format->id) == "grid" && QFileInfo(path).isFile() &&
        std::uint64_t(QFileInfo(path).size()) > budget) {
        // Larger than the budget: offered as a chunked store, converted first.
        const QString store = StoreBeside(path);
        const std::string text = "该文件大于内存预算（" + std::to_string(budget >> 20) + " MB），是否先转换为多尺度数据\n" +
                                 fileSystemPath(store) + "\n再打开？";
        if (Ui::message(text, "Voxmira", MsgButtons::YesNo) == MsgResult::Yes) {
            ZarrWriteOptions options;
            options.memoryBudget = budget;
            options.progress = &Ui::progress();
            options.cancellable = true;
            const Result r = ConvertGridFileToZarr(file, fileSystemPath(store), options);
            if (!r) {
                if (!r.cancelled())
                    Ui::message(r.message);
                c_.surface.redraw();
                c_.surface.notifyCommandState();
                return; // stopped or failed: nothing changed
            }
            LoadVolumeFile(store);
            return;
        }
    }
    if (IsZarrStore(file)) {
        // A chunked store: the finest pyramid level whose values and classes fit the display budget.
        int level = 0;
        const bool read = ShowResult(
            ReadStoreLevel(c_.doc, file, -1, &Ui::progress(), kWindowBytesPerNode, &level, WindowDisplayBudget()));
        confirmVolume(path, read);
        if (read && c_.statusMessage && c_.doc.HasVolume()) {
            const std::string note = ShownStoreNote(c_.doc);
            c_.statusMessage(QStringLiteral("多尺度数据：") +
                             (note.empty() ? QStringLiteral("第%1层（%2×%3×%4）")
                                                 .arg(level).arg(c_.doc.grid.nx).arg(c_.doc.grid.ny).arg(c_.doc.grid.nz)
                                           : QString::fromStdString(note)));
        }
        return;
    }
    // SEG-Y, NetCDF, GOCAD Voxet: "打开选项" first where the file offers choices.
    if (const VolumeOpenChoices choices = VolumeOpenChoicesOf(file); choices.kind != VolumeOpenChoices::Kind::None) {
        OpenOptions options;
        if (choices.Ask()) {
            CVolumeOpenDlg dialog(choices, path, c_.dialogs.parent());
            if (c_.dialogs.run(dialog) != QDialog::Accepted)
                return;
            options = dialog.options();
        }
        confirmVolume(path, openWithOptions(file, options));
        return;
    }
    std::string array;
    if (!chooseArray(file, array))
        return;
    confirmVolume(path, OpenVolumeShown(c_.doc, file, array) == 0);
}

bool DataLoader::openWithOptions(const std::string& file, OpenOptions options)
{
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
        return false;
    }
    // What the reader settled otherwise than chosen (world coordinates it could not take).
    if (!volume.notice.empty())
        Ui::message(volume.notice);
    InstallVolume(c_.doc, std::move(volume));
    return true;
}

bool DataLoader::chooseArray(const std::string& file, std::string& array)
{
    const FormatEntry* format = IdentifyFile(file);
    if (!format || std::string(format->id) != "vti")
        return true;
    std::vector<std::string> names;
    std::string chosen;
    if (!ListVtiArrays(file, names, &chosen).ok() || names.size() < 2)
        return true; // one array, or a file the reader refuses with its own message
    QStringList items;
    int current = 0;
    for (const std::string& n : names) {
        if (n == chosen)
            current = int(items.size());
        items << QString::fromStdString(n);
    }
    QInputDialog dialog(c_.dialogs.parent());
    dialog.setWindowTitle(QStringLiteral("选择数据数组"));
    dialog.setLabelText(QStringLiteral("文件中有多个节点数组，请选择要读入的一个："));
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setTextValue(items[current]);
    if (c_.dialogs.run(dialog) != QDialog::Accepted)
        return false;
    array = dialog.textValue().toStdString();
    return true;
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
        result = PrepareVolumeDisplayShown(c_.doc, c_.view, true, cancellable);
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
    if (QFileInfo(path).isFile() && QFileInfo(path).size() > 0) {
        // Only text is a point table: another kind is named with the menu
        // that opens it, unknown bytes are never shown as lines.
        int score = 0;
        const FormatEntry* format = IdentifyFile(fileSystemPath(path), &score);
        const bool table = format && score != 0 &&
                           (format->holds == Holds::Points || format->holds == Holds::WellLog ||
                            format->holds == Holds::Annotations);
        if (!table) {
            Ui::message(format && score != 0 ? "文件格式不对！" + WhereItOpens(*format)
                               : std::string("文件格式不对！无法识别这个文件的内容，它不是文本数据文件。"));
            return;
        }
    }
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
