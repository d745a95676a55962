// Reading scattered points: "读入原始数据(&R)" and File Open, the gridding
// dialog's contents and its coupled edits as the user types them, the grid
// file written by "输出GRD文件" (and where, when the points' folder takes no
// file), the points shown by "体成像", the block-size dialog, and what Cancel
// and refused files leave behind.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <set>

#include "app/dialogs/griddingdialog.h"
#include "app/dialogs/colordialogs.h"
#include "app/view/layerpanel.h"
#include "app/mainframe.h"
#include "app/view/picturewidget.h"
#include "app/view/voxview.h"
#include "core/service/shown.h"
#include "core/volume/classify.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/base/ids.h"
#include "core/base/recording.h"
#include "tests/app/window_test.h"

using namespace vox::ids;

// Feeds small point files to the gridding dialog and follows the outcome into the document, the
// written file and the view. Most tests set inDialog on a Fixture and then read a file; the
// Fixture runs that function while the dialog is on screen, cancels the dialog if it is still
// open, and the test compares the noted values afterwards. Text is typed key by key, because the
// coupled edits react to typing and to losing the focus. Slots with a partner ending in _data run
// once per table row. writeGridElsewhere builds the dialog directly, without a window.
class GriddingDialogTests : public QObject {
    Q_OBJECT
private slots:
    void dialogShowsFileAndProposal();
    void typedEditsApplyOnce_data();
    void typedEditsApplyOnce();
    void writeGrid_data();
    void writeGrid();
    void writeGridElsewhere_data();
    void writeGridElsewhere();
    void showPoints_data();
    void showPoints();
    void blockSizes_data();
    void blockSizes();
    void cancelAndRefusedFiles_data();
    void cancelAndRefusedFiles();
};

namespace {

// What the statistics label must say for the file of writePoints: 11 × 6 × 4 = 264 points, and
// values from 0 + 0 + 1 = 1 to 10 + 5 + 1 = 16.
constexpr const char* kStatistics = "数据最大行数目：264\nx的值范围：0.000--10.000 (点数：11)\n"
                                    "y值范围：0.100--1.100 (点数：6)\nz值范围：0.000--30.000 (点数：4)\n"
                                    "颜色值范围：1.000--16.000";

// Points on an 11 × 6 × 4 lattice: x 0..10, y 0.1, 0.3 .. 1.1 (no float is
// exactly 0.1), z 0, 10, 20, 30, and the value i + j + 1 (1..16).
QString writePoints(const QTemporaryDir& dir, const QString& name)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // x runs fastest and z slowest, from "0 0.1 0 1" to "10 1.1 30 16". The y value is written
    // with one decimal, so that 0.1 + 0.2 appears as 0.3. There is no header line.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 11; ++i)
                f.write(QByteArray::number(i) + ' ' + QByteArray::number(0.1 + 0.2 * j, 'f', 1) + ' ' +
                        QByteArray::number(10 * k) + ' ' + QByteArray::number(i + j + 1) + '\n');
    // The file is flushed and closed as f goes out of scope, so it is complete when the caller
    // gets the path.
    return f.fileName();
}

// Writes the bytes unchanged, line ends included. An empty name is returned if the file can't be
// opened or takes fewer bytes than given.
QString writeText(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return {};
    return f.fileName();
}

// A small grid with one class per x node.
QString writeGrid(const QTemporaryDir& dir)
{
    // 6 × 2 × 2 nodes make the 24 values, and nx the 6, by which later tests recognise that the
    // document still holds this volume.
    vox::GridHeader h;
    h.nx = 6;
    h.ny = h.nz = 2;
    h.xMax = 5;
    h.yMax = h.zMax = 1;
    h.valueMax = 5;
    std::vector<float> values;
    // n % 6 is the x index, so the values 0..5 repeat along every x row and match valueMax.
    for (int n = 0; n < h.nx * h.ny * h.nz; ++n)
        values.push_back(float(n % h.nx));
    const QString path = dir.filePath("volume.grd");
    return vox::WriteGridFile(QFile::encodeName(path).toStdString(), h, values.data(), "DSGD") == vox::GridOk
               ? path
               : QString();
}

using vox::test::click;
using vox::test::control;
using vox::test::texts;

