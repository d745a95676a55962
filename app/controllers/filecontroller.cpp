#include "app/controllers/filecontroller.h"

#include "core/base/ids.h"

namespace vox::app {

CommandHandlers FileController::Handlers()
{
    return {{ids::cmd::FileOpen, [this] { OnFileOpen(); }}};
}

void FileController::OnFileOpen()
{
    const QString path = c_.dialogs.chooseOpenFile(DataLoader::kOpenFilter);
    if (!path.isEmpty())
        loader_.OpenFile(path);
}

} // namespace vox::app
