// The view: its form, opening grid files, the layer list, navigation by
// mouse, keys and buttons, and the picture.
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <vector>

#include "app/dialogs/colordialogs.h"
#include "app/dialogs/colorgrid.h"
#include "app/dialogs/filedialogs.h"
#include "app/view/layerpanel.h"
#include "app/mainframe.h"
#include "app/view/picturewidget.h"
#include "app/view/voxview.h"
#include "app/controllers/loading.h"
#include "core/formats/gridfile.h"
#include "core/store/zarrstore.h"
#include "core/volume/loading.h"
#include "core/base/ids.h"
#include "core/base/recording.h"
#include "tests/app/window_test.h"

using namespace vox::ids;

// Qt Test runs each private slot as one test. A slot whose name ends in _data fills the table for
// the slot without that ending, which then runs once per row and reads its columns with QFETCH.
// The tests that need a window build their own inside the test, so layers, angles and answers set
// in one do not carry over to the next.
class ViewTests : public QObject {
    Q_OBJECT
private slots:
    void formHasEveryControl();
    void pictureTakesExtraWidth();
    void programFilters_data();
    void programFilters();
    void aStoreFolderIsChosenByGoingIntoIt();
    void openGridShowsVolumeAndLayers_data();
    void openGridShowsVolumeAndLayers();
    void layerBoxesCycleAndCommands();
    void manyLayersScroll();
    void refusedGridKeepsShownVolume_data();
    void refusedGridKeepsShownVolume();
    void commandStatesEmptyAndLoaded();
    void navigationIsWiredToTheView();
    void droppedFileOpens();
    void commandLineFileOpensOnce();
    void pictureDrawsVolumeOnlyWhenShown();
    void graphControlDecidesLoad_data();
    void graphControlDecidesLoad();
    void adjustColorScaleRebuilds_data();
    void adjustColorScaleRebuilds();
};

namespace {

// Value i for every node (i, j, k): with the document's 25-entry scale spread
// over the range 0..24, a grid of 20 × 2 × 2 nodes gives 20 groups.
QString writeGrid(const QTemporaryDir& dir, const QString& name, int classes = 20, const char magic[4] = "DSGD",
                  double valueMax = 24)
{
    vox::GridHeader h;
    h.nx = classes;
    h.ny = 2;
    h.nz = 2;
    h.xMin = 0;
    h.xMax = 100;
    h.yMin = 0;
    h.yMax = 50;
    h.zMin = 0;
    h.zMax = 50;
    h.valueMin = 0;
    // The header's range is given separately from the values: with 20 classes they run 0..19 while
    // the range stays 0..24. That keeps the 25 scale entries one unit apart, so value g falls in
    // class g.
    h.valueMax = valueMax;
    std::vector<float> values;
    // The index i runs fastest, so n % nx is i. With nx = 20, node n = 23 is i = 3, j = 1 and gets
    // the value 3.
    for (int n = 0; n < h.nx * h.ny * h.nz; ++n)
        values.push_back(float(n % h.nx));
    return vox::test::writeGridFile(dir.filePath(name), h, values, magic);
}

// A window whose graphics-control dialog answers itself. Reading a grid opens that dialog, so
// without the handler set in the constructor a load would have nobody to press OK.
struct Fixture : vox::test::Window {
    CVoxView* view = frame.view();
    // What the user does in the graphics-control dialog after a grid is read.
    struct GraphChoice {
        bool ok = true;
        int mode = 1;            // -1: no mode clicked
        bool layersOn = true;    // false: "显示图层" clicked off
    } choice;
    // Optional hook, run before the handler clicks anything, so a test can look at the window and
    // the dialog while the dialog is still open.
    std::function<void(CGraphControlDlg&)> whileGraphControlOpen;

    Fixture()
    {
        // The handler reads choice and the hook each time the dialog opens, not when it is
        // registered. A test can therefore load once with the defaults, change choice, and load
        // again.
        onDialog<CGraphControlDlg>([this](CGraphControlDlg& d) {
            if (whileGraphControlOpen)
                whileGraphControlOpen(d);
            // A negative mode clicks neither button, which leaves the dialog's own initial mode in
            // force.
            if (choice.mode >= 0)
                clickIn(&d, choice.mode == 0 ? colordlg::Isosurface : colordlg::Voxel);
            if (!choice.layersOn)
                clickIn(&d, colordlg::ShowLayers);
            // OK or Cancel has to be the last click: it ends the dialog, and the result returned
            // below is the one it sets.
            clickIn(&d, choice.ok ? colordlg::Ok : colordlg::Cancel);
            return d.result();
        });
    }
    // Writes a grid, opens it and tells whether a volume is shown afterwards. The file name is the
    // same each time, so a second load in one test overwrites the first file.
    bool load(int classes = 20)
    {
        open(writeGrid(dir, "layers.grd", classes));
        return view->state().dataShown();
    }
    // Finds the control under the given dialog; the inherited click(id) is the one for the view's
    // own controls.
    static void clickIn(const QWidget* dialog, int id) { vox::test::click(dialog, id); }
};

// The centre in the widget's own coordinates, as QTest's mouse functions expect it.
QPoint center(const QWidget* w) { return w->rect().center(); }

} // namespace

