// The colour grid and the two colour dialogs: what the grid shows and takes
// back, the buttons, OK with a bad cell, saving and loading colour files, and
// the graphics-control dialog's statistics, mode, example and layer switch.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/service/shown.h"
#include "core/formats/colorfile.h"
#include "app/dialogs/colordialogs.h"
#include "app/dialogs/colorgrid.h"
#include "core/dialogs/colortable.h"
#include "core/model/toolbox.h"
#include "core/model/voxdoc.h"
#include "core/base/recording.h"
#include "tests/app/window_test.h"

using namespace vox::app;

// Works the grid and the dialogs as a user would, typing into cells and pressing controls by
// number, then compares what they show with the ColorScale or document behind them. Typed text
// lives in the grid and its model first and becomes numbers in the scale when the rows are read,
// which OK triggers. Each test builds its own dialog and data, and a RecordingUi gathers the
// messages wherever a dialog is opened. Slots ending in _data fill a table, and Qt Test runs the
// slot of the same name once for each row.
class ColorDialogTests : public QObject {
    Q_OBJECT
private slots:
    void gridShowsRowsAndTakesEdits();
    void managerButtonsWorkOnFocusedRow();
    void okWithBadCellStaysOpen_data();
    void okWithBadCellStaysOpen();
    void saveNamesAndFormats_data();
    void saveNamesAndFormats();
    void loadReadsChosenFile();
    void graphControlModeExampleAndLayers();
    void graphControlModeByEveryMeans_data();
    void graphControlModeByEveryMeans();
};

namespace {

// Colours are plain ints here so that test tables can be written as bare numbers; makeScale turns
// them into bytes.
struct Entry {
    float value;
    int r, g, b;
};

// Builds a scale in the order given. Values and colours are written by index, so the list must not
// be longer than the scale's own arrays; count tells how many entries are in use.
vox::ColorScale makeScale(std::initializer_list<Entry> entries)
{
    vox::ColorScale s;
    s.count = int(entries.size());
    int e = 0;
    for (const Entry& x : entries) {
        s.values[std::size_t(e)] = x.value;
        // The explicit casts are needed: an int variable in braces would be a narrowing conversion
        // to a byte, which does not compile.
        s.colors[std::size_t(e)] = {std::uint8_t(x.r), std::uint8_t(x.g), std::uint8_t(x.b)};
        ++e;
    }
    return s;
}

using vox::test::click;
using vox::test::control;

// Recorded messages are UTF-8 std::strings; as a QStringList they compare directly with the
// Chinese literals in the tests.
QStringList texts(const vox::RecordingUi& ui)
{
    QStringList t;
    for (const std::string& s : ui.texts())
        t << QString::fromStdString(s);
    return t;
}

// A document holding a small grid's header, as after reading a file.
void fillDocument(vox::CVoxDoc& doc)
{
    // Only sizes and ranges are set, no node values. The three counts differ, so that a mix-up of
    // the axes would show in the statistics text.
    doc.grid.nx = 3;
    doc.grid.ny = 4;
    doc.grid.nz = 5;
    doc.grid.xMin = 0;
    doc.grid.xMax = 100;
    // A negative lower bound, so that the statistics must print the sign: the range reads
    // "-2.500--2.500".
    doc.grid.yMin = -2.5;
    doc.grid.yMax = 2.5;
    doc.grid.zMin = 10;
    doc.grid.zMax = 20;
    doc.grid.valueMin = 0;
    doc.grid.valueMax = 24;
}

} // namespace