// Replaces the edit's text by typing, as the user does.
void type(QLineEdit* edit, const QString& text)
{
    // The focus comes first, since moving it later is what makes the field count as left.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Each key changes the field on its own: "3.5" passes through "3" and "3.", after the empty
    // text left by Backspace. Setting the text in one go would miss these steps and would not
    // count as an edit by the user.
    QTest::keyClicks(edit, text);
}

// Chooses an entry of a drop-down list from the keyboard.
void choose(QComboBox* list, int index)
{
    // One key press moves one entry, and at most one of the two loops runs. The index must exist
    // in the list, or the loop would not end.
    while (list->currentIndex() < index)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > index)
        QTest::keyClick(list, Qt::Key_Up);
}

// A window whose dialogs are answered automatically. Tests put their steps in inDialog before they
// read a file.
struct Fixture : vox::test::Window {
    // Hides the member of the same name in the base window. It can be set here because the base,
    // and with it frame, is built first.
    CVoxView* view = frame.view();
    // Lets a test show that the gridding dialog came up once, or not at all for a refused file.
    int dialogRuns = 0;
    std::function<void(CDataOrganizeDlg&)> inDialog; // what the user does in dialog 130

    Fixture() : vox::test::Window(QSize(1200, 800))
    {
        // Loading a grid brings up the graphics-control dialog; it is accepted as proposed so that
        // loadVolume can finish.
        onDialog<CGraphControlDlg>([](CGraphControlDlg& d) {
            vox::test::click(&d, colordlg::Ok);
            return d.result();
        });
        // The handler keeps a pointer to this Fixture, so the object must stay where it was built;
        // the tests hold it as a local variable.
        onDialog<CDataOrganizeDlg>([this](CDataOrganizeDlg& d) {
            ++dialogRuns;
            // Shown and active, so that the edits get and lose the focus.
            d.show();
            d.activateWindow();
            // Focus changes reach the edits in an active window. A failure here gives just a
            // warning, so a later wrong spacing text may have its cause in this step.
            if (!QTest::qWaitForWindowActive(&d))
                qWarning("the gridding dialog did not become active");
            if (inDialog)
                inDialog(d);
            // Reached with the dialog open when inDialog is empty, clicked no closing button or
            // had its request refused. Cancelling it here lets the command return.
            if (d.isVisible())
                vox::test::click(&d, CDataOrganizeDlg::kCancelled);
            return d.result();
        });
    }
    // "读入原始数据(&R)" on a file, as from the menu.
    void readRawData(const QString& path)
    {
        // Sets the file chooser's answer before the trigger, since the chooser opens inside the
        // command. An empty path stands for a cancelled chooser.
        chosen = path;
        frame.action(cmd::ReadRawData)->trigger();
    }
    // Puts a volume on screen first, for tests that check what reading points does to it. It
    // counts as loaded when data is shown and the layer panel has boxes.
    bool loadVolume()
    {
        open(writeGrid(dir));
        return view->state().dataShown() && view->layerPanel()->count() > 0;
    }
};

} // namespace

