/*
 * Shows dialogs modally, or passes them to replacements registered beforehand. Both file questions
 * take the same path: the recent-files object completes the proposed name, a chooser or the real
 * dialog answers, and the folder of the answer is noted for the next question.
 */
#include "app/dialoghost.h"

#include <QDialog>
#include <QGuiApplication>

#include "app/dialogs/filedialogs.h"

namespace vox::app {

int DialogHost::run(QDialog& dialog)
{
    // typeid gives the dialog's actual class, so a class derived from a registered one is not
    // matched.
    if (auto it = runners_.find(std::type_index(typeid(dialog))); it != runners_.end())
        return it->second(dialog);
    // A wait cursor of the operation that opened the dialog must not stand over it.
    const bool overridden = QGuiApplication::overrideCursor() != nullptr;
    // Qt stacks override cursors: the arrow pushed here is popped after exec(), which brings the
    // wait cursor back.
    if (overridden)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = dialog.exec();
    if (overridden)
        QGuiApplication::restoreOverrideCursor();
    return result;
}

QString DialogHost::chooseOpenFile(const char* filter, const QString& proposed)
{
    const QString proposal = recent_.proposal(proposed);
    const QString path = openChooser_ ? openChooser_(filter, proposal) : getOpenFileName(parent_, filter, proposal);
    recent_.noteFolderOf(path);
    return path;
}

SaveChoice DialogHost::chooseSaveFile(const char* filter, const QString& proposed, const QString& title)
{
    const QString proposal = recent_.proposal(proposed);
    // A replacement chooser is not given the title.
    SaveChoice choice = saveChooser_ ? saveChooser_(filter, proposal) : getSaveFileName(parent_, filter, proposal, title);
    recent_.noteFolderOf(choice.path);
    return choice;
}

} // namespace vox::app