// Looks up each control by its number and compares its caption, then searches group titles and
// axis labels by text, and ends with the controls that must be disabled while there is no volume.
void ViewTests::formHasEveryControl()
{
    Fixture f;
    struct Control {
        int id;
        const char* text; // nullptr: no text to check
    };
    // The ids are plain numbers here, so this table does not follow along when a form:: constant
    // is changed.
    const Control controls[] = {
        {1011, nullptr}, {1023, nullptr}, {1004, nullptr}, {1024, nullptr}, {1005, nullptr}, {1025, nullptr},
        {1006, nullptr}, {1070, "x1"}, {1071, "x2"}, {1014, "y1"}, {1016, "y2"}, {1018, "z1"}, {1019, "z2"},
        {1072, nullptr}, {1073, nullptr}, {1074, nullptr}, {1061, "显示切割模型"}, {1010, "切割"},
        {1080, "近"}, {1083, "远"}, {1086, "→"}, {1087, "←"}, {1088, "↑"}, {1089, "↓"},
        {1128, "0"}, {1129, "0"}, {1130, "0"}, {1132, "▲"}, {1133, "▼"}, {1134, "▲"}, {1135, "▼"},
        {1136, "▲"}, {1137, "▼"}, {1143, "应用"}, {1142, "还原"}, {1017, "图层设置"},
        {1000, "更新显示"}, {1001, "全部选择"}, {1002, "取消全部"},
    };
    for (const Control& c : controls) {
        QWidget* w = f.control(c.id);
        QVERIFY2(w, qPrintable(QString::number(c.id)));
        if (!c.text)
            continue;
        // The caption sits in a different property for each kind of widget. For a kind not handled
        // below, text stays empty and the comparison fails, so a new row with a text may need a
        // new branch.
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            text = e->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        QCOMPARE(text, QString::fromUtf8(c.text));
    }
    QStringList titles;
    for (QGroupBox* g : f.view->findChildren<QGroupBox*>())
        titles << g->title();
    for (const char* t : {"图形切割", "移动", "旋转", "图层设置"})
        QVERIFY2(titles.contains(QString::fromUtf8(t)), t);
    for (const char* t : {"x轴", "y轴", "z轴"}) {
        // Labels are searched by text because the table above has no ids for them; one exact match
        // anywhere in the view is enough.
        bool found = false;
        for (QLabel* l : f.view->findChildren<QLabel*>())
            found |= l->text() == QString::fromUtf8(t);
        QVERIFY2(found, t);
    }
    // Nothing to cut yet.
    for (int id : {1023, 1004, 1070, 1019, 1072, 1061, 1010})
        QVERIFY2(!f.control(id)->isEnabled(), qPrintable(QString::number(id)));
}

// Widening the window by 200 must give all 200 pixels to the picture and none to the control
// column.
void ViewTests::pictureTakesExtraWidth()
{
    Fixture f;
    QWidget* picture = f.view->picture();
    QWidget* column = f.view->controlColumn();
    QVERIFY(picture->geometry().right() < column->geometry().left());
    const int columnWidth = column->width(), pictureWidth = picture->width();
    f.frame.resize(f.frame.width() + 200, f.frame.height() + 100);
    // The layout may follow the resize only after further events, so the new width is waited for.
    // The checks after it rely on the layout being settled.
    QVERIFY(QTest::qWaitFor([&] { return picture->width() == pictureWidth + 200; }));
    QCOMPARE(column->width(), columnWidth);
    // The rectangle mouse input and the viewport use follows the picture.
    const vox::ViewRect r = f.view->state().pictureRect;
    // pictureRect is in view coordinates, so the picture's origin is mapped into the view before
    // the two are compared.
    QCOMPARE(QRect(r.left, r.top, r.width(), r.height()), QRect(picture->mapTo(f.view, QPoint()), picture->size()));
}

// A program filter is a list of description|pattern pairs closed by "||". Each pair must become
// one Qt name filter: the description, a space, then the patterns in brackets. The pattern *.*
// turns into a plain *, which also matches names without a dot.
void ViewTests::programFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("grid") << vox::app::DataLoader::kGridFilter
                          << QStringList{"三维数据体网格文件(*.grd) (*.grd)", "VTK图像数据(*.vti) (*.vti)",
                                         "Zarr多尺度数据(*.zarr) (*.zarr)", "SEG-Y地震数据(*.sgy;*.segy) (*.sgy *.segy)",
                                         "NetCDF文件(*.nc) (*.nc)", "GOCAD Voxet(*.vo) (*.vo)", "ALL Files(*.*) (*)"};
    // The description's own pattern text is kept even where it differs from the pattern.
    QTest::newRow("picture") << "JPG图形文件(*jpg)|*.jpg|BMP位图文件(*.bmp)|*.bmp||"
                             << QStringList{"JPG图形文件(*jpg) (*.jpg)", "BMP位图文件(*.bmp) (*.bmp)"};
    // Patterns are separated by semicolons in the program's form and by spaces in Qt's, so
    // "*.jpg;*.bmp" becomes "(*.jpg *.bmp)" while the description keeps its semicolon.
    QTest::newRow("several patterns") << "图形(*.jpg;*.bmp)|*.jpg;*.bmp||" << QStringList{"图形(*.jpg;*.bmp) (*.jpg *.bmp)"};
    QTest::newRow("open") << vox::app::DataLoader::kOpenFilter
                          << QStringList{"Voxmira图形文件(*.G3D) (*.G3D)", "三维数据文件(*.dat) (*.dat)",
                                         "三维数据文件(*.txt) (*.txt)", "三维网格化文件(*.grd) (*.grd)",
                                         "JPG图形文件(*jpg) (*.jpg)", "BMP位图文件(*.bmp) (*.bmp)",
                                         "VTK图像数据(*.vti) (*.vti)", "PNG图形文件(*.png) (*.png)",
                                         "Zarr多尺度数据(*.zarr) (*.zarr)", "SEG-Y地震数据(*.sgy;*.segy) (*.sgy *.segy)",
                                         "NetCDF文件(*.nc) (*.nc)", "GOCAD Voxet(*.vo) (*.vo)", "ALL Files(*.*) (*)"};
}

