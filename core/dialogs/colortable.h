#pragma once
// The rows of the colour grid shared by the colour manager and the
// graphics-control dialog: one header row and one row per scale entry
// (number, value "%.3f", R, G, B, colour swatch). The dialogs show these
// texts and hand edits back; the operations below work on the scale.
#include <array>
#include <string>
#include <vector>

#include "core/model/colorscale.h"

namespace vox {

class ColorTableModel {
public:
    enum Column { ColNumber = 0, ColValue = 1, ColR = 2, ColG = 3, ColB = 4, ColColor = 5, ColumnCount = 6 };
    static const std::array<const char*, ColumnCount>& Headers();     // "", "数据值", "R", "G", "B", "颜色"
    static const std::array<int, ColumnCount>& ColumnWidths();         // 20, 60, 30, 30, 30, 100
    static constexpr int kRowHeight = 18;

    // Edits `scale` (kept by reference); the rows are filled from it.
    explicit ColorTableModel(ColorScale& scale);

    ColorScale& scale() { return scale_; }
    // Rebuilds the rows from the scale.
    void Fill();
    // Entry rows, numbered from 1 as in the grid.
    int rowCount() const { return int(rows_.size()); }
    std::string cell(int row, int column) const;
    // The user typed into a cell (value, R, G or B).
    void setCell(int row, int column, const std::string& text);
    std::array<std::uint8_t, 3> rowColor(int row) const;

    // Reads the rows back into the scale: every value, R, G and B cell must
    // be a number. At the first row that is not: "第%d行颜色或者数值设置不对！"
    // and -1, the scale unchanged. A value the user did not edit keeps its
    // exact value; an edited one is read as typed. Colours keep their low 8 bits.
    // Returns the new count.
    int ReadGrid();

    // "Add" with the focused cell in entry row n: a new entry between two
    // neighbours (mean value, colour components summed and halved, rounded
    // down), or after a single entry halfway to white and 0.5 higher.
    // Nothing at 500 entries or without a focused entry row.
    bool Add(int focusedRow);
    // "Delete" entry row n; nothing with fewer than two entries.
    bool Delete(int focusedRow);
    // "值平均": values evenly from the first to the last, colours kept.
    void EvenValues();
    // "Load": a .clr or .lvl file, its .clr percentages over the scale's
    // current first and last values. Returns the entries read (0 or -1: nothing changed).
    int Load(const std::string& path);
    // "Save" as .lvl (lvl = true) or .clr, after reading the rows back.
    // Returns the entries written, or -1.
    int Save(const std::string& path, bool lvl);

private:
    struct Row {
        std::string value, r, g, b;
        bool valueEdited = false;
    };
    ColorScale& scale_;
    std::vector<Row> rows_;
};

class CVoxDoc;
// The statistics text of the graphics-control dialog.
std::string GraphControlStatistics(const CVoxDoc& doc);

} // namespace vox