// Reads the lattice file and compares every text the dialog proposes, then takes the logarithm of
// the value and another z column to see which texts follow.
void GriddingDialogTests::dialogShowsFileAndProposal()
{
    Fixture f;
    QVERIFY(f.frame.action(cmd::ReadRawData)->isEnabled()); // always, even with nothing shown
    QStringList listTexts, groupTitles;
    QString statistics, logStatistics, zStatistics, description;
    QStringList edits, editsAfterZ;
    // Four edits per axis in the order x, y, z, each time minimum, maximum, spacing and line
    // count: 1005, 1009, 1010 and 1011 belong to x.
    const int editIds[12] = {1005, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019};
    auto editTexts = [&](const QWidget* d) {
        QStringList t;
        for (int id : editIds)
            t << control<QLineEdit>(d, id)->text();
        return t;
    };
    // Starts as the opposite of the expected value, so the check fails if the dialog function did
    // not get this far.
    bool setParametersEnabled = true;
    f.inDialog = [&](CDataOrganizeDlg& d) {
        // This function returns nothing, so the macros may be used directly. A failed one leaves
        // the function, and the Fixture then cancels the dialog.
        QCOMPARE(d.windowTitle(), QStringLiteral("数据组织"));
        for (QGroupBox* g : d.findChildren<QGroupBox*>())
            groupTitles << g->title();
        for (int id : {1000, 1001, 1002, 1003}) {
            auto* list = control<QComboBox>(&d, id);
            QVERIFY(list);
            QStringList entries;
            for (int i = 0; i < list->count(); ++i)
                entries << list->itemText(i);
            // Packs entries and selection into one string, such as "a,b@1", so that a single
            // comparison covers both.
            listTexts << entries.join(',') + '@' + QString::number(list->currentIndex());
        }
        auto* methods = control<QComboBox>(&d, 1088);
        QCOMPARE(methods->count(), 6);
        QCOMPARE(methods->currentIndex(), 0);
        // The sixth method has an empty text in the list; blockSizes picks it by its index 5.
        QCOMPARE(methods->itemText(5), QString());
        QCOMPARE(methods->itemText(4), QStringLiteral("径向基函数插值"));
        for (auto [id, text] : {std::pair{1, "输出GRD文件"}, {3, "体成像"}, {2, "取   消"}, {1090, "设置参数"}})
            QCOMPARE(control<QPushButton>(&d, id)->text(), QString::fromUtf8(text));
        for (int id : {1080, 1079, 1078, 1077})
            QCOMPARE(control<QCheckBox>(&d, id)->text(), QStringLiteral("取对数"));
        statistics = control<QLabel>(&d, 1006)->text();
        description = control<QLabel>(&d, 1096)->text();
        setParametersEnabled = control<QWidget>(&d, 1090)->isEnabled();
        edits = editTexts(&d);

        click(&d, 1077); // the value as a logarithm
        logStatistics = control<QLabel>(&d, 1006)->text();
        // The second click takes the logarithm off again, so the change of the z column below
        // starts from the plain values.
        click(&d, 1077);
        // z from the value column: only z's edits follow the new data.
        choose(control<QComboBox>(&d, 1002), 3);
        zStatistics = control<QLabel>(&d, 1006)->text();
        editsAfterZ = editTexts(&d);
    };
    f.readRawData(writePoints(f.dir, "points.dat"));
    // Also proves that the checks inside the dialog function were reached.
    QCOMPARE(f.dialogRuns, 1);
    QCOMPARE(f.filters, QStringList{QString::fromUtf8(vox::kPointFileFilter)});
    QCOMPARE(texts(f.ui), QStringList());

    // The file has no header line, so the columns are named by letter. The spelling has to match
    // the dialog's text.
    const QString columns = "Colomn A,Colomn B,Colomn C,Colomn D";
    // The four lists start on the file's columns in order: x from the first, then y, z and the
    // value.
    QCOMPARE(listTexts, (QStringList{columns + "@0", columns + "@1", columns + "@2", columns + "@3"}));
    for (const char* t : {"选择数据列表", "数据统计信息", "数据插值选项", "选择插值方法"})
        QVERIFY2(groupTitles.contains(QString::fromUtf8(t)), t);
    QCOMPARE(statistics, QString::fromUtf8(kStatistics));
    QCOMPARE(description, QStringLiteral("完成规则网格数据的快速插值计算！"));
    QVERIFY(!setParametersEnabled);
    // Bounds, spacing and line count per axis, from the lattice.
    // Bounds show what the file says, not the float's binary expansion.
    QCOMPARE(edits, (QStringList{"0", "10", "1", "11", "0.1", "1.1", "0.200000004470348", "6", "0", "30", "10", "4"}));
    // The natural logarithm: ln 1 = 0 and ln 16 = 2.773.
    QVERIFY(logStatistics.endsWith(QStringLiteral("颜色值范围：0.000--2.773")));
    // The count is of distinct values, not of points: the 264 values take 16 different levels.
    QVERIFY(zStatistics.contains(QStringLiteral("z值范围：1.000--16.000 (点数：16)")));
    // z now runs from 1 to 16 in 16 lines, spacing 15 / 15 = 1, and the other eight texts are as
    // before. The y spacing comes from bounds held as floats: 1.1f - 0.1f is about 1.00000002235,
    // and a fifth of it is 0.200000004470348.
    QCOMPARE(editsAfterZ,
             (QStringList{"0", "10", "1", "11", "0.1", "1.1", "0.200000004470348", "6", "1", "16", "1", "16"}));
}