void ViewTests::aStoreFolderIsChosenByGoingIntoIt()
{
    // A chunked store is a folder: the open dialog takes it when the user goes
    // into it (its name typed and Enter, as a double click does); a plain
    // folder is only entered.
    QTemporaryDir dir;
    vox::GridHeader h;
    h.nx = h.ny = h.nz = 4;
    h.xMax = h.yMax = h.zMax = 3;
    h.valueMax = 1;
    // One value for each of the 4 × 4 × 4 nodes; the writer gets only a bare pointer, so the count
    // has to match the header.
    const std::vector<float> values(64, 0.5f);
    const QString store = dir.filePath(QStringLiteral("survey.zarr"));
    QVERIFY(vox::WriteZarrStore(QFile::encodeName(store).toStdString(), h, values.data(), vox::ZarrWriteOptions{}).ok());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("plain")));
    QStringList types;
    // The answer is arranged before the call, because getOpenFileName() returns only when its
    // dialog is over.
    vox::test::answerFileDialog(store, 2, &types);
    QCOMPARE(vox::app::getOpenFileName(nullptr, vox::app::DataLoader::kGridFilter, dir.path()), store);
    // The type list shows the bare description, with "(*.zarr)" once, whereas the name filter
    // built from it carries the pattern a second time.
    QVERIFY(types.contains(QStringLiteral("Zarr多尺度数据(*.zarr)")));
    vox::test::answerFileDialog(dir.filePath(QStringLiteral("plain")), 0);
    // Going into a plain folder chooses nothing, so the result is an empty string and not the
    // folder's path.
    QCOMPARE(vox::app::getOpenFileName(nullptr, vox::app::DataLoader::kGridFilter, dir.path()), QString());
}

void ViewTests::programFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(vox::app::nameFiltersFromProgramFilter(filter.toUtf8().constData()), expected);
}

// Both rows must load alike: the reader is found whatever the case of the extension.
void ViewTests::openGridShowsVolumeAndLayers_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("grd") << "layers.grd";
    QTest::newRow("upper-case extension") << "LAYERS.GRD";
}

// Opens a 20-class grid and checks the state, the document, the place and colour of the layer
// boxes, then what Ctrl+N keeps and what a second volume replaces.
void ViewTests::openGridShowsVolumeAndLayers()
{
    QFETCH(QString, name);
    Fixture f;
    f.view->state().angleX = 30; // the camera is not the file's business
    // The spy must exist before the open, or it would miss the signal that the open sends.
    QSignalSpy commands(f.view, &CVoxView::commandStateChanged);
    QCOMPARE(f.open(writeGrid(f.dir, name)), 1);
    QVERIFY(f.ui.messages.empty());
    // A reference to the live state, so the checks after Ctrl+N further down see the values of
    // that moment.
    const vox::ViewState& s = f.view->state();
    QVERIFY(s.dataShown());
    QVERIFY(!s.rawPointsShown());
    QVERIFY(s.controlsEnabled);
    QCOMPARE(s.angleX, 30.0);
    QVERIFY(!commands.isEmpty());
    QCOMPARE(f.view->document().grid.nx, 20);
    QCOMPARE(f.view->document().display.displayMode, 1);
    // The values 0..19 occupy 20 of the 25 scale entries; the five entries without nodes make no
    // group.
    QCOMPARE(f.view->document().GroupCount(), 20);

    // One box per group, 14 to a column, the second column 80 pixels further right.
    vox::app::LayerPanel* panel = f.view->layerPanel();
    QCOMPARE(panel->count(), 20);
    const QPoint ref = panel->referenceCell();
    QCOMPARE(panel->mapTo(f.view, ref), f.view->layerGroup()->mapTo(f.view, QPoint(20, 20)));
    for (int g = 0; g < 20; ++g) {
        auto* box = f.control<QCheckBox>(form::LayerCheckBase + g);
        QVERIFY2(box, qPrintable(QString::number(g)));
        QCOMPARE(box->parentWidget(), panel);
        QVERIFY(box->isTristate());
        QVERIFY(box->text().isEmpty());
        QCOMPARE(box->checkState(), Qt::Checked);
        QCOMPARE(s.layerStates[g], 1);
        const int c = g / 14, r = g % 14;
        // Boxes fill a column downwards before the next one starts. For g = 17, c = 1 and r = 3,
        // so the box lies at ref.x + 64 and ref.y + 75.
        QCOMPARE(box->geometry(), QRect(ref.x() + 80 * c - 16, ref.y() + 25 * r, 15, 15));
    }
    // The first row is not hidden under the group's title or outside the list.
    QVERIFY(panel->rect().contains(f.control(form::LayerCheckBase)->geometry()));
    QVERIFY(!f.control(form::LayerCheckBase)->visibleRegion().isEmpty());
    QCOMPARE(f.control(form::LayerCheckBase + 14)->x() - f.control(form::LayerCheckBase)->x(), 80);
    // Box 19 is row 5 of the second column (19 - 14 = 5), level with box 5 of the first.
    QCOMPARE(f.control(form::LayerCheckBase + 19)->y(), f.control(form::LayerCheckBase + 5)->y());
    QVERIFY(!f.control(form::LayerCheckBase + 20));
    // The cutting controls open with the volume.
    QVERIFY(s.controlsEnabled);
    for (int id : {form::CutX1, form::CutZ2, form::BoundX1, form::BoundZ2, form::CutScroll, form::CutPreview, form::Cut})
        QVERIFY2(f.control(id)->isEnabled(), qPrintable(QString::number(id)));

    // Swatches at the cells right of the boxes, in the colours of the layers' classes.
    const QImage panelImage = panel->grab().toImage();
    const auto& colors = f.view->document().colorScale.colors;
    // The first cell, the last one of the first column, and one in the second column, so both
    // steps of the cell formula are covered.
    for (int g : {0, 13, 19}) {
        const QPoint cell = ref + QPoint(80 * (g / 14), 25 * (g % 14));
        QCOMPARE(panelImage.pixelColor(cell + QPoint(7, 7)), QColor(colors[g][0], colors[g][1], colors[g][2]));
        QCOMPARE(panelImage.pixelColor(cell + QPoint(17, 2)), QColor(214, 211, 206)); // value label
    }

    // Ctrl+N runs the initial update again: the data and its list stay.
    f.control<QCheckBox>(form::LayerCheckBase + 2)->setCheckState(Qt::Unchecked);
    // Unchecking changes only the box; this click carries it into the layer states. After Ctrl+N,
    // box 2 must still be off and its neighbour 3 on, which a freshly built list would not show.
    f.click(form::LayerUpdate);
    f.frame.runCommand(cmd::FileNew);
    QVERIFY(s.dataShown());
    QCOMPARE(panel->count(), 20);
    QCOMPARE(f.control<QCheckBox>(form::LayerCheckBase + 2)->checkState(), Qt::Unchecked);
    QCOMPARE(f.control<QCheckBox>(form::LayerCheckBase + 3)->checkState(), Qt::Checked);

    // A second, smaller volume replaces the list.
    QVERIFY(f.load(3));
    QCOMPARE(panel->count(), 3);
    // The ids above the new count must be gone too, or boxes of the old volume would still be
    // found by number.
    QVERIFY(!f.control(form::LayerCheckBase + 3));
}

