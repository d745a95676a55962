/*
 * Builds a modal list with one text row per curve and answers which row was picked. The
 * constructor copies the curves in row order, so a row number is also an index into curves_, and
 * chosen and chosenMnemonic rely on that match. Sorting or filtering the list alone would break
 * it.
 */
#include "app/dialogs/curvechoicedialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace vox::app {

CCurveChoiceDlg::CCurveChoiceDlg(const std::vector<Curve>& curves, QWidget* parent, const QString& title,
                                 const QString& prompt)
    : QDialog(parent), curves_(curves)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));
    list_ = new QListWidget(this);
    for (const Curve& c : curves_) {
        QString row = QString::fromStdString(c.mnemonic);
        // Empty parts leave out their brackets or spacing: "DT" with unit "us/ft" and no
        // description gives "DT (us/ft)".
        if (!c.unit.empty())
            row += QStringLiteral(" (") + QString::fromStdString(c.unit) + QLatin1Char(')');
        if (!c.description.empty())
            row += QStringLiteral("  ") + QString::fromStdString(c.description);
        list_->addItem(row);
    }
    list_->setCurrentRow(0);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

int CCurveChoiceDlg::chosen() const
{
    // The selected row (a screen reader selects without moving the current row).
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    // An empty list has neither a selection nor a current row, so the result is then -1.
    return selected.isEmpty() ? list_->currentRow() : list_->row(selected.first());
}

void CCurveChoiceDlg::choose(int row) { list_->setCurrentRow(row); }

std::string CCurveChoiceDlg::chosenMnemonic() const
{
    const int row = chosen();
    // The sign is tested before the cast, because -1 as a size_t would become a huge index. No row
    // gives an empty string.
    return row >= 0 && std::size_t(row) < curves_.size() ? curves_[std::size_t(row)].mnemonic : std::string();
}

} // namespace vox::app