void GriddingDialogTests::typedEditsApplyOnce_data()
{
    QTest::addColumn<int>("editId");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("lines");          // x's grid line count afterwards
    QTest::addColumn<QString>("linesText");  // edit 1011 afterwards
    QTest::addColumn<QString>("spacingText"); // edit 1010 once the edit is left
    // A spacing becomes a line count by cutting off the fraction of range / spacing and adding 1:
    // 10 / 3 gives 3 intervals and 4 lines. Once the edit is left it shows the spacing that fits,
    // here 10 / 3, with 15 digits as the dialog prints it.
    const QString third = QString::asprintf("%.15g", 10.0 / 3), sixth = QString::asprintf("%.15g", 10.0 / 6);
    // The x range is 0..10 with 11 lines.
    QTest::newRow("spacing 3") << 1010 << "3" << 4 << "4" << third;
    // Rounding the shown 10/6 and taking it again would give 6 lines.
    QTest::newRow("spacing 1.6") << 1010 << "1.6" << 7 << "7" << sixth;
    // 10 / 3.5 = 2.86 is cut to 2 intervals, hence 3 lines and a spacing of 5. On the way the
    // field reads "3", which alone would give 4 lines; that step must not influence the end
    // result.
    QTest::newRow("spacing 3.5, typed on after 3") << 1010 << "3.5" << 3 << "3" << "5";
    QTest::newRow("spacing 0 ignored") << 1010 << "0" << 11 << "11" << "0";
    // The other direction: 7 lines leave 6 intervals, so the spacing becomes 10 / 6.
    QTest::newRow("7 lines") << 1011 << "7" << 7 << "7" << sixth;
    // One line has no interval to take a spacing from. The model keeps 11 lines and the spacing 1,
    // while the edit goes on showing the typed 1.
    QTest::newRow("1 line ignored") << 1011 << "1" << 11 << "1" << "1";
}

// Types into one edit of the x axis, then leaves it, and compares the texts before and after with
// the line counts in the dialog's model.
void GriddingDialogTests::typedEditsApplyOnce()
{
    QFETCH(int, editId);
    QFETCH(QString, typed);
    QFETCH(int, lines);
    QFETCH(QString, linesText);
    QFETCH(QString, spacingText);
    Fixture f;
    QString whileTyping, linesWhileTyping, spacingAfter;
    int gridLines = 0;
    std::array<int, 3> otherLines{};
    f.inDialog = [&](CDataOrganizeDlg& d) {
        QLineEdit* edit = control<QLineEdit>(&d, editId);
        type(edit, typed);
        // Noted before the focus moves, because leaving the edit is what rewrites the spacing.
        whileTyping = edit->text();
        linesWhileTyping = control<QLineEdit>(&d, 1011)->text();
        control<QLineEdit>(&d, 1005)->setFocus(); // leaves the edit
        spacingAfter = control<QLineEdit>(&d, 1010)->text();
        // Read from the model and not from the edit, as the two differ for a count that is
        // ignored.
        gridLines = d.model().lines[0];
        otherLines = d.model().lines;
    };
    f.readRawData(writePoints(f.dir, "points.dat"));
    QCOMPARE(f.dialogRuns, 1);
    QCOMPARE(whileTyping, typed); // not rewritten under the user's fingers
    QCOMPARE(gridLines, lines);
    QCOMPARE(linesWhileTyping, linesText);
    QCOMPARE(spacingAfter, spacingText);
    // y and z keep the 6 and 4 lines of the lattice, so an edit on x stays on x.
    QCOMPARE(otherLines[1], 6);
    QCOMPARE(otherLines[2], 4);
}

void GriddingDialogTests::writeGrid_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("xMin");
    QTest::addColumn<QString>("xMax");
    QTest::addColumn<int>("fewer"); // lines the file has fewer than chosen: the binned methods have one fewer
    QTest::addColumn<int>("points"); // gridded; 0: none inside the bounds
    // The y bounds are typed again as shown (0.1 and 1.1): the points on them stay.
    QTest::newRow("global weighting, whole lattice") << 3 << "0" << "10" << 0 << 264;
    // x from 0 to 4 takes 5 of the 11 x positions, with all 6 in y and 4 in z: 120 points.
    QTest::newRow("local weighting, half the lattice") << 2 << "0" << "4" << 1 << 5 * 6 * 4;
    // The lattice ends at x = 10, so no point lies between 20 and 30 and nothing can be gridded.
    QTest::newRow("bounds without a point") << 3 << "20" << "30" << 0 << 0;
}

