/*
 * Keeps an editable text copy of a colour scale and carries out the grid's operations on the scale
 * itself. Fill copies scale to texts and ReadGrid copies texts to scale; adding, deleting, evening
 * out and saving first call ReadGrid so that typed text takes part. Operations that change the
 * scale end by refilling the rows, which also drops any text not read back. Rows count from 1 and
 * scale entries from 0, so row n is entry n - 1.
 */
#include "core/formats/colorfile.h"
#include "core/dialogs/colortable.h"

#include <cstdio>
#include <cstdlib>

#include "core/model/toolbox.h"
#include "core/model/voxdoc.h"
#include "core/base/ui.h"

namespace vox {

const std::array<const char*, ColorTableModel::ColumnCount>& ColorTableModel::Headers()
{
    static const std::array<const char*, ColumnCount> h = {"", "数据值", "R", "G", "B", "颜色"};
    return h;
}

const std::array<int, ColorTableModel::ColumnCount>& ColorTableModel::ColumnWidths()
{
    static const std::array<int, ColumnCount> w = {20, 60, 30, 30, 30, 100};
    return w;
}

// The scale is held by reference and must outlive the model. Code that changes it from outside has
// to call Fill, or the rows show old entries.
ColorTableModel::ColorTableModel(ColorScale& scale) : scale_(scale)
{
    Fill();
}

void ColorTableModel::Fill()
{
    rows_.clear();
    const int n = scale_.UsedCount();
    rows_.reserve(std::size_t(n));
    for (int e = 0; e < n; ++e) {
        char v[64];
        // Three decimals lose precision: 0.12345 is shown as 0.123. Each row therefore starts as
        // not edited, and ReadGrid leaves the scale's exact value alone for such rows.
        std::snprintf(v, sizeof v, "%.3f", scale_.values[e]);
        const auto& c = scale_.colors[std::size_t(e)];
        rows_.push_back(Row{v, std::to_string(c[0]), std::to_string(c[1]), std::to_string(c[2]), false});
    }
}

std::string ColorTableModel::cell(int row, int column) const
{
    // Row 0 is the grid's header, so it counts as outside here. The swatch column has no text; its
    // colour comes from rowColor.
    if (row < 1 || row > rowCount())
        return {};
    const Row& r = rows_[std::size_t(row - 1)];
    switch (column) {
    case ColNumber: return std::to_string(row);
    case ColValue: return r.value;
    case ColR: return r.r;
    case ColG: return r.g;
    case ColB: return r.b;
    default: return {};
    }
}

void ColorTableModel::setCell(int row, int column, const std::string& text)
{
    if (row < 1 || row > rowCount())
        return;
    Row& r = rows_[std::size_t(row - 1)];
    switch (column) {
    case ColValue:
        // Confirming a cell with its text unchanged is not an edit; otherwise the rounded text
        // would replace the exact value.
        if (text != r.value) {
            r.value = text;
            r.valueEdited = true;
        }
        break;
    case ColR: r.r = text; break;
    case ColG: r.g = text; break;
    case ColB: r.b = text; break;
    default: break;
    }
}

// Reads the row's texts, not the scale, so the swatch follows what is typed before ReadGrid has
// accepted it.
std::array<std::uint8_t, 3> ColorTableModel::rowColor(int row) const
{
    if (row < 1 || row > rowCount())
        return {0, 0, 0};
    const Row& r = rows_[std::size_t(row - 1)];
    // Numbers beyond a byte wrap round: 300 gives 44 and -1 gives 255.
    auto byte = [](const std::string& s) { return std::uint8_t(std::atoi(s.c_str()) & 0xff); };
    return {byte(r.r), byte(r.g), byte(r.b)};
}

int ColorTableModel::ReadGrid()
{
    // All rows are checked before the first one is stored, so a bad cell in a late row cannot
    // leave the scale half updated.
    for (int n = 1; n <= rowCount(); ++n) {
        const Row& r = rows_[std::size_t(n - 1)];
        if (!CToolBox::IsNumber(r.value) || !CToolBox::IsNumber(r.r) || !CToolBox::IsNumber(r.g) ||
            !CToolBox::IsNumber(r.b)) {
            char msg[128];
            std::snprintf(msg, sizeof msg, "第%d行颜色或者数值设置不对！", n);
            Ui::message(msg);
            return -1;
        }
    }
    for (int n = 1; n <= rowCount(); ++n) {
        const Row& r = rows_[std::size_t(n - 1)];
        const std::size_t e = std::size_t(n - 1);
        // A row past the scale's used entries has no exact value to keep, so its text is read even
        // when it was not edited.
        if (r.valueEdited || n > scale_.UsedCount())
            scale_.values[e] = float(std::atof(r.value.c_str()));
        const auto rgb = rowColor(n);
        scale_.colors[e] = {rgb[0], rgb[1], rgb[2]};
    }
    scale_.count = rowCount();
    // What was read is now the scale's own.
    for (Row& r : rows_)
        r.valueEdited = false;
    // Shows the texts as they were stored: a typed 300 in a colour cell turns into 44.
    Fill();
    return scale_.count;
}

bool ColorTableModel::Add(int focusedRow)
{
    // The new entry needs a free slot, since the shift below writes one place past the present
    // last entry.
    if (focusedRow < 1 || focusedRow > rowCount() || scale_.UsedCount() >= ColorScale::kCapacity)
        return false;
    ReadGrid(); // on failure the message was shown; the entries stay as they were
    const int count = scale_.UsedCount();
    if (count < 1)
        return false;
    int at;          // index of the new entry
    int lo, hi;      // its neighbours
    if (focusedRow == 1 && count == 1) {
        // With no second neighbour the colour goes halfway to white: a component of 100 becomes
        // (100 + 255) / 2 = 177.
        const std::array<std::uint8_t, 3> c0 = scale_.colors[0];
        scale_.values[1] = float(double(scale_.values[0]) + 0.5);
        for (int k = 0; k < 3; ++k)
            scale_.colors[1][std::size_t(k)] = std::uint8_t((c0[std::size_t(k)] + 255) / 2);
        scale_.count = 2;
        Fill();
        return true;
    }
    // On the first row the new entry goes after it, on other rows before it. Row 1 inserts at
    // index 1 between entries 0 and 1; row 3 inserts at index 2 between entries 1 and 2.
    if (focusedRow == 1) {
        at = 1;
        lo = 0;
        hi = 1;
    } else {
        at = focusedRow - 1;
        lo = focusedRow - 2;
        hi = focusedRow - 1;
    }
    // Value and colour are worked out before the shift, which moves the upper neighbour. The
    // colour sum is done in int, so 255 + 254 does not wrap and halves to 254.
    const float value = float((double(scale_.values[std::size_t(lo)]) + double(scale_.values[std::size_t(hi)])) / 2.0);
    std::array<std::uint8_t, 3> color;
    for (std::size_t k = 0; k < 3; ++k)
        color[k] = std::uint8_t((scale_.colors[std::size_t(lo)][k] + scale_.colors[std::size_t(hi)][k]) / 2);
    // Runs from the end downwards so that no entry is overwritten before it has been copied.
    for (int e = count; e > at; --e) {
        scale_.values[std::size_t(e)] = scale_.values[std::size_t(e - 1)];
        scale_.colors[std::size_t(e)] = scale_.colors[std::size_t(e - 1)];
    }
    scale_.values[std::size_t(at)] = value;
    scale_.colors[std::size_t(at)] = color;
    scale_.count = count + 1;
    Fill();
    return true;
}

bool ColorTableModel::Delete(int focusedRow)
{
    if (scale_.UsedCount() < 2 || focusedRow < 1 || focusedRow > rowCount())
        return false;
    ReadGrid();
    const int count = scale_.UsedCount();
    if (focusedRow > count)
        return false;
    // Closes the gap from the front, each entry taking its successor. The old last slot keeps its
    // contents but falls outside the count.
    for (int e = focusedRow - 1; e + 1 < count; ++e) {
        scale_.values[std::size_t(e)] = scale_.values[std::size_t(e + 1)];
        scale_.colors[std::size_t(e)] = scale_.colors[std::size_t(e + 1)];
    }
    scale_.count = count - 1;
    Fill();
    return true;
}

void ColorTableModel::EvenValues()
{
    ReadGrid();
    const int count = scale_.UsedCount();
    if (count > 1) {
        // Both ends are saved before the loop writes over them, and the test for more than one
        // entry keeps the divisor above 0. Values 0, 1, 10 become 0, 5, 10.
        const double v0 = scale_.values[0], vLast = scale_.values[std::size_t(count - 1)];
        for (int i = 0; i < count; ++i)
            scale_.values[std::size_t(i)] = float(v0 + (vLast - v0) / (count - 1) * i);
    }
    Fill();
}

int ColorTableModel::Load(const std::string& path)
{
    int n = 0;
    if (!ShowResult(ReadColorData(path, scale_, n)))
        return -1;
    // With nothing read the rows are not rebuilt, so texts still being edited survive.
    if (n > 0)
        Fill();
    return n;
}

int ColorTableModel::Save(const std::string& path, bool lvl)
{
    // A bad cell stops the save before a file is written. Once the rows are accepted the scale has
    // taken them over, even if writing then fails.
    if (ReadGrid() < 0)
        return -1;
    if (!ShowResult(lvl ? WriteLvlData(path, scale_) : WriteClrData(path, scale_)))
        return -1;
    return scale_.UsedCount();
}

std::string GraphControlStatistics(const CVoxDoc& doc)
{
    char buf[1024];
    // The output is cut to the buffer size, so extremely large values shorten the text and do not
    // overrun it.
    std::snprintf(buf, sizeof buf,
                  "x方向数据点数目：%d\ny方向数据点数目：%d\nz方向数据点数目：%d\nx值的范围:%.3f--%.3f\ny值的范围:%.3f--%.3f\n"
                  "z值的范围:%.3f--%.3f\n数据值的范围:%.3f--%.3f\n",
                  doc.grid.nx, doc.grid.ny, doc.grid.nz, doc.grid.xMin, doc.grid.xMax, doc.grid.yMin, doc.grid.yMax, doc.grid.zMin, doc.grid.zMax, doc.grid.valueMin,
                  doc.grid.valueMax);
    return buf;
}

} // namespace vox