// Separates three things: what a click does to a box, what the select buttons do to the layer
// states, and the update button, which alone asks for a redraw.
void ViewTests::layerBoxesCycleAndCommands()
{
    Fixture f;
    QVERIFY(f.load(4));
    auto* box = f.control<QCheckBox>(form::LayerCheckBase + 1);
    // A reference into the view's state, so it follows the commands below without being fetched
    // again.
    auto& states = f.view->state().layerStates;
    // A click changes only the box: checked → transparent → hidden → checked.
    const Qt::CheckState cycle[] = {Qt::PartiallyChecked, Qt::Unchecked, Qt::Checked};
    for (Qt::CheckState next : cycle) {
        QTest::mouseClick(box, Qt::LeftButton, {}, center(box));
        QCOMPARE(box->checkState(), next);
        // The state stays 1 through the whole cycle, since boxes take effect only at the next
        // update.
        QCOMPARE(states[1], 1);
    }

    // Created after the load, so redraws caused by loading are not counted.
    QSignalSpy redraws(f.view, &CVoxView::redrawRequested);
    // Unlike a click on a single box, the select buttons write the layer states at once, but they
    // still leave the picture as it is.
    f.click(form::LayerSelectNone);
    QCOMPARE(states[0], 0);
    QCOMPARE(states[3], 0);
    QCOMPARE(f.control<QCheckBox>(form::LayerCheckBase + 3)->checkState(), Qt::Unchecked);
    f.click(form::LayerSelectAll);
    for (int g = 0; g < 4; ++g) {
        QCOMPARE(states[g], 1);
        QCOMPARE(f.control<QCheckBox>(form::LayerCheckBase + g)->checkState(), Qt::Checked);
    }
    QCOMPARE(redraws.count(), 0); // the picture follows at the next "更新显示"

    f.control<QCheckBox>(form::LayerCheckBase)->setCheckState(Qt::Unchecked);
    f.control<QCheckBox>(form::LayerCheckBase + 2)->setCheckState(Qt::PartiallyChecked);
    // Box 0 is already unchecked here, yet its state is still 1 from the select-all above.
    QCOMPARE(states[0], 1);
    f.click(form::LayerUpdate);
    // Unchecked becomes 0, checked 1 and partially checked (transparent) 2. Boxes 0 and 2 were
    // changed, 1 and 3 were left checked, hence 0, 1, 2, 1.
    QCOMPARE((std::vector<int>{states[0], states[1], states[2], states[3]}), (std::vector<int>{0, 1, 2, 1}));
    QCOMPARE(redraws.count(), 1);
}

void ViewTests::manyLayersScroll()
{
    Fixture f;
    vox::ColorScale& scale = f.view->document().colorScale;
    // Set before the file is opened, because the classes are formed from the scale during the
    // load. With 70 entries over 0..69 the step is again 1, and 70 layers at 14 to a column need 5
    // columns.
    scale.count = 70; // spread over the range 0..69: 70 classes, 5 columns
    f.open(writeGrid(f.dir, "many.grd", 70, "DSGD", 69));
    QCOMPARE(f.view->layerPanel()->count(), 70);
    auto* area = f.view->findChild<QScrollArea*>();
    QVERIFY(area);
    // The scroll bar appears only once the layout has been processed, so this check retries
    // instead of looking once.
    QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
    QVERIFY(area->horizontalScrollBar()->maximum() > 0);
    // The last column can be brought into view.
    QWidget* last = f.control(form::LayerCheckBase + 69);
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    QVERIFY(area->viewport()->rect().contains(last->mapTo(area->viewport(), QPoint(0, 0))));
}