// Follows one scale through the model into the grid and back: first what is shown, then edits,
// then the scale after ReadGrid.
void ColorDialogTests::gridShowsRowsAndTakesEdits()
{
    vox::ColorScale scale = makeScale({{0, 0, 0, 0}, {5.5f, 255, 0, 0}, {10, 10, 20, 30}});
    vox::ColorTableModel model(scale);
    ColorGridWidget grid(model);
    // The grid gets its preferred size and is on screen before anything is measured, because the
    // swatch checks read painted pixels from its viewport.
    grid.resize(grid.sizeHint());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QCOMPARE(grid.rowCount(), 3);
    QCOMPARE(grid.columnCount(), 6);
    const int widths[] = {20, 60, 30, 30, 30, 100};
    const char* headers[] = {"", "数据值", "R", "G", "B", "颜色"};
    for (int c = 0; c < 6; ++c) {
        QCOMPARE(grid.columnWidth(c), widths[c]);
        QCOMPARE(grid.horizontalHeaderItem(c)->text(), QString::fromUtf8(headers[c]));
    }
    QCOMPARE(grid.horizontalHeader()->height(), 18);
    for (int r = 0; r < 3; ++r)
        QCOMPARE(grid.rowHeight(r), 18);
    // The second entry of the scale: the first column numbers rows from 1, values get three
    // decimals, and the colour column has no text.
    const QStringList row2 = {"2", "5.500", "255", "0", "0", ""};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(grid.item(1, c)->text(), row2[c]);
    // Only value, R, G and B are typed into.
    for (int c = 0; c < 6; ++c)
        QCOMPARE(bool(grid.item(0, c)->flags() & Qt::ItemIsEditable), c >= 1 && c <= 4);

    // The colour column is painted in each row's colour.
    auto swatchPixel = [&](int r) {
        // visualItemRect answers in viewport coordinates, so the viewport is grabbed and not the
        // whole grid, whose header would shift the cell.
        const QRect cell = grid.visualItemRect(grid.item(r, 5));
        return grid.viewport()->grab().toImage().pixelColor(cell.center());
    };
    QCOMPARE(swatchPixel(0), QColor(0, 0, 0));
    QCOMPARE(swatchPixel(1), QColor(255, 0, 0));
    QCOMPARE(swatchPixel(2), QColor(10, 20, 30));

    // Typed cells reach the model; a new colour shows in the swatch at once.
    grid.item(1, 3)->setText("128");
    grid.item(2, 1)->setText("12.25");
    // The model counts rows from 1 and the table's items from 0, while columns agree: item(1, 3)
    // is cell(2, 3), the G of the second entry.
    QCOMPARE(model.cell(2, 3), std::string("128"));
    QCOMPARE(swatchPixel(1), QColor(255, 128, 0));
    // ReadGrid turns the cell texts into numbers in the scale the model was built on; here it
    // returns 3, the number of rows.
    QCOMPARE(model.ReadGrid(), 3);
    QCOMPARE(scale.values[2], 12.25f);
    QCOMPARE(int(scale.colors[1][1]), 128);
    // Refilling writes the cells anew from the numbers, so the typed "12.25" comes back as
    // "12.250".
    grid.refill();
    QCOMPARE(grid.item(2, 1)->text(), QString("12.250"));

    // An edit still open when the rows are read back is kept.
    grid.setFocusedCell(1, 2);
    // setFocusedCell counts rows from 1 like the model, so its (1, 2) is item(0, 2) here.
    grid.editItem(grid.item(0, 2));
    // Qt makes the open cell editor a child of the viewport. Text set in it is not in the item
    // until the editor is committed.
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText("77");
    grid.commitPendingEdit();
    QCOMPARE(model.cell(1, 2), std::string("77"));
    // Committing the editor must not move the focus, since Add and Delete act on the focused row.
    QCOMPARE(grid.focusedRow(), 1);
}

