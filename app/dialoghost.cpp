#include "app/dialoghost.h"

#include <QDialog>
#include <QGuiApplication>

#include "app/dialogs/filedialogs.h"

namespace vox::app {

int DialogHost::run(QDialog& dialog)
{
    if (auto it = runners_.find(std::type_index(typeid(dialog))); it != runners_.end())
        return it->second(dialog);
    // A wait cursor of the operation that opened the dialog must not stand over it.
    const bool overridden = QGuiApplication::overrideCursor() != nullptr;
    if (overridden)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = dialog.exec();
    if (overridden)
        QGuiApplication::restoreOverrideCursor();
    return result;
}

QString DialogHost::chooseOpenFile(const char* filter, const QString& proposed)
{
    if (openChooser_)
        return openChooser_(filter, proposed);
    return getOpenFileName(parent_, filter, proposed);
}

SaveChoice DialogHost::chooseSaveFile(const char* filter, const QString& proposed, const QString& title)
{
    if (saveChooser_)
        return saveChooser_(filter, proposed);
    return getSaveFileName(parent_, filter, proposed, title);
}

} // namespace vox::app