void ViewTests::refusedGridKeepsShownVolume_data()
{
    QTest::addColumn<bool>("command"); // "读入网格化数据(&G)", or the File Open dispatch
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("wrong magic, command") << true << "magic" << QStringList{"文件格式不对！"};
    // On the File Open route the magic that was found is reported first and the refusal second;
    // the menu command gives the refusal alone.
    QTest::newRow("wrong magic, open") << false << "magic" << QStringList{"ABCD", "文件格式不对！"};
    QTest::newRow("missing file, command") << true << "missing" << QStringList{"打开文件出错！"};
    QTest::newRow("folder, open") << false << "folder" << QStringList{"打开文件出错！"};
    QTest::newRow("folder, command") << true << "folder" << QStringList{"打开文件出错！"};
}

// Shows a 5-class volume, then tries a bad path by one of two routes. The messages must match in
// number and order, and the volume, its layers and the cutting controls must stay as they were.
void ViewTests::refusedGridKeepsShownVolume()
{
    QFETCH(bool, command);
    QFETCH(QString, file);
    QFETCH(QStringList, messages);
    Fixture f;
    QVERIFY(f.load(5));
    // A made-up path, put here so the command's file chooser can be seen to propose the document's
    // last grid.
    f.view->document().gridPath = "/data/last.GRD";
    // The default is the missing-file case: nothing creates none.grd.
    QString path = f.dir.filePath("none.grd");
    if (file == "magic")
        path = writeGrid(f.dir, "bad.grd", 7, "ABCD");
    else if (file == "folder") {
        QVERIFY(QDir(f.dir.path()).mkdir("folder.grd"));
        path = f.dir.filePath("folder.grd");
    }
    // The answer the file chooser gives when the command asks for a file; open() is handed the
    // path itself.
    f.chosen = path;
    if (command)
        f.frame.runCommand(cmd::ReadGridData);
    else
        f.open(path);
    // Only the command goes through a file chooser, so only then are there a filter and a proposed
    // name to compare.
    if (command) {
        QCOMPARE(f.filters, QStringList{"三维数据体网格文件(*.grd)|*.grd|VTK图像数据(*.vti)|*.vti|"
                                        "Zarr多尺度数据(*.zarr)|*.zarr|SEG-Y地震数据(*.sgy;*.segy)|*.sgy;*.segy|"
                                        "NetCDF文件(*.nc)|*.nc|GOCAD Voxet(*.vo)|*.vo|ALL Files(*.*)|*.*||"});
        QCOMPARE(f.proposals, QStringList{"/data/last.GRD"});
    }
    QStringList seen;
    for (const std::string& t : f.ui.texts())
        seen << QString::fromStdString(t);
    QCOMPARE(seen, messages);
    QVERIFY(f.view->state().dataShown());
    QCOMPARE(f.view->document().grid.nx, 5);
    QCOMPARE(f.view->layerPanel()->count(), 5);
    QVERIFY(f.view->state().controlsEnabled);
}

// Checks the enabled state of commands and buttons twice, in an empty window and after a load,
// against one table.
void ViewTests::commandStatesEmptyAndLoaded()
{
    Fixture f;
    // Stand-ins for commands whose features come later, to see their rules at work.
    for (int id : {cmd::AdjustColorScale, cmd::MakeSlices})
        f.frame.setCommandHandler(id, [] {});
    struct Expect {
        int id;
        bool empty, loaded;
    };
    const Expect expected[] = {
        {cmd::FileOpen, true, true},         {cmd::ReadGridData, true, true},
        {cmd::FileSaveAs, false, true},      {cmd::AdjustColorScale, false, true},
        {cmd::MakeSlices, false, true},      {cmd::ReadRawData, true, true},
        {cmd::DataOutput, false, true},      {cmd::EditCopy, false, true},
    };
    // These stay enabled even with no volume; pressing them then simply has no effect, as the
    // navigation test shows for a move.
    const int buttons[] = {1000, 1001, 1002, 1080, 1089, 1132, 1137, 1142, 1143};
    // Phase 0 is the empty window and phase 1 the loaded one. The load happens inside the loop, so
    // the order of the phases matters.
    for (int phase = 0; phase < 2; ++phase) {
        if (phase == 1)
            QVERIFY(f.load(3)); // no command ran: the view's signal updates the rules
        for (const Expect& e : expected)
            QVERIFY2(f.frame.action(e.id)->isEnabled() == (phase ? e.loaded : e.empty),
                     qPrintable(QString("%1 in phase %2").arg(e.id).arg(phase)));
        for (int id : buttons)
            QVERIFY2(f.control(id)->isEnabled(), qPrintable(QString::number(id)));
        QCOMPARE(f.control(form::Cut)->isEnabled(), phase == 1);
    }
}