void ColorDialogTests::managerButtonsWorkOnFocusedRow()
{
    // Declared before the dialog and so destroyed after it: the recorder is there for as long as
    // the dialog lives.
    vox::RecordingUi ui;
    CColorManageDlg dialog;
    QCOMPARE(dialog.windowTitle(), QString("颜色管理"));
    // The default palette over -1..5.
    auto* grid = control<ColorGridWidget>(&dialog, 1133);
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 25);
    QCOMPARE(grid->item(0, 1)->text(), QString("-1.000"));
    QCOMPARE(grid->item(24, 1)->text(), QString("5.000"));
    // Each button's object name is its control number written in decimal, which is how it is found
    // here.
    const char* texts164[][2] = {{"1015", "Add"}, {"1016", "Delete"}, {"1020", "值平均"},
                                 {"1017", "Load"}, {"1012", "Save"},  {"1", "OK"}, {"2", "Cancel"}};
    for (const auto& t : texts164)
        QCOMPARE(dialog.findChild<QPushButton*>(t[0])->text(), QString::fromUtf8(t[1]));

    // Two entries, black at 0 and white at 10, make the entries that Add puts between them easy to
    // work out.
    dialog.setEntries(makeScale({{0, 0, 0, 0}, {10, 255, 255, 255}}));
    QCOMPARE(grid->rowCount(), 2);
    // An invalid index clears the current cell, so Add has no row to work from.
    grid->setCurrentIndex({});
    click(&dialog, 1015); // no focused cell: nothing
    QCOMPARE(grid->rowCount(), 2);

    grid->setFocusedCell(1, 1);
    // The first row has none above it, so the new entry goes below it, halfway to the next: (0 +
    // 10) / 2 = 5, and each colour (0 + 255) / 2 = 127, the half dropped.
    click(&dialog, 1015);
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(1, 1)->text(), QString("5.000"));
    QCOMPARE(grid->item(1, 2)->text(), QString("127"));
    QCOMPARE(dialog.scale().count, 3);

    // The focus is on row 3 now: Add goes between rows 2 and 3.
    grid->setFocusedCell(3, 2);
    click(&dialog, 1015);
    // Halfway between rows 2 and 3 as they were: (5 + 10) / 2 = 7.5, and blue (127 + 255) / 2 =
    // 191.
    QCOMPARE(grid->item(2, 1)->text(), QString("7.500"));
    QCOMPARE(grid->item(2, 4)->text(), QString("191"));

    grid->setFocusedCell(2, 1);
    // The rows are 0, 5, 7.5 and 10 here; deleting the second leaves the focus on row 2, which now
    // holds 7.5.
    click(&dialog, 1016);
    QStringList values;
    for (int r = 0; r < grid->rowCount(); ++r)
        values << grid->item(r, 1)->text();
    QCOMPARE(values, (QStringList{"0.000", "7.500", "10.000"}));
    QCOMPARE(grid->focusedRow(), 2);

    grid->item(1, 1)->setText("9");
    // The typed 9 is overwritten: three rows from 0 to 10 are spaced 5 apart.
    click(&dialog, 1020); // even values from the first to the last
    QCOMPARE(grid->item(1, 1)->text(), QString("5.000"));
    QVERIFY(ui.messages.empty());
}

// The bad text goes into a colour cell, the G of the second row. A comma is no decimal point here,
// and an empty cell is not read as zero.
void ColorDialogTests::okWithBadCellStaysOpen_data()
{
    QTest::addColumn<bool>("graphControl");
    QTest::addColumn<QString>("badText");
    QTest::newRow("colour manager, comma") << false << "1,5";
    QTest::newRow("graphics control, comma") << true << "1,5";
    QTest::newRow("graphics control, empty") << true << "";
}

// Presses OK twice: with one bad cell everything must stay as it was, and once that cell is mended
// the same OK takes all edits.
void ColorDialogTests::okWithBadCellStaysOpen()
{
    QFETCH(bool, graphControl);
    QFETCH(QString, badText);
    vox::RecordingUi ui;
    vox::CVoxDoc doc;
    fillDocument(doc);
    doc.colorScale = makeScale({{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}});
    doc.display.displayMode = 1;
    std::unique_ptr<QDialog> dialog;
    if (graphControl)
        dialog = std::make_unique<CGraphControlDlg>(doc, nullptr);
    else
        dialog = std::make_unique<CColorManageDlg>();
    if (!graphControl)
        static_cast<CColorManageDlg&>(*dialog).setEntries(doc.colorScale);
    // The document says 1, so choosing 0 makes it visible whether OK has passed the mode on.
    if (graphControl)
        static_cast<CGraphControlDlg&>(*dialog).chooseMode(0);
    auto* grid = control<ColorGridWidget>(dialog.get(), graphControl ? 1001 : 1133);
    QVERIFY(grid);
    // The scale that OK writes to: the document's own for graphics control, the one held by the
    // dialog for the colour manager.
    const vox::ColorScale& scale = graphControl ? doc.colorScale : static_cast<CColorManageDlg&>(*dialog).scale();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    // A valid edit in the third row accompanies the bad cell in the second, so a refused OK can be
    // seen to leave the old 8 in place.
    grid->item(2, 1)->setText("99");
    grid->item(1, 3)->setText(badText);
    click(dialog.get(), 1);
    // The message counts rows from 1, so item row 1 is named as row 2.
    QCOMPARE(texts(ui), QStringList{"第2行颜色或者数值设置不对！"});
    QVERIFY(dialog->isVisible());
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(scale.values[2], 8.0f); // the scale has not taken any row
    QCOMPARE(doc.display.displayMode, 1);

    grid->item(1, 3)->setText("300"); // kept to its low 8 bits
    click(dialog.get(), 1);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(scale.values[2], 99.0f);
    // 300 does not fit a byte and is accepted all the same: 300 - 256 = 44 is stored.
    QCOMPARE(int(scale.colors[1][1]), 300 & 0xff);
    // The mode chosen before the refused OK is still pending and arrives with the accepted one;
    // the colour manager leaves the document's mode alone.
    QCOMPARE(doc.display.displayMode, graphControl ? 0 : 1);
}

