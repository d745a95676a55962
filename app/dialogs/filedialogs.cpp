#include "app/dialogs/filedialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "core/store/zarrstore.h"

namespace vox::app {

QStringList nameFiltersFromProgramFilter(const char* filter)
{
    // "A|*.x;*.y||" splits into "A", "*.x;*.y", "" and "", which gives the single filter "A (*.x
    // *.y)".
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
    // A path that does not exist is no directory either, so it goes to selectFile and can propose
    // a new name.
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

namespace {

// The open dialog that also takes a chunked store, which is a folder: going
// into it (a double click) or choosing it by name ("打开" or Enter) chooses it
// instead of showing its files.
class OpenDialog : public QFileDialog {
public:
    OpenDialog(QWidget* parent) : QFileDialog(parent, QStringLiteral("打开"))
    {
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString& dir) { takeIfStore(dir); });
    }
    QString store;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && takeIfStore(files.constFirst()))
            return;
        QFileDialog::accept();
    }

private:
    bool takeIfStore(const QString& dir)
    {
        if (!IsZarrStore(QFile::encodeName(dir).toStdString()))
            return false;
        store = dir;
        QDialog::accept();
        return true;
    }
};

} // namespace

QString getOpenFileName(QWidget* parent, const char* filter, const QString& proposed)
{
    OpenDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(nameFiltersFromProgramFilter(filter));
    proposeIn(dialog, proposed);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (!dialog.store.isEmpty())
        return dialog.store;
    if (dialog.selectedFiles().isEmpty())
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
