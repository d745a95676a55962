/*
 * Exercises a colour scale through its table model, then the statistics text built from a
 * document. ColorTableModel works on the ColorScale it is given, so the tests change the model and
 * inspect the scale, which has to outlive it. Rows count from 1 and the scale's arrays from 0, so
 * row 2 is index 1.
 */
#include <gtest/gtest.h>

#include "core/dialogs/colortable.h"
#include "core/model/voxdoc.h"
#include "core/base/recording.h"

using namespace vox;

namespace {
using Entry = std::pair<float, std::array<std::uint8_t, 3>>;

ColorScale Scale(const std::vector<Entry>& entries)
{
    ColorScale s;
    s.count = int(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        s.values[e] = entries[e].first;
        s.colors[e] = entries[e].second;
    }
    return s;
}

// Stops at count, so values left in slots past the end after a deletion do not enter the
// comparison.
std::vector<Entry> Entries(const ColorScale& s)
{
    std::vector<Entry> out;
    for (int e = 0; e < s.count; ++e)
        out.push_back({s.values[std::size_t(e)], s.colors[std::size_t(e)]});
    return out;
}
} // namespace

TEST(ColorTable, AddDeleteAndEvenValues)
{
    RecordingUi ui;
    const std::array<std::uint8_t, 3> black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0};
    const std::array<std::uint8_t, 3> a{10, 20, 31}, b{21, 40, 60};
    struct Case {
        const char* name;
        std::vector<Entry> before;
        int op; // 0 add, 1 delete, 2 even
        int row;
        std::vector<Entry> after;
    };
    // Adding takes the midpoint of two neighbours and drops colour fractions: a and b give (10 +
    // 21) / 2 = 15, then 30 and 45. Row 1 of two inserts below itself, the last row above itself.
    // A lone red entry is mixed with white, giving 255, 127, 127. Evening four entries from 0 to
    // 10 spaces them 10 / 3 apart and leaves the colours in order.
    const Case cases[] = {
        {"add on row 1", {{0, black}, {10, white}}, 0, 1, {{0, black}, {5, {127, 127, 127}}, {10, white}}},
        {"add on row 3", {{0, black}, {100, a}, {200, b}}, 0, 3, {{0, black}, {100, a}, {150, {15, 30, 45}}, {200, b}}},
        {"add to a single entry", {{4, red}}, 0, 1, {{4, red}, {4.5f, {255, 127, 127}}}},
        {"add without a focused row", {{4, red}}, 0, 0, {{4, red}}},
        {"delete row 2", {{0, black}, {100, a}, {200, b}}, 1, 2, {{0, black}, {200, b}}},
        {"delete the only entry", {{4, red}}, 1, 1, {{4, red}}},
        {"even values", {{0, a}, {7, a}, {8, b}, {10, b}}, 2, 0, {{0, a}, {10.0f / 3, a}, {20.0f / 3, b}, {10, b}}},
        {"even values, one entry", {{4, red}}, 2, 0, {{4, red}}},
    };
    for (const auto& c : cases) {
        ColorScale s = Scale(c.before);
        ColorTableModel m(s);
        if (c.op == 0)
            m.Add(c.row);
        else if (c.op == 1)
            m.Delete(c.row);
        else
            m.EvenValues();
        const auto got = Entries(s);
        // Has to be an ASSERT: the loop below indexes c.after by the size of got.
        ASSERT_EQ(got.size(), c.after.size()) << c.name;
        for (std::size_t e = 0; e < got.size(); ++e) {
            EXPECT_FLOAT_EQ(got[e].first, c.after[e].first) << c.name << " entry " << e;
            EXPECT_EQ(got[e].second, c.after[e].second) << c.name << " entry " << e;
        }
        EXPECT_EQ(m.rowCount(), s.count) << c.name;
    }
    // Operations that change nothing, such as deleting the only entry, do so without a message.
    EXPECT_TRUE(ui.messages.empty());

    ColorScale even = Scale({{0, a}, {7, a}, {8, b}, {10, b}});
    ColorTableModel m(even);
    m.EvenValues();
    EXPECT_EQ(m.cell(2, ColorTableModel::ColValue), "3.333");
    EXPECT_EQ(m.cell(3, ColorTableModel::ColValue), "6.667");
}

TEST(ColorTable, ReadingTheGridBack)
{
    RecordingUi ui;
    ColorScale s = Scale({{0.0001f, {1, 2, 3}}, {0.0005f, {4, 5, 6}}});
    ColorTableModel m(s);
    EXPECT_EQ(m.cell(1, ColorTableModel::ColValue), "0.000");
    EXPECT_EQ(m.cell(1, ColorTableModel::ColNumber), "1");
    // Cells left alone keep their exact values, though the texts read 0.000.
    EXPECT_EQ(m.ReadGrid(), 2);
    EXPECT_EQ(s.values[0], 0.0001f);
    EXPECT_EQ(s.values[1], 0.0005f);
    // An edited cell is read as typed; colours keep their low 8 bits.
    m.setCell(2, ColorTableModel::ColValue, "2.5");
    // 256 keeps only its low byte, 0, and -1 becomes 255; blue was not edited and stays 6.
    m.setCell(2, ColorTableModel::ColR, "256");
    m.setCell(2, ColorTableModel::ColG, "-1");
    EXPECT_EQ(m.ReadGrid(), 2);
    EXPECT_EQ(s.values[1], 2.5f);
    EXPECT_EQ(s.colors[1], (std::array<std::uint8_t, 3>{0, 255, 6}));
    // A comma is not a number: the first bad row is named, nothing changes.
    m.setCell(1, ColorTableModel::ColValue, "1,5");
    m.setCell(2, ColorTableModel::ColB, "");
    // Both rows hold edits by now, yet one message appears and it names row 1. The scale keeps its
    // earlier contents, so a failed read must not store part of the grid.
    EXPECT_EQ(m.ReadGrid(), -1);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"第1行颜色或者数值设置不对！"});
    EXPECT_EQ(s.values[0], 0.0001f);
    EXPECT_EQ(s.colors[1][2], 6);
}

TEST(ColorTable, GraphControlStatistics)
{
    CVoxDoc doc;
    doc.grid.nx = 60; doc.grid.ny = 40; doc.grid.nz = 50;
    // Only one end of each axis is set; the 0.000 ends in the expected text rely on the header's
    // defaults.
    doc.grid.xMax = 590; doc.grid.yMin = -390; doc.grid.zMax = 490;
    doc.grid.valueMin = 0.9; doc.grid.valueMax = 3.5;
    EXPECT_EQ(GraphControlStatistics(doc),
              "x方向数据点数目：60\ny方向数据点数目：40\nz方向数据点数目：50\nx值的范围:0.000--590.000\n"
              "y值的范围:-390.000--0.000\nz值的范围:0.000--490.000\n数据值的范围:0.900--3.500\n");
}