// filterIndex counts from 0 through the filters the dialog offers: clr and all files for the
// manager; lvl, clr and all files for graphics control.
void ColorDialogTests::saveNamesAndFormats_data()
{
    QTest::addColumn<bool>("graphControl");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("manager, no extension") << false << 0 << "a" << "a.clr" << "ColorMap 1 1";
    QTest::newRow("manager, clr") << false << 0 << "a.clr" << "a.clr" << "ColorMap 1 1";
    // The manager writes clr whatever the filter, and adds ".clr" to a name that does not end in
    // exactly that; the next row shows that case counts.
    QTest::newRow("manager, other extension") << false << 1 << "a.lvl" << "a.lvl.clr" << "ColorMap 1 1";
    QTest::newRow("manager, upper-case CLR") << false << 1 << "a.CLR" << "a.CLR.clr" << "ColorMap 1 1";
    // In graphics control the filter decides the format, and its extension is added when the name
    // has none.
    QTest::newRow("graphics, lvl filter") << true << 0 << "b" << "b.lvl" << "LVL2";
    QTest::newRow("graphics, lvl filter, named") << true << 0 << "b.lvl" << "b.lvl" << "LVL2";
    QTest::newRow("graphics, clr filter") << true << 1 << "b" << "b.clr" << "ColorMap 1 1";
    // With all files chosen the name is kept as typed and the contents are in the clr format.
    QTest::newRow("graphics, all files") << true << 2 << "b.txt" << "b.txt" << "ColorMap 1 1";
}

void ColorDialogTests::saveNamesAndFormats()
{
    QFETCH(bool, graphControl);
    QFETCH(int, filterIndex);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, firstLine);
    vox::RecordingUi ui;
    QTemporaryDir dir;
    vox::CVoxDoc doc;
    fillDocument(doc);
    doc.colorScale = makeScale({{0, 0, 0, 0}, {5, 10, 20, 30}, {10, 255, 255, 255}});
    std::unique_ptr<QDialog> dialog;
    ColorTableEditor* editor;
    if (graphControl) {
        auto d = std::make_unique<CGraphControlDlg>(doc, nullptr);
        // Taken before the move below and still valid after it: moving the unique_ptr hands over
        // ownership, while the dialog stays where it is.
        editor = &d->editor();
        dialog = std::move(d);
    } else {
        auto d = std::make_unique<CColorManageDlg>();
        d->setEntries(doc.colorScale);
        editor = &d->editor();
        dialog = std::move(d);
    }
    QString askedFilter;
    editor->setSaveChooser([&](const char* filter) {
        askedFilter = QString::fromUtf8(filter);
        // Stands in for the user's answer: the bare name and filter go back, and the editor has to
        // settle the final name and format.
        return SaveChoice{dir.filePath(chosen), filterIndex};
    });
    // What is in the grid is what is saved.
    editor->grid()->item(1, 1)->setText("2.5");
    click(dialog.get(), 1012);
    QCOMPARE(askedFilter, QString::fromUtf8(graphControl
                                                ? "Surfer色标文件(*.lvl)|*.lvl|Surfer色标文件(*.clr)|*.clr|ALL Files(*.*)|*.*||"
                                                : "Surfer颜色定义文件(*.clr)|*.clr|ALL Files(*.*)|*.*||"));
    QFile file(dir.filePath(written));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n');
    QCOMPARE(lines.first(), firstLine);
    // Exactly one file, so nothing was also written under the name without its added extension.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // Both branches look at the second entry. The lvl line starts with the value itself, after two
    // header lines; the clr line, after one, gives its place in the range as a percentage: 2.5
    // between 0 and 10 is 25.
    if (firstLine == "LVL2")
        QVERIFY(lines.at(3).startsWith("2.500000 0 "));
    else
        QCOMPARE(lines.at(2), QString("25\t10\t20\t30"));
    QVERIFY(ui.messages.empty());
}