// Grids the points to a file while a volume is on screen. The volume must stay as it is, and the
// file is read back and compared with what was typed.
void GriddingDialogTests::writeGrid()
{
    QFETCH(int, method);
    QFETCH(QString, xMin);
    QFETCH(QString, xMax);
    QFETCH(int, fewer);
    QFETCH(int, points);
    Fixture f;
    QVERIFY(f.loadVolume());
    const int layers = f.view->layerPanel()->count();
    int result = -1, gridded = -1;
    bool openAfterFirstOk = false;
    QString writtenTo;
    f.inDialog = [&](CDataOrganizeDlg& d) {
        choose(control<QComboBox>(&d, 1088), method);
        // The line counts are typed before the bounds. The file is expected to have them still, so
        // changed bounds must leave the counts alone; z keeps the proposed 4.
        type(control<QLineEdit>(&d, 1011), "6");
        type(control<QLineEdit>(&d, 1015), "3");
        type(control<QLineEdit>(&d, 1005), xMin);
        type(control<QLineEdit>(&d, 1009), xMax);
        type(control<QLineEdit>(&d, 1012), "0.1");
        type(control<QLineEdit>(&d, 1013), "1.1");
        // Forgets the progress recorded while the files were read, so the counts below belong to
        // the gridding.
        f.ui.progressRec.reset();
        click(&d, 1);
        // Noted at once, because the Fixture cancels an open dialog as soon as this function ends,
        // after which it could no longer be told from one that closed itself.
        openAfterFirstOk = d.isVisible();
        result = d.result();
        gridded = d.outcome().points;
        writtenTo = QString::fromStdString(d.outcome().path);
    };
    f.readRawData(writePoints(f.dir, "points.dat"));
    const vox::CVoxDoc& doc = f.view->document();
    // The document keeps its volume either way and gets no points.
    QCOMPARE(doc.grid.nx, 6);
    QCOMPARE(doc.grid.values.size(), std::size_t(24));
    QVERIFY(doc.points.empty());
    QCOMPARE(gridded, points);
    QVERIFY(f.view->state().dataShown() && !f.view->state().rawPointsShown());
    QCOMPARE(f.view->layerPanel()->count(), layers);
    // Without points the dialog gives its message and stays open with the result 0 of an
    // unfinished dialog. No file was written, so the checks on it are skipped.
    if (points == 0) {
        QVERIFY(openAfterFirstOk);
        QCOMPARE(texts(f.ui), QStringList{"读数据文件出错！"});
        QCOMPARE(result, 0);
        return;
    }
    QVERIFY(!openAfterFirstOk);
    QCOMPARE(result, CDataOrganizeDlg::kGridWritten);
    QCOMPARE(texts(f.ui), QStringList());
    QVERIFY(f.ui.progressRec.begins() > 0);
    // Every progress display that was begun has also been ended.
    QCOMPARE(f.ui.progressRec.ends(), f.ui.progressRec.begins());
    // The proposed place is the points' own folder and name, with the extension GRD.
    const QString gridPath = f.dir.filePath("points.GRD");
    QCOMPARE(writtenTo, gridPath);
    QCOMPARE(QString::fromStdString(doc.gridPath), gridPath);
    // The status bar says where the file went.
    QVERIFY2(f.frame.statusBar()->currentMessage().contains(gridPath), qPrintable(f.frame.statusBar()->currentMessage()));

    // Read into a document of its own, so that the window's document is not touched by the check.
    vox::CVoxDoc back;
    QCOMPARE(vox::ReadGridFile(back, QFile::encodeName(gridPath).toStdString(), false), int(vox::GridOk));
    // 6, 3 and 4 lines were chosen. The row with local weighting has one fewer along each axis: 5,
    // 2 and 3.
    QCOMPARE(back.grid.nx, 6 - fewer);
    QCOMPARE(back.grid.ny, 3 - fewer);
    QCOMPARE(back.grid.nz, 4 - fewer);
    QCOMPARE(back.grid.xMin, xMin.toDouble());
    QCOMPARE(back.grid.xMax, xMax.toDouble());
    // The bound went through a float, and 1.1f is not the double 1.1. The x bounds are whole
    // numbers and come through exactly.
    QCOMPARE(back.grid.yMax, double(1.1f));
    QCOMPARE(back.grid.zMax, 30.0);
    // The 3D grid command proposes the file just written.
    f.chosen.clear();
    // Drops the proposals of the earlier commands, so the list compared below holds just this one.
    f.proposals.clear();
    f.frame.action(cmd::ReadGridData)->trigger();
    QCOMPARE(f.proposals, QStringList{gridPath});
}

