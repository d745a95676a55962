#include "app/dialogs/filedialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace vox::app {

QStringList nameFiltersFromProgramFilter(const char* filter)
{
    const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
    QStringList result;
    // Pairs end at the first empty description (the closing "||").
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

namespace {

// A proposed folder opens the dialog there; a proposed file is selected (in its folder).
void proposeIn(QFileDialog& dialog, const QString& proposed)
{
    if (proposed.isEmpty())
        return;
    if (QFileInfo(proposed).isDir())
        dialog.setDirectory(proposed);
    else
        dialog.selectFile(proposed);
}

// The index of the filter the dialog reports as chosen. With the details
// hidden, Qt's own dialog may report the filter by what its list shows (the
// description alone, without the " (patterns)" this helper added), a native
// one by the whole filter.
int chosenFilterIndex(const QStringList& filters, const QString& chosen)
{
    if (const qsizetype i = filters.indexOf(chosen); i >= 0)
        return int(i);
    const QString shown = chosen.simplified();
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const QString& f = filters[i];
        if (f.left(f.lastIndexOf(QStringLiteral(" ("))).simplified() == shown)
            return int(i);
    }
    return 0;
}

} // namespace

QString getOpenFileName(QWidget* parent, const char* filter, const QString& proposed)
{
    QFileDialog dialog(parent, QStringLiteral("打开"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(nameFiltersFromProgramFilter(filter));
    proposeIn(dialog, proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

SaveChoice getSaveFileName(QWidget* parent, const char* filter, const QString& proposed, const QString& title)
{
    QFileDialog dialog(parent, title.isEmpty() ? QStringLiteral("另存为") : title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = nameFiltersFromProgramFilter(filter);
    dialog.setNameFilters(filters);
    proposeIn(dialog, proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return {dialog.selectedFiles().constFirst(), chosenFilterIndex(filters, dialog.selectedNameFilter())};
}

} // namespace vox::app