void ColorDialogTests::loadReadsChosenFile()
{
    vox::RecordingUi ui;
    QTemporaryDir dir;
    const QString path = dir.filePath("levels.lvl");
    // The return value is the number of entries written, so 4 means the whole scale is in the
    // file.
    QVERIFY(vox::WriteLvlFile(QFile::encodeName(path).toStdString(),
                                    makeScale({{1, 255, 0, 0}, {2, 0, 255, 0}, {4, 0, 0, 255}, {8, 9, 9, 9}})) == 4);
    CColorManageDlg dialog;
    QString askedFilter;
    QString answer;
    // The callback holds answer by reference, so one chooser serves all three clicks, each
    // returning what answer contains at that moment.
    dialog.editor().setOpenChooser([&](const char* filter) {
        askedFilter = QString::fromUtf8(filter);
        return answer;
    });
    auto* grid = control<ColorGridWidget>(&dialog, 1133);
    click(&dialog, 1017); // cancelled: nothing changes
    QCOMPARE(askedFilter, QString("Surfer颜色定义文件(*.clr)|*.clr|Surfer颜色定义文件(*.lvl)|*.lvl|ALL Files(*.*)|*.*||"));
    QCOMPARE(grid->rowCount(), 25);
    answer = dir.filePath("missing.clr"); // unreadable: nothing changes
    click(&dialog, 1017);
    QCOMPARE(grid->rowCount(), 25);
    answer = path;
    click(&dialog, 1017);
    QCOMPARE(dialog.scale().count, 4);
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->item(3, 1)->text(), QString("8.000"));
    QCOMPARE(grid->item(1, 3)->text(), QString("255"));
    // The swatch column carries its colour as the item's background, so a load has to renew that
    // as well as the texts.
    QCOMPARE(grid->item(1, 5)->background().color(), QColor(0, 255, 0));
    QVERIFY(ui.messages.empty());
}