void GriddingDialogTests::writeGridElsewhere_data()
{
    QTest::addColumn<bool>("chooses"); // the save dialog names a file, or is cancelled
    QTest::newRow("another folder") << true;
    QTest::newRow("save dialog cancelled") << false;
}

// The folder of the points disappears before the grid is written, so the dialog has to ask for
// another place. The rows differ in whether a place is given.
void GriddingDialogTests::writeGridElsewhere()
{
    QFETCH(bool, chooses);
    vox::RecordingUi ui;
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("gone"));
    const QString source = writePoints(dir, "gone/points.dat");
    vox::CVoxDoc doc;
    // A recognisable earlier path, to tell a replaced path from one left alone.
    doc.gridPath = "/earlier/volume.grd";
    vox::PointFileInfo info;
    // Done while the file still exists; the dialog is built from the info filled in here.
    QCOMPARE(vox::PrescanPointFile(QFile::encodeName(source).toStdString(), vox::PrescanSource::Menu, info), 0);
    CDataOrganizeDlg d(doc, info, nullptr);
    // Called by hand, as the dialog is driven here without being run by a command.
    QCOMPARE(d.OnInitDialog(), 1);
    QVERIFY(QDir(dir.filePath("gone")).removeRecursively()); // the folder went away meanwhile
    QStringList asked;
    const QString other = dir.filePath("elsewhere.GRD");
    // Stands in for the save dialog and keeps the path it was offered. An empty string means that
    // the user cancelled.
    d.setPathChooser([&](const QString& proposed) {
        asked << proposed;
        return chooses ? other : QString();
    });
    choose(control<QComboBox>(&d, 1088), 3);
    click(&d, 1);
    // One question, and it proposes the place that was tried first.
    QCOMPARE(asked, QStringList{dir.filePath("gone/points.GRD")});
    // Holds for both rows: neither finding another place nor cancelling the save dialog brings up
    // an error message.
    QCOMPARE(texts(ui), QStringList());
    // After a cancelled save the dialog remains open for another try, and the document keeps its
    // earlier path.
    if (!chooses) {
        QCOMPARE(d.result(), 0); // still open
        QCOMPARE(d.outcome().status, vox::GriddingStatus::CannotWrite);
        QCOMPARE(doc.gridPath, std::string("/earlier/volume.grd"));
        return;
    }
    QCOMPARE(d.result(), CDataOrganizeDlg::kGridWritten);
    QVERIFY(d.outcome().written());
    QCOMPARE(QString::fromStdString(d.outcome().path), other);
    QVERIFY(QFile::exists(other));
    QCOMPARE(QString::fromStdString(doc.gridPath), other);
    // The document learns where the grid is but takes in neither its values nor the points.
    QVERIFY(doc.grid.values.empty() && doc.points.empty());
}

void GriddingDialogTests::showPoints_data()
{
    QTest::addColumn<bool>("logValue");
    QTest::newRow("values") << false;
    QTest::newRow("logarithms of the values") << true;
}

