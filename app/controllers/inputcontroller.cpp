/*
 * Turns the two data-reading commands into calls on the shared loader, which does the reading and
 * the dialogs.
 */
#include "app/controllers/inputcontroller.h"

#include "core/base/ids.h"

namespace vox::app {

CommandHandlers InputController::Handlers()
{
    return {
        {ids::cmd::ReadGridData, [this] { OnReadGridData(); }},
        {ids::cmd::ReadRawData, [this] { OnReadRawData(); }},
    };
}

void InputController::OnReadGridData()
{
    // An empty path means no file was chosen; nothing is loaded then.
    const QString path = c_.dialogs.chooseOpenFile(DataLoader::kGridFilter, QString::fromStdString(c_.doc.gridPath));
    if (!path.isEmpty())
        loader_.LoadVolumeFile(path);
}

void InputController::OnReadRawData()
{
    // The empty path makes LoadPointFile ask for the file itself.
    loader_.LoadPointFile(QString(), PrescanSource::Menu);
}

} // namespace vox::app
