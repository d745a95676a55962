/*
 * Asks for a path and acts on the kind of file it names: opening goes to the shared DataLoader,
 * saving is dispatched here. An empty path means the dialog gave no choice and ends the command.
 */
#include "app/controllers/filecontroller.h"

#include <QFile>
#include <QFileInfo>

#include "core/base/ids.h"
#include "core/base/ui.h"
#include "core/formats/filetypes.h"
#include "core/formats/vtifile.h"

namespace vox::app {

namespace {

// The extension of each filter of kSaveFilter, in its order.
constexpr const char* kSaveExtensions[] = {"g3d", "wrl", "jpg", "bmp", "vti"};

} // namespace

CommandHandlers FileController::Handlers()
{
    return {{ids::cmd::FileOpen, [this] { OnFileOpen(); }}, {ids::cmd::FileSaveAs, [this] { OnFileSaveAs(); }}};
}

void FileController::OnFileOpen()
{
    const QString path = c_.dialogs.chooseOpenFile(DataLoader::kOpenFilter);
    if (!path.isEmpty())
        loader_.OpenFile(path);
}

void FileController::OnFileSaveAs()
{
    if (!c_.view.dataShown())
        return;
    SaveChoice choice = c_.dialogs.chooseSaveFile(kSaveFilter);
    if (choice.path.isEmpty())
        return;
    // A name typed without an extension gets the one of the filter chosen.
    if (QFileInfo(choice.path).suffix().isEmpty()) {
        // An index outside the table falls back to the first extension. The name "block" with
        // index 4 becomes "block.vti"; with index -1 it becomes "block.g3d".
        const int index = choice.filterIndex >= 0 && choice.filterIndex < int(std::size(kSaveExtensions))
                              ? choice.filterIndex
                              : 0;
        choice.path += QLatin1Char('.') + QLatin1String(kSaveExtensions[index]);
    }
    WaitCursor wait;
    // The final name decides, not the filter: "block.vti" is written as VTK image data whichever
    // filter was selected.
    switch (FileKindOf(choice.path.toStdString())) {
    case FileKind::VtkImage: saveVtkImage(choice.path); break;
    default: Ui::message("暂不支持保存为这种文件：" + choice.path.toStdString()); break;
    }
}

// Refuses while raw points are shown even if the document holds a volume, since the file would not
// match the picture.
bool FileController::saveVtkImage(const QString& path)
{
    if (!c_.doc.HasVolume() || c_.view.rawPointsShown()) {
        Ui::message("只有网格数据能保存为VTK图像数据（.vti）。");
        return false;
    }
    if (WriteVtiFile(QFile::encodeName(path).toStdString(), c_.doc) != VtiOk) {
        Ui::message("写入VTI文件出错！");
        return false;
    }
    c_.statusMessage(QStringLiteral("VTK图像数据已写入：") + path);
    return true;
}

} // namespace vox::app