// Replaces the shown volume by the points themselves and compares layers, commands and picture
// with the points in the document.
void GriddingDialogTests::showPoints()
{
    QFETCH(bool, logValue);
    Fixture f;
    QVERIFY(f.loadVolume());
    int result = -1;
    f.inDialog = [&](CDataOrganizeDlg& d) {
        if (logValue)
            click(&d, 1077);
        click(&d, 3);
        result = d.result();
    };
    f.readRawData(writePoints(f.dir, "points.dat"));
    QCOMPARE(result, CDataOrganizeDlg::kPointsShown);
    QCOMPARE(texts(f.ui), QStringList());
    const vox::CVoxDoc& doc = f.view->document();
    const vox::ViewState& s = f.view->state();
    QVERIFY(s.dataShown() && s.rawPointsShown());
    QCOMPARE(doc.points.Count(), 264);
    // With the logarithm on, the document holds the converted values, so the maximum is ln 16,
    // about 2.77, and not 16.
    QCOMPARE(doc.points.valueMax, logValue ? std::log(16.0) : 16.0);
    // One layer box per class that the point values fall in.
    std::set<int> classes;
    // Works out the classes here from the same colour scale and value range, to have a count that
    // does not come from the document's own groups.
    const vox::ClassMapper classOf(doc.colorScale, doc.points.valueMin, doc.points.valueMax);
    for (int p = 0; p < doc.points.Count(); ++p)
        classes.insert(classOf(doc.points.value[std::size_t(p)]));
    // Makes sure the values spread over several classes; with one or two, the counts below would
    // say little.
    QVERIFY(classes.size() > 5);
    QCOMPARE(doc.GroupCount(), int(classes.size()));
    QCOMPARE(f.view->layerPanel()->count(), doc.GroupCount());
    for (int g = 0; g < doc.GroupCount(); ++g)
        QCOMPARE(s.layerStates[std::size_t(g)], int(vox::LayerShown));
    // Commands for a grid stay off; those for anything shown are on.
    QVERIFY(!f.frame.action(cmd::DataOutput)->isEnabled());
    QVERIFY(f.frame.action(cmd::AdjustColorScale)->isEnabled());
    // The points are drawn.
    const QImage image = f.view->picture()->grabFramebuffer();
    // Looks at every fourth pixel in both directions, one in sixteen. The mask drops the alpha
    // byte, so opaque black counts as dark.
    int lit = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            lit += (image.pixel(x, y) & 0xffffff) != 0;
    QVERIFY(lit > 100);
}

void GriddingDialogTests::blockSizes_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("确定 stores") << true;
    QTest::newRow("取消 keeps") << false;
}

// Opens the block-size dialog from within the gridding dialog and checks that its numbers reach
// the document on OK and are dropped on cancel.
void GriddingDialogTests::blockSizes()
{
    QFETCH(bool, ok);
    Fixture f;
    // Both start as the opposite of what is expected, so they can't pass unless the dialog
    // function has set them.
    bool enabledAtFirst = true, enabledForBlocks = false;
    QString description, title;
    QStringList shown;
    int blockRuns = 0;
    f.inDialog = [&](CDataOrganizeDlg& d) {
        // Plays the user in the inner dialog and must be set before button 1090 is clicked.
        d.setBlockSetRunner([&](CBlockSetDlg& b) {
            ++blockRuns;
            title = b.windowTitle();
            for (int id : {1097, 1098, 1099})
                shown << control<QLineEdit>(&b, id)->text();
            // The first and third edits get different numbers and the second is left alone, so a
            // mix-up of the axes would show: 12 belongs to x, 7 to z, and y stays 30.
            type(control<QLineEdit>(&b, 1097), "12");
            type(control<QLineEdit>(&b, 1099), "7");
            click(&b, ok ? 1 : 2);
            return b.result();
        });
        enabledAtFirst = control<QWidget>(&d, 1090)->isEnabled();
        click(&d, 1090); // no effect while the button is off
        choose(control<QComboBox>(&d, 1088), 5);
        enabledForBlocks = control<QWidget>(&d, 1090)->isEnabled();
        description = control<QLabel>(&d, 1096)->text();
        click(&d, 1090);
    };
    f.readRawData(writePoints(f.dir, "points.dat"));
    QVERIFY(!enabledAtFirst);
    QVERIFY(enabledForBlocks);
    QCOMPARE(description, QStringLiteral("对于数据点比较多的散乱数据，采用分块进行插值计算！"));
    // The button was clicked twice, but the first click met a disabled button and opened nothing.
    QCOMPARE(blockRuns, 1);
    QCOMPARE(title, QStringLiteral("分块设置"));
    QCOMPARE(shown, (QStringList{"30", "30", "30"}));
    const vox::GriddingSettings& g = f.view->document().gridding;
    QCOMPARE(g.blockSizeX, ok ? 12 : 30);
    QCOMPARE(g.blockSizeY, 30);
    QCOMPARE(g.blockSizeZ, ok ? 7 : 30);
}

// Stands for a file of no bytes in the table below.
constexpr const char* kEmptyFile = "(empty)";