// The camera rules themselves are the navigation tests' business; here only
// that mouse, keys, timer and buttons reach them and their results reach the
// picture and the angle boxes.
void ViewTests::navigationIsWiredToTheView()
{
    Fixture f;
    // Keyboard focus works only in an active window, and activation arrives with later events.
    // Without the wait the key clicks below could miss the edit box.
    QApplication::setActiveWindow(&f.frame);
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &f.frame; }));
    QWidget* picture = f.view->picture();
    vox::ViewState& s = f.view->state();
    auto* angleX = f.control<QLineEdit>(form::AngleX);
    const QPoint a(400, 100);

    // Nothing shown: drags and buttons change nothing, arrows reach the edit box.
    QTest::mousePress(picture, Qt::LeftButton, {}, a);
    // The drag is just a press and a release with no moves between, so the release position alone
    // has to carry the distance.
    QTest::mouseRelease(picture, Qt::LeftButton, {}, a + QPoint(100, 40));
    f.click(form::MoveRight);
    QCOMPARE(s.angleY, 0.0);
    QCOMPARE(s.panX, 0.0f);
    angleX->setFocus();
    angleX->setText("12");
    angleX->setCursorPosition(2);
    QTest::keyClick(angleX, Qt::Key_Left);
    // The cursor went from 2 to 1, so the edit box itself handled the arrow key. With a volume
    // shown the same key must leave it in place.
    QCOMPARE(angleX->cursorPosition(), 1);

    QVERIFY(f.load(3));
    QSignalSpy redraws(f.view, &CVoxView::redrawRequested);
    // A left drag turns, in view coordinates, and the boxes show the angles.
    QTest::mousePress(picture, Qt::LeftButton, {}, a);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, a + QPoint(100, 40));
    // A drag of 100 pixels to the right turns the volume by 20 degrees, that is 5 pixels to a
    // degree.
    QCOMPARE(s.angleY, 20.0);
    // The press was given in picture coordinates, while the stored start includes the picture's
    // offset within the view.
    QCOMPARE(s.dragStart.x, picture->mapTo(f.view, a).x());
    QCOMPARE(f.control<QLineEdit>(form::AngleY)->text(), QString("20"));
    // A right drag zooms by the largest stretch.
    f.view->document().display.scaleZ = 2;
    QTest::mousePress(picture, Qt::RightButton, {}, a);
    QTest::mouseRelease(picture, Qt::RightButton, {}, a + QPoint(0, 50));
    QCOMPARE(s.viewDistance, 7.0f);
    // Arrows are taken from the focused box; other keys go on to it.
    angleX->setText("12");
    angleX->setCursorPosition(2);
    QTest::keyClick(angleX, Qt::Key_Up);
    QCOMPARE(s.viewDistance, 6.9f);
    QTest::keyClick(angleX, Qt::Key_Left);
    // The cursor is still at 2, so the view took the Left key before the edit box could.
    QCOMPARE(angleX->cursorPosition(), 2);
    QTest::keyClick(angleX, Qt::Key_3);
    QCOMPARE(angleX->text(), QString("123"));
    // Buttons: a move, a turn, "应用" (a box that is no number changes nothing), "还原".
    f.click(form::MoveRight);
    // One click moves by 0.2, which also confirms that the click made before the load added
    // nothing.
    QCOMPARE(s.panX, 0.2f);
    f.click(form::AngleZUp);
    QCOMPARE(s.angleZ, 10.0);
    angleX->setText("12.5");
    f.click(form::RotateApply);
    QCOMPARE(s.angleX, 12.5);
    // One bad box blocks the whole apply: the valid 1 in the X box is not taken either, and angleX
    // stays 12.5.
    f.control<QLineEdit>(form::AngleZ)->setText("abc");
    angleX->setText("1");
    f.click(form::RotateApply);
    QCOMPARE(s.angleX, 12.5);
    QVERIFY(redraws.count() >= 5);

    // A long drag starts turning on timer 50; the next click stops it.
    f.click(form::RotateReset);
    QCOMPARE(angleX->text(), QString("0"));
    QTest::mousePress(picture, Qt::LeftButton, {}, a);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, a - QPoint(300, 0));
    QVERIFY(f.view->isViewTimerRunning(timer::AutoRotation));
    // Turning happens on timer events, so the angle is awaited with a limit of 5 seconds and not
    // read at once.
    QVERIFY(QTest::qWaitFor([&] { return s.angleY <= -40.0; }, 5000));
    QTest::mousePress(picture, Qt::LeftButton, {}, a);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, a + QPoint(50, 0));
    QVERIFY(!f.view->isViewTimerRunning(timer::AutoRotation));
    // Read after the release, because that short drag may itself have changed the angle.
    const double stopped = s.angleY;
    // qWait() keeps processing events, so a timer still running would get its chance to change the
    // angle.
    QTest::qWait(150);
    QCOMPARE(s.angleY, stopped);
}

void ViewTests::droppedFileOpens()
{
    Fixture f;
    // A path of more than 255 characters is taken whole.
    const QString deep = QString("深层目录-").repeated(12) + "/" + QString("folder-").repeated(20) + "/" +
                         QString("survey-").repeated(20);
    QVERIFY(QDir(f.dir.path()).mkpath(deep));
    const QString grid = writeGrid(f.dir, deep + "/dropped.grd", 6);
    QVERIFY(grid.size() > 255);
    QMimeData data;
    // Two files are dropped but only the first is opened. second.grd was never written, so an
    // attempt to open it would leave a message and fail the last check.
    data.setUrls({QUrl::fromLocalFile(grid), QUrl::fromLocalFile(f.dir.filePath("second.grd"))});
    const QPointF at(center(f.view));
    // The event only points to the mime data, so data must live until both events have been
    // delivered.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(f.view, &enter);
    // In a real drag Qt sends the drop only if the enter was accepted. sendEvent() skips that
    // rule, so it is checked by hand.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(f.view, &drop);
    QVERIFY(f.view->state().dataShown());
    QCOMPARE(f.view->document().grid.nx, 6);
    QVERIFY(f.ui.messages.empty());
}

