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

} // namespace vox::app
