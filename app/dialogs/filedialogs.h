#pragma once
// Open-file dialogs driven by the program's filter strings, written as
// "description|pattern|description|pattern||" (patterns separated by ';').
#include <QString>
#include <QStringList>

class QWidget;

namespace vox::app {

// The name filters of such a string for QFileDialog, one per pair, each the
// description followed by " (patterns)" (Qt reads the patterns from the last
// parentheses; the dialog is told to show the descriptions alone). "*.*"
// means every file and becomes "*".
QStringList nameFiltersFromProgramFilter(const char* filter);

// Shows the open-file dialog over parent with the given filter, proposing
// the file name proposed. Returns the chosen path, or "" when cancelled.
QString getOpenFileName(QWidget* parent, const char* filter, const QString& proposed);

// What the save-file dialog returned: the path ("" when cancelled) and the
// index of the filter chosen, counted from 0 in the filter string's order.
struct SaveChoice {
    QString path;
    int filterIndex = 0;
};

// Shows the save-file dialog over parent with the given filter (the first one
// chosen), asking before an existing file is replaced. The name is returned
// as typed: adding an extension is the caller's business.
// title: the dialog's caption, "另存为" when empty.
SaveChoice getSaveFileName(QWidget* parent, const char* filter, const QString& proposed = {},
                           const QString& title = {});

} // namespace vox::app