// Builds the window by hand instead of using Fixture, because the command-line file has to be set
// before initialUpdate() reads it.
void ViewTests::commandLineFileOpensOnce()
{
    vox::RecordingUi ui;
    QTemporaryDir dir;
    CMainFrame frame;
    int dialogs = 0;
    // Captured by reference in the handler below, so changing it later changes the answer of the
    // next dialog.
    bool ok = true;
    frame.dialogs().onDialog<CGraphControlDlg>([&](CGraphControlDlg& d) {
        ++dialogs;
        vox::test::click(&d, ok ? colordlg::Ok : colordlg::Cancel);
        return d.result();
    });
    frame.setCommandLineFile(writeGrid(dir, "start.grd", 6));
    frame.initialUpdate();
    QCOMPARE(dialogs, 1);
    QVERIFY(frame.view()->state().dataShown());
    // Ctrl+N does not read the file again, so a Cancel there cannot empty the window.
    ok = false;
    frame.runCommand(cmd::FileNew);
    QCOMPARE(dialogs, 1);
    QVERIFY(frame.view()->state().dataShown());
    QCOMPARE(frame.document().grid.nx, 6);
    QCOMPARE(frame.view()->layerPanel()->count(), 6);
}

void ViewTests::pictureDrawsVolumeOnlyWhenShown()
{
    Fixture f;
    vox::app::PictureWidget* picture = f.view->picture();
    // Counts the pixels that are not black, sampling every fourth one in both directions, so 1 in
    // 16 is looked at. The mask drops alpha, which would otherwise make an opaque black pixel
    // count as lit.
    auto litPixels = [&] {
        const QImage image = picture->grabFramebuffer();
        int lit = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                lit += (image.pixel(x, y) & 0xffffff) != 0;
        return lit;
    };
    QCOMPARE(litPixels(), 0);
    // The empty picture is the background colour, not black.
    f.view->document().display.backgroundColor = {0, 0, 128};
    const QImage empty = picture->grabFramebuffer();
    QCOMPARE(empty.pixelColor(empty.width() / 2, empty.height() / 2), QColor(0, 0, 128));
    // Back to black before the volume is loaded, or the count would include the background.
    f.view->document().display.backgroundColor = {0, 0, 0};
    QVERIFY(f.load(20));
    const int shown = litPixels();
    QVERIFY(shown > 1000);
    // Far away the volume covers less of the picture.
    f.view->state().viewDistance = 20;
    // The distance was written straight into the state; the next grab draws with it, without a
    // redraw being requested.
    QVERIFY(litPixels() < shown / 2);
}

// Each row is one way to leave the dialog: the button pressed, the display mode and the layer
// switch. Mode -1 means that no mode is clicked, and voxels are then expected.
void ViewTests::graphControlDecidesLoad_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("layersOn");
    QTest::newRow("voxels") << true << 1 << true;
    QTest::newRow("voxels, no mode clicked") << true << -1 << true;
    QTest::newRow("isosurfaces") << true << 0 << true;
    QTest::newRow("voxels, layers off") << true << 1 << false;
    QTest::newRow("isosurfaces, layers off") << true << 0 << false;
    QTest::newRow("cancel") << false << 1 << true;
}

// Reads a second grid while a first one is shown and answers the dialog as the row says. Cancel
// must leave an empty view and not bring the first volume back.
void ViewTests::graphControlDecidesLoad()
{
    QFETCH(bool, ok);
    QFETCH(int, mode);
    QFETCH(bool, layersOn);
    Fixture f;
    QVERIFY(f.load(5)); // a volume is shown when the next one is read
    const vox::CVoxDoc& doc = f.view->document();
    // Set only after the first load, which therefore ran with the default answers.
    f.choice = {ok, mode, layersOn};
    // Starts as true so that the check after the open fails if the dialog never appeared.
    bool drawnWhileOpen = true;
    QString statistics;
    // Runs inside f.open(), so what it notes describes the window between reading the file and the
    // user's decision.
    f.whileGraphControlOpen = [&](CGraphControlDlg& d) {
        drawnWhileOpen = f.view->state().dataShown();
        // Controls carry their number as object name, so the statistics label is found by its id
        // written as text.
        statistics = d.findChild<QLabel*>("1006")->text();
    };
    const QString path = writeGrid(f.dir, "next.grd", 12);
    f.open(path);
    QVERIFY(!drawnWhileOpen);
    // 12 is the size of the new grid; the volume shown before had 5, so the dialog already
    // describes the file just read.
    QVERIFY(statistics.startsWith("x方向数据点数目：12\n"));
    QVERIFY(f.ui.messages.empty());
    const vox::ViewState& s = f.view->state();
    vox::app::LayerPanel* panel = f.view->layerPanel();

    if (!ok) {
        // An empty view: no volume, no layers, nothing to cut, nothing drawn.
        QVERIFY(!s.dataShown());
        QVERIFY(!s.rawPointsShown());
        QVERIFY(!doc.HasVolume());
        QCOMPARE(panel->count(), 0);
        QVERIFY(!f.control(form::LayerCheckBase));
        QVERIFY(!s.controlsEnabled);
        for (int id : {form::CutX1, form::CutZ2, form::BoundX1})
            QVERIFY(!f.control(id)->isEnabled());
        QVERIFY(!f.frame.action(cmd::AdjustColorScale)->isEnabled());
        const QImage picture = f.view->picture()->grabFramebuffer();
        QCOMPARE(picture.pixel(picture.width() / 2, picture.height() / 2) & 0xffffff, 0u);
        return;
    }
    const int wantMode = mode < 0 ? 1 : mode;
    QVERIFY(s.dataShown());
    QVERIFY(s.controlsEnabled);
    QCOMPARE(doc.display.displayMode, wantMode);
    QCOMPARE(doc.display.layersStartChecked, layersOn);
    // One box per mesh in isosurface mode, one per group in voxel mode.
    const int layers = wantMode == 0 ? doc.MeshCount() : doc.GroupCount();
    QVERIFY(layers > 1);
    QCOMPARE(panel->count(), layers);
    if (wantMode == 0)
        QVERIFY(!doc.meshes.empty() && doc.meshes.front().VertexCount() > 0);
    for (int g = 0; g < layers; ++g) {
        QCOMPARE(panel->box(g)->checkState(), layersOn ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(s.layerStates[g], layersOn ? 1 : 0);
    }
    QVERIFY(!f.control(form::LayerCheckBase + layers));
    QVERIFY(f.frame.action(cmd::AdjustColorScale)->isEnabled());
}

void ViewTests::adjustColorScaleRebuilds_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("ok");
    QTest::newRow("voxels, OK") << 1 << true;
    QTest::newRow("isosurfaces, OK") << 0 << true;
    QTest::newRow("voxels, cancel") << 1 << false;
}

