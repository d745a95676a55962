#pragma once
// Where every dialog of the window runs. A dialog is built by the command
// that needs it and handed here ready to run; the host shows it modally, or
// gives it to a runner that tests (or batch code) put in for its type, to
// decide without a window waiting for the user. The open-file dialog is
// asked for here too, for the same reason.
#include <QString>
#include <functional>
#include <map>
#include <typeindex>
#include <typeinfo>

#include "app/dialogs/filedialogs.h"
#include "app/recentfiles.h"

class QDialog;
class QWidget;

namespace vox::app {

class DialogHost {
public:
    explicit DialogHost(QWidget* parent) : parent_(parent) {}

    // The window the dialogs belong to.
    QWidget* parent() const { return parent_; }

    // Runs the dialog and returns how it ended (QDialog::Accepted, Rejected
    // or the result the dialog set).
    int run(QDialog& dialog);

    // From now on dialogs of exactly type D go to runner instead of the user.
    template <class D>
    void onDialog(std::function<int(D&)> runner)
    {
        runners_[std::type_index(typeid(D))] = [r = std::move(runner)](QDialog& d) { return r(static_cast<D&>(d)); };
    }

    // Asks for a file to open: (filter in "desc|pattern|...||" form, proposed
    // name) → path, "" on cancel. The default shows the open-file dialog.
    // Both file questions propose the folder of the last file opened or
    // saved (a proposed name without a folder goes there), and remember the
    // folder of the file chosen.
    using FileChooser = std::function<QString(const char* filter, const QString& proposed)>;
    QString chooseOpenFile(const char* filter, const QString& proposed = QString());
    void setOpenFileChooser(FileChooser chooser) { openChooser_ = std::move(chooser); }

    // Asks for a file to write: (filter, proposed name) → the path ("" on
    // cancel) and the filter chosen. The default shows the save-file dialog,
    // with the title given ("另存为" when none).
    using SaveChooser = std::function<SaveChoice(const char* filter, const QString& proposed)>;
    SaveChoice chooseSaveFile(const char* filter, const QString& proposed = QString(), const QString& title = QString());
    void setSaveFileChooser(SaveChooser chooser) { saveChooser_ = std::move(chooser); }

    // The recent files and the last folder.
    RecentFiles& recentFiles() { return recent_; }

private:
    QWidget* parent_;
    SaveChooser saveChooser_;
    std::map<std::type_index, std::function<int(QDialog&)>> runners_;
    FileChooser openChooser_;
    RecentFiles recent_;
};

} // namespace vox::app
