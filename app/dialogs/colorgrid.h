#pragma once
// The editable value and colour grid of the colour dialogs: a header row,
// then one row per scale entry (number, value, R, G, B, colour swatch). The
// rows' texts and the operations on them are ColorTableModel's; the widget
// only shows them, hands typed cells back and says which row has the focus.
#include <QFont>
#include <QTableWidget>

namespace vox {
class ColorTableModel;
}

namespace vox::app {

class ColorGridWidget : public QTableWidget {
    Q_OBJECT
public:
    // model outlives the widget.
    explicit ColorGridWidget(vox::ColorTableModel& model, QWidget* parent = nullptr);

    vox::ColorTableModel& model() const { return model_; }

    // Shows the model's rows again (after every operation on the scale); the
    // focused cell stays where it was, within the rows there are now.
    void refill();

    // The entry row (from 1) of the focused cell, or 0 when no cell has the focus.
    int focusedRow() const;
    // Puts the focus on a cell of entry row n (from 1) and the given column.
    void setFocusedCell(int row, int column);

    // Ends an edit in progress, keeping what was typed.
    void commitPendingEdit();

    // The widths of the columns and the header taken together.
    QSize sizeHint() const override;

private:
    vox::ColorTableModel& model_;
    bool filling_ = false;
    QFont numberFont_; // fits the largest row number into the narrow first column

    void cellEdited(QTableWidgetItem* item);
    void paintSwatch(int tableRow);
};

} // namespace vox::app
