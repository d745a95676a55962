/*
 * Shows the rows of a colour table model in a table widget and passes typed cells back to it. The
 * two directions meet in itemChanged, which Qt emits for the widget's own writes as well as for
 * the user's, so filling_ marks the widget's writes and cellEdited ignores them. Table rows count
 * from 0 and model rows from 1, and each call across that border converts. After the model
 * changes, refill must run, and it ends any open edit before rewriting the cells.
 */
#include "app/dialogs/colorgrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

#include "core/model/colorscale.h"
#include "core/dialogs/colortable.h"

namespace vox::app {

namespace {

using Model = vox::ColorTableModel;

// Rows shown without scrolling when the dialog asks for the grid's size.
constexpr int kVisibleRows = 10;

// The row number and the swatch are derived, so they are neither editable nor passed back to the
// model.
bool isTypedColumn(int column)
{
    return column == Model::ColValue || column == Model::ColR || column == Model::ColG || column == Model::ColB;
}

// Draws the row number without cutting it short.
class NumberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set after the base call, so that nothing the base fills in can replace it.
        option->textElideMode = Qt::ElideNone;
    }
};

} // namespace

ColorGridWidget::ColorGridWidget(vox::ColorTableModel& model, QWidget* parent) : QTableWidget(parent), model_(model)
{
    setColumnCount(Model::ColumnCount);
    QStringList headers;
    for (const char* h : Model::Headers())
        headers << QString::fromUtf8(h);
    setHorizontalHeaderLabels(headers);

    QHeaderView* top = horizontalHeader();
    // Without this the style's own minimum could make the narrow number column wider than the
    // model asks for.
    top->setMinimumSectionSize(1);
    top->setHighlightSections(false);
    top->setSectionsClickable(false);
    top->setFixedHeight(Model::kRowHeight);
    top->setDefaultAlignment(Qt::AlignCenter);
    for (int c = 0; c < Model::ColumnCount; ++c)
        setColumnWidth(c, Model::ColumnWidths()[std::size_t(c)]);

    // The row numbers stand in column 0; the table's own row header is not used.
    QHeaderView* side = verticalHeader();
    side->hide();
    side->setMinimumSectionSize(1);
    side->setDefaultSectionSize(Model::kRowHeight);
    side->setSectionResizeMode(QHeaderView::Fixed);

    // Row numbers run to 500 in a column 20 pixels wide: they are drawn over
    // the cell's margins, in a smaller face where the usual one is too wide.
    setItemDelegateForColumn(Model::ColNumber, new NumberDelegate(this));
    numberFont_ = font();
    const int room = Model::ColumnWidths()[Model::ColNumber] - 2;
    const QString widest = QString::number(vox::ColorScale::kCapacity);
    // Shrinks the face until "500" fits in 18 pixels, the column's 20 less 2. The lower limits of
    // 5 points and 7 pixels end the loop even if the text is still too wide.
    while (QFontMetrics(numberFont_).horizontalAdvance(widest) > room) {
        // A font sized in pixels reports a point size of -1, so each kind is reduced in its own
        // unit.
        if (numberFont_.pointSizeF() > 0) {
            if (numberFont_.pointSizeF() <= 5)
                break;
            numberFont_.setPointSizeF(numberFont_.pointSizeF() - 0.5);
        } else {
            if (numberFont_.pixelSize() <= 7)
                break;
            numberFont_.setPixelSize(numberFont_.pixelSize() - 1);
        }
    }

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    connect(this, &QTableWidget::itemChanged, this, &ColorGridWidget::cellEdited);
    refill();
}

void ColorGridWidget::refill()
{
    // Has to come first: the loop below overwrites the cell texts, and an open edit would
    // otherwise be lost or land in a changed row.
    commitPendingEdit();
    const int keepRow = currentRow(), keepColumn = currentColumn();
    // setItem and setText emit itemChanged; the flag keeps those texts from being written back to
    // the model.
    filling_ = true;
    const int rows = model_.rowCount();
    setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < Model::ColumnCount; ++c) {
            QTableWidgetItem* it = item(r, c);
            // setRowCount keeps the items of rows that remain, so only new rows need items and
            // flags.
            if (!it) {
                it = new QTableWidgetItem;
                Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
                if (isTypedColumn(c))
                    flags |= Qt::ItemIsEditable;
                it->setFlags(flags);
                it->setTextAlignment(c == Model::ColNumber ? Qt::Alignment(Qt::AlignCenter)
                                                           : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
                setItem(r, c, it);
            }
            it->setText(QString::fromStdString(model_.cell(r + 1, c)));
        }
        // The number column looks like the header: it is not typed into.
        item(r, Model::ColNumber)->setBackground(palette().button());
        item(r, Model::ColNumber)->setFont(numberFont_);
        paintSwatch(r);
    }
    filling_ = false;
    // The focus is held within the new rows: row index 7 of a table cut to 5 rows becomes index 4.
    // Without an earlier focus none is set.
    if (keepRow >= 0 && rows > 0)
        setCurrentCell(std::min(keepRow, rows - 1), std::max(keepColumn, 0));
}

void ColorGridWidget::paintSwatch(int tableRow)
{
    QTableWidgetItem* swatch = item(tableRow, Model::ColColor);
    if (!swatch)
        return;
    const auto rgb = model_.rowColor(tableRow + 1);
    swatch->setBackground(QColor(rgb[0], rgb[1], rgb[2]));
}

void ColorGridWidget::cellEdited(QTableWidgetItem* it)
{
    if (filling_ || !isTypedColumn(it->column()))
        return;
    model_.setCell(it->row() + 1, it->column(), it->text().toStdString());
    if (it->column() != Model::ColValue) {
        // Colouring the swatch emits itemChanged again. The flag holds off that nested call and
        // then returns to its earlier value, not simply to false.
        const bool wasFilling = std::exchange(filling_, true);
        paintSwatch(it->row());
        filling_ = wasFilling;
    }
}

int ColorGridWidget::focusedRow() const
{
    // Converts the table's row to the model's numbering, which leaves 0 free to mean that no cell
    // is current.
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void ColorGridWidget::setFocusedCell(int row, int column)
{
    setCurrentCell(row - 1, column);
}

void ColorGridWidget::commitPendingEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The open editor is a visible child of the viewport.
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible())
            continue;
        // The text is committed before the editor is closed, because closing alone would drop what
        // was typed.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        break;
    }
}

QSize ColorGridWidget::sizeHint() const
{
    int width = 0;
    for (int w : Model::ColumnWidths())
        width += w;
    // Room for the vertical scroll bar is always included, so the last column is not covered when
    // the bar appears.
    width += 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The added row stands for the header, which has the same fixed height as an entry.
    const int height = Model::kRowHeight * (kVisibleRows + 1) + 2 * frameWidth();
    return {width, height};
}

} // namespace vox::app