// Deletes one entry in the colour dialog and checks that OK rebuilds classes, layers and list,
// while Cancel leaves all three alone.
void ViewTests::adjustColorScaleRebuilds()
{
    QFETCH(int, mode);
    QFETCH(bool, ok);
    Fixture f;
    int opened = 0;
    // Filled inside the handler, because the dialog's scale cannot be read once the dialog has
    // closed.
    vox::ColorScale seen;
    f.onDialog<CColorManageDlg>([&](CColorManageDlg& d) {
        ++opened;
        seen = d.scale();
        // Entry 5 (value 4) goes: nodes of value 4 join class 3.
        auto* grid = d.findChild<vox::app::ColorGridWidget*>("1133");
        grid->setFocusedCell(5, 1);
        Fixture::clickIn(&d, 1016);
        Fixture::clickIn(&d, ok ? 1 : 2);
        return d.result();
    });
    // The command is disabled without a volume, so running it must not open the dialog, and the
    // count stays 0.
    f.frame.runCommand(cmd::AdjustColorScale); // nothing shown: not available
    QCOMPARE(opened, 0);

    f.choice.mode = mode;
    QVERIFY(f.load(20));
    vox::CVoxDoc& doc = f.view->document();
    // A copy, not a reference: doc is live and changes when the dialog is accepted.
    const vox::ColorScale before = doc.colorScale;
    const int layersBefore = vox::LayerCount(doc, f.view->state());
    QCOMPARE(layersBefore, 20);
    // Marks the present list. Afterwards an unchecked box 1 means the list was kept, a checked one
    // that it was built anew.
    f.control<QCheckBox>(form::LayerCheckBase + 1)->setCheckState(Qt::Unchecked);
    QSignalSpy redraws(f.view, &CVoxView::redrawRequested);

    f.frame.runCommand(cmd::AdjustColorScale);
    QCOMPARE(opened, 1);
    // The dialog edits a copy of the volume's scale.
    QCOMPARE(seen.count, before.count);
    QVERIFY(seen.values == before.values);
    QVERIFY(seen.colors == before.colors);
    QCOMPARE(doc.display.displayMode, mode);
    QVERIFY(f.view->state().dataShown());
    if (!ok) {
        QCOMPARE(doc.colorScale.count, 25);
        QVERIFY(doc.colorScale.values == before.values);
        QCOMPARE(f.view->layerPanel()->count(), 20);
        QCOMPARE(f.control<QCheckBox>(form::LayerCheckBase + 1)->checkState(), Qt::Unchecked);
        QCOMPARE(redraws.count(), 0);
        return;
    }
    QCOMPARE(doc.colorScale.count, 24);
    // The entries after the deleted one move down by one place, so index 4 now holds 5, and the
    // colour that was at index 5 comes along with it.
    QCOMPARE(doc.colorScale.values[4], 5.0f);
    QCOMPARE(doc.colorScale.colors[4], before.colors[5]);
    // Node 4 is i = 4 in the first row and has the value 4. With that entry gone, the nearest
    // entry below it is 3, so the node joins class 3.
    QCOMPARE(int(doc.classes.classOfNode[4]), 3);
    // Values 3 and 4 now share a class, so the 20 different values 0..19 make 19 layers.
    QCOMPARE(vox::LayerCount(doc, f.view->state()), 19);
    QCOMPARE(f.view->layerPanel()->count(), 19);
    // The list is new: every box as the layers start.
    QCOMPARE(f.control<QCheckBox>(form::LayerCheckBase + 1)->checkState(), Qt::Checked);
    QVERIFY(f.view->state().controlsEnabled);
    QVERIFY(redraws.count() >= 1);
    QVERIFY(!f.ui.cursorCalls.empty());
}

QTEST_MAIN(ViewTests)
#include "test_view.moc"