void GriddingDialogTests::cancelAndRefusedFiles_data()
{
    QTest::addColumn<QString>("name");      // "" : the file chooser is cancelled
    QTest::addColumn<QByteArray>("text");   // empty: the lattice of points
    QTest::addColumn<bool>("fromFileOpen"); // File Open dispatch rather than the menu command
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("dialogRuns");   // and is cancelled
    QTest::addColumn<bool>("keepsVolume");  // refused before the read: the volume stays shown
    QTest::newRow("cancel") << "points.dat" << QByteArray() << false << "" << true << false;
    QTest::newRow("File Open, .txt, cancel") << "points.txt" << QByteArray() << true << "" << true << false;
    // File Open treats this extension as points too and reaches the same dialog.
    QTest::newRow("File Open, other extension") << "points.xyz" << QByteArray() << true << "" << true << false;
    QTest::newRow("no file chosen") << "" << QByteArray() << false << "" << false << true;
    QTest::newRow("two columns") << "two.dat" << QByteArray("1 2\n3 4\n") << false
                                 << "数据格式不正确:数据少于3列！" << false << true;
    // The same file as in the row before, with another message: the menu command asks for at least
    // 3 columns, File Open for 4.
    QTest::newRow("two columns, File Open") << "two.dat" << QByteArray("1 2\n3 4\n") << true
                                            << "数据格式不正确:数据少于4列！" << false << true;
    // Lines starting with an apostrophe and lines starting with two slashes both count as
    // comments, so nothing is left to read.
    QTest::newRow("only comments") << "empty.dat" << QByteArray("' nothing\n// here\n") << false << "文件内容为空！"
                                   << false << true;
    // An empty text in this table already stands for the lattice, so a file of no bytes needs the
    // marker.
    QTest::newRow("empty file") << "nothing.dat" << QByteArray(kEmptyFile) << false << "文件内容为空！" << false << true;
    QTest::newRow("empty file, File Open") << "nothing.txt" << QByteArray(kEmptyFile) << true << "文件内容为空！" << false
                                           << true;
    // The read skips the comment as the header and meets the names: Abort.
    QTest::newRow("header after a comment, read aborted")
        << "late.dat" << QByteArray("' points\nx y z v\n1 2 3 4\n") << false
        << "读文件出错，遇到异常的文件标志!出错行数:1.\nx y z v" << false << false;
}

// Each row ends without points, by a cancelled chooser, a refused file or a cancelled dialog. What
// was on screen before must still be there.
void GriddingDialogTests::cancelAndRefusedFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(bool, fromFileOpen);
    QFETCH(QString, message);
    QFETCH(bool, dialogRuns);
    QFETCH(bool, keepsVolume);
    Fixture f;
    QVERIFY(f.loadVolume());
    const int layers = f.view->layerPanel()->count();
    // References, so the checks at the end see the document and the view as they are after the
    // command.
    const vox::CVoxDoc& doc = f.view->document();
    const vox::ViewState& s = f.view->state();
    QString path;
    // Three cases: no name leaves the path empty, no text writes the lattice, and the marker is
    // turned back into an empty file.
    if (!name.isEmpty())
        path = text.isEmpty() ? writePoints(f.dir, name)
                              : writeText(f.dir, name, text == kEmptyFile ? QByteArray() : text);
    if (fromFileOpen)
        f.open(path);
    else
        f.readRawData(path);

    QCOMPARE(f.dialogRuns, dialogRuns ? 1 : 0);
    // Compares the whole list, so a second message would fail the row as well.
    QCOMPARE(texts(f.ui), message.isEmpty() ? QStringList() : QStringList{message});
    // Whether refused before the read or ended in the dialog: the document
    // and the window keep the volume on screen, no point reached them.
    Q_UNUSED(keepsVolume);
    QVERIFY(s.dataShown() && !s.rawPointsShown());
    QCOMPARE(doc.grid.nx, 6);
    QCOMPARE(doc.grid.values.size(), std::size_t(24));
    QVERIFY(doc.points.empty());
    QCOMPARE(f.view->layerPanel()->count(), layers);
    // The controls must be usable again after a read that ended early.
    QVERIFY(s.controlsEnabled);
}

// Runs the slots one after another under a QApplication, which the dialogs and key events need.
QTEST_MAIN(GriddingDialogTests)
#include "test_gridding.moc"