void ColorDialogTests::graphControlModeExampleAndLayers()
{
    vox::RecordingUi ui;
    vox::CVoxDoc doc;
    fillDocument(doc);
    // Set before the dialog is built, which takes its first radio button and check box states from
    // the document.
    doc.display.layersStartChecked = true;
    doc.display.displayMode = 1;
    CGraphControlDlg dialog(doc);
    QCOMPARE(dialog.windowTitle(), QString("图形控制"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto* stats = control<QLabel>(&dialog, 1006);
    QVERIFY(stats);
    QCOMPARE(stats->text(), QString::fromStdString(vox::GraphControlStatistics(doc)));
    QVERIFY(stats->text().startsWith("x方向数据点数目：3\ny方向数据点数目：4\n"));
    QVERIFY(stats->text().contains("y值的范围:-2.500--2.500\n"));
    QStringList titles;
    for (QGroupBox* g : dialog.findChildren<QGroupBox*>())
        titles << g->title();
    for (const char* t : {"数据统计信息", "色标控制", "example"})
        QVERIFY2(titles.contains(QString::fromUtf8(t)), t);
    // The parent is a plain QWidget pointer, so the group box's title is read through the property
    // system without a cast.
    QCOMPARE(control<QWidget>(&dialog, 1001)->parentWidget()->property("title").toString(), QString("色标控制"));
    QCOMPARE(stats->parentWidget()->property("title").toString(), QString("数据统计信息"));
    QCOMPARE(control<ColorGridWidget>(&dialog, 1001)->rowCount(), 25);
    const char* texts131[][2] = {{"1015", "Add"},     {"1016", "Delete"},   {"1020", "值平均"},
                                 {"1017", "Load"},    {"1012", "Save"},     {"1008", "等值面图"},
                                 {"1013", "体成像图"}, {"1100", "显示图层"}, {"1", "确  定"},
                                 {"2", "取  消"}};
    // Looked up as QAbstractButton because the table mixes push buttons, radio buttons and a check
    // box.
    for (const auto& t : texts131)
        QCOMPARE(dialog.findChild<QAbstractButton*>(t[0])->text(), QString::fromUtf8(t[1]));

    // Voxels and layers on at first, and no example until a mode is clicked.
    auto* iso = control<QRadioButton>(&dialog, 1008);
    auto* voxel = control<QRadioButton>(&dialog, 1013);
    auto* layers = control<QCheckBox>(&dialog, 1100);
    auto* example = control<QLabel>(&dialog, 1076);
    QVERIFY(voxel->isChecked() && !iso->isChecked());
    QVERIFY(layers->isChecked());
    QCOMPARE(dialog.displayMode(), 1);
    QVERIFY(example->pixmap().isNull());

    // Each mode shows its own 335 × 236 picture, at the frame's top left.
    QImage shown[2];
    for (int m : {0, 1}) {
        QRadioButton* radio = m == 0 ? iso : voxel;
        // Clicks near the left edge, on the round indicator: a radio button can be wider than its
        // label, and a click on the blank part would do nothing.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        QCOMPARE(dialog.displayMode(), m);
        QCOMPARE(example->pixmap().size(), QSize(335, 236));
        shown[m] = example->pixmap().toImage();
        // Mostly a picture, not an empty background.
        const QRgb background = shown[m].pixel(0, 0);
        int drawn = 0;
        for (int y = 0; y < shown[m].height(); y += 4)
            for (int x = 0; x < shown[m].width(); x += 4)
                drawn += shown[m].pixel(x, y) != background;
        // Every fourth pixel each way is sampled, so 335 * 236 / 16 is about the number looked at,
        // 4941; at least a tenth of them, more than 494, must differ from the corner pixel.
        QVERIFY2(drawn > 335 * 236 / 16 / 10, qPrintable(QString::number(drawn)));
        const QImage frame = example->grab().toImage();
        const int inset = example->frameWidth();
        // The picture's centre pixel, offset only by the frame's width, matches only if the label
        // neither scales nor centres the picture in a larger area.
        QCOMPARE(frame.pixelColor(inset + 167, inset + 118), shown[m].pixelColor(167, 118));
    }
    QVERIFY(shown[0] != shown[1]);

    // "显示图层" reaches the document at once, whatever happens next.
    QTest::mouseClick(layers, Qt::LeftButton, {}, QPoint(8, layers->height() / 2));
    QVERIFY(!doc.display.layersStartChecked);
    // The loop above ended on voxels, the document's own mode, so isosurfaces are chosen again to
    // give OK a change to make.
    QTest::mouseClick(iso, Qt::LeftButton, {}, QPoint(8, iso->height() / 2));
    click(&dialog, 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(doc.display.displayMode, 0);
    QVERIFY(!doc.display.layersStartChecked);
    QVERIFY(ui.messages.empty());
}

// The slots defined below this line are declared in the class, so their place after main does not
// matter. The moc include is needed because a Q_OBJECT class sits in a .cpp file.
QTEST_MAIN(ColorDialogTests)
#include "test_colordialogs.moc"

void ColorDialogTests::graphControlModeByEveryMeans_data()
{
    // The enum travels as an int, since a column of its own type would have to be known to Qt's
    // meta-type system; the test casts it back.
    QTest::addColumn<int>("by");
    for (auto by : {vox::test::ChooseBy::Mouse, vox::test::ChooseBy::Space, vox::test::ChooseBy::Arrow,
                    vox::test::ChooseBy::Accessibility})
        QTest::newRow(vox::test::chooseByName(by)) << int(by);
}

// However "等值面图" is chosen, OK loads the volume as isosurfaces; and back.
void ColorDialogTests::graphControlModeByEveryMeans()
{
    QFETCH(int, by);
    vox::RecordingUi ui;
    vox::CVoxDoc doc;
    fillDocument(doc);
    doc.display.displayMode = 1;
    // The document outlasts both passes: the first goes from voxels to 0, the second opens a new
    // dialog on that and goes back to 1.
    for (int mode : {0, 1}) {
        CGraphControlDlg dialog(doc);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Key presses depend on focus, and a widget has keyboard focus only in the active window.
        QApplication::setActiveWindow(&dialog);
        auto* iso = control<QRadioButton>(&dialog, 1008);
        auto* voxel = control<QRadioButton>(&dialog, 1013);
        if (mode == 1) {
            iso->setChecked(true); // what the user leaves before choosing voxels again
            QCOMPARE(dialog.displayMode(), 0);
        }
        QAbstractButton* wanted = mode == 0 ? iso : voxel;
        QAbstractButton* other = mode == 0 ? voxel : iso;
        // The arrow goes down from iso to voxel; up from voxel to iso.
        if (vox::test::ChooseBy(by) == vox::test::ChooseBy::Arrow) {
            // An arrow key moves the choice away from the button that has the focus, so the one
            // being left must hold it first.
            other->setFocus();
            QTest::keyClick(other, mode == 0 ? Qt::Key_Up : Qt::Key_Down);
        } else {
            vox::test::chooseButton(wanted, vox::test::ChooseBy(by));
        }
        // Keeps the event loop running while it waits, so a choice that takes effect a little
        // later still counts.
        QTRY_VERIFY(wanted->isChecked());
        QCOMPARE(dialog.displayMode(), mode);
        QVERIFY(!control<QLabel>(&dialog, 1076)->pixmap().isNull()); // its example is shown
        vox::test::click(&dialog, 1);
        QCOMPARE(doc.display.displayMode, mode);
    }
}
