#include "app/controllers/filecontroller.h"

#include "core/base/ids.h"

namespace vox::app {

CommandHandlers FileController::Handlers()
{
    return {
        {ids::cmd::FileOpen, [this] { OnFileOpen(); }},
        {ids::cmd::FileSaveAs, [this] { saver_.OnFileSaveAs(); }},
        {ids::cmd::DataOutput, [this] { saver_.OnDataOutput(); }},
        {ids::cmd::FilePrint, [this] { printing_.OnPrint(); }},
        {ids::cmd::FilePrintPreview, [this] { printing_.OnPrintPreview(); }},
        {ids::cmd::FilePrintSetup, [this] { printing_.OnPrintSetup(); }},
    };
}

void FileController::OnFileOpen()
{
    const QString path = c_.dialogs.chooseOpenFile(DataLoader::kOpenFilter);
    if (!path.isEmpty())
        loader_.OpenFile(path);
}

} // namespace vox::app
