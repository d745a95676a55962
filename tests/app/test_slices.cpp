// Slice mode in the window: the sheet over the layer group box and its
// pages, adding, deleting, selecting and tilting slices, the tilt drag,
// playback on timer 100 with its settings, and the export from the sheet.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

#include "app/controllers/slicecontroller.h"
#include "app/dialogs/colordialogs.h"
#include "app/dialogs/slicerdialogs.h"
#include "app/view/picturewidget.h"
#include "core/base/ids.h"
#include "window_test.h"

using namespace vox::ids;
namespace sid = vox::app::sliceids;

class SliceTests : public QObject {
    Q_OBJECT
private slots:
    void needsAPicture();
    void sheetCoversTheLayerGroupAndListsSlices();
    void selectAndTilt();
    void tiltDrag();
    void playback();
    void playbackSettingsAndTicksDuringAPaint();
    void exportFromTheSheet();
    void loadingClosesTheSheet();
};

namespace {

struct Fixture : vox::test::Window {
    Fixture() { confirmGridsAsVoxels(); }
    // A 10 x 8 x 6 grid over 0..90, 0..70, 0..50, values by x index.
    bool load()
    {
        vox::GridHeader h{10, 8, 6, 0, 90, 0, 70, 0, 50, 0, 9};
        std::vector<float> values;
        for (int n = 0; n < 480; ++n)
            values.push_back(float(n % 10));
        open(vox::test::writeGridFile(dir.filePath("g.grd"), h, values));
        return view->state().dataShown();
    }
    vox::CVoxDoc& doc() { return frame.document(); }
    vox::ViewState& state() { return view->state(); }
    CSlicerHostDlg* host() { return frame.slices().host(); }
    CSlicerPropertyPage* page(int axis) { return host()->page(axis); }
    template <class W = QWidget>
    W* in(int axis, int id) { return vox::test::control<W>(page(axis), id); }
    void clickIn(int axis, int id) { vox::test::click(page(axis), id); }
    void addAt(int axis, int p)
    {
        in<QScrollBar>(axis, sid::Scroll)->setValue(p);
        clickIn(axis, sid::Add);
    }
    QTableWidget* list(int axis) { return in<QTableWidget>(axis, sid::List); }
    void chooseRow(int axis, int row)
    {
        QTableWidget* l = list(axis);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row, 0)).center());
    }
    void enterSliceMode()
    {
        frame.runCommand(cmd::MakeSlices);
        QVERIFY(state().sliceMode);
        QVERIFY(host());
    }
};

} // namespace

void SliceTests::needsAPicture()
{
    Fixture f;
    f.frame.slices().OnMakeSlices();
    f.frame.slices().OnSliceRotation();
    QCOMPARE(vox::test::texts(f.ui), QStringList({"当前没有正在绘制的图形窗口！", "当前没有正在绘制的图形窗口！"}));
    QVERIFY(!f.state().sliceMode);
    QVERIFY(!f.frame.action(cmd::MakeSlices)->isEnabled());
    QVERIFY(f.load());
    QVERIFY(f.frame.action(cmd::MakeSlices)->isEnabled());
    QVERIFY(!f.frame.action(cmd::SliceRotation)->isEnabled());
}

void SliceTests::sheetCoversTheLayerGroupAndListsSlices()
{
    Fixture f;
    QVERIFY(f.load());
    f.enterSliceMode();
    QVERIFY(f.frame.action(cmd::MakeSlices)->isChecked());
    QVERIFY(f.frame.action(cmd::SliceRotation)->isEnabled());
    QCOMPARE(f.host()->parentWidget(), static_cast<QWidget*>(f.view->layerGroup()));
    QCOMPARE(f.host()->geometry(), f.view->layerGroup()->contentsRect());
    QVERIFY(f.host()->isVisible());
    QTabWidget* sheet = f.host()->sheet();
    QCOMPARE(sheet->count(), 3);
    const char* titles[3] = {"X方向切片", "Y方向切片", "Z方向切片"};
    for (int a = 0; a < 3; ++a) {
        QCOMPARE(sheet->tabText(a), QString::fromUtf8(titles[a]));
        QCOMPARE(f.page(a)->objectName(), QString::number(108 + a));
        QVERIFY(f.in(a, sid::Play)->isEnabled());
        QVERIFY(!f.in(a, sid::Stop)->isEnabled());
        QCOMPARE(f.list(a)->horizontalHeaderItem(2)->text(), QStringLiteral("切片位置"));
    }
    QCOMPARE(f.in<QLabel>(1, sid::Count)->text(), QStringLiteral("8"));
    QCOMPARE(f.in<QScrollBar>(1, sid::Scroll)->maximum(), 7);

    // Adding the same index twice leaves one slice; the last index is the axis maximum.
    f.addAt(1, 7);
    f.addAt(1, 7);
    f.addAt(1, 2);
    QCOMPARE(f.in<QLabel>(1, sid::Position)->text(), QStringLiteral("2"));
    QCOMPARE(f.doc().slices.count(1), 2);
    QTableWidget* list = f.list(1);
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(list->item(0, 1)->text(), QStringLiteral("7"));
    QCOMPARE(list->item(0, 2)->text(), QStringLiteral("70.000000"));
    QCOMPARE(list->item(1, 2)->text(), QStringLiteral("20.000000"));

    // Delete with no row chosen does nothing; with one, the index is free again.
    f.clickIn(1, sid::Delete);
    QCOMPARE(f.doc().slices.count(1), 2);
    f.chooseRow(1, 0);
    f.clickIn(1, sid::Delete);
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(list->item(0, 1)->text(), QStringLiteral("2"));
    QCOMPARE(f.doc().slices.occupied[1][7], 0);
    f.addAt(1, 7);
    QCOMPARE(f.doc().slices.count(1), 2);

    // Leaving slice mode (here by the toolbar button) takes the sheet away;
    // the slices stay and are drawn.
    f.chooseRow(1, 0);
    auto* button = qobject_cast<QAbstractButton*>(f.frame.toolBar()->widgetForAction(f.frame.action(cmd::MakeSlices)));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!f.state().sliceMode);
    QVERIFY(!f.host());
    QCOMPARE(f.doc().slices.selectedPosition, -1);
    QVERIFY(!f.doc().slices.lists[1][0].highlighted);
    QCOMPARE(f.doc().slices.count(1), 2);
}

void SliceTests::selectAndTilt()
{
    Fixture f;
    QVERIFY(f.load());
    f.enterSliceMode();
    f.addAt(0, 4);
    f.addAt(2, 3);
    // "旋转" with nothing selected does nothing.
    f.in<QLineEdit>(0, sid::Tilt)->setText(QStringLiteral("30"));
    f.clickIn(0, sid::Rotate);
    QCOMPARE(f.doc().slices.lists[0][0].angle, 0.0f);

    f.chooseRow(2, 0);
    QCOMPARE(f.doc().slices.selectedAxis, 2);
    QVERIFY(f.doc().slices.lists[2][0].highlighted);
    QVERIFY(f.frame.view()->docFlags().sliceSelected);
    f.chooseRow(0, 0); // the highlight moves to the X page's slice
    QVERIFY(!f.doc().slices.lists[2][0].highlighted);
    QVERIFY(f.doc().slices.lists[0][0].highlighted);

    // Any page's "旋转" tilts the selected slice, whatever its axis.
    f.in<QLineEdit>(2, sid::Tilt)->setText(QStringLiteral("30"));
    f.clickIn(2, sid::Rotate);
    const vox::VolumeSlice& s = f.doc().slices.lists[0][0];
    QCOMPARE(s.angle, float(30 * vox::kSliceDegree));
    QVERIFY(s.samples != s.baseLine);
    // Not a whole number: the framework's message, the tilt stays.
    f.in<QLineEdit>(2, sid::Tilt)->setText(QStringLiteral("3x"));
    f.clickIn(2, sid::Rotate);
    QCOMPARE(s.angle, float(30 * vox::kSliceDegree));
    // Outside -90..90: the range message, then the tilt held at the limit.
    f.in<QLineEdit>(2, sid::Tilt)->setText(QStringLiteral("120"));
    f.clickIn(2, sid::Rotate);
    QCOMPARE(s.angle, vox::kSliceAngleLimit);
    QCOMPARE(vox::test::texts(f.ui), QStringList({"请输入一个整数。", "请输入一个介于-90和90之间的整数。"}));
    f.in<QLineEdit>(2, sid::Tilt)->setText(QStringLiteral("0"));
    f.clickIn(2, sid::Rotate);
    QCOMPARE(s.samples, s.baseLine);
}

void SliceTests::tiltDrag()
{
    Fixture f;
    QVERIFY(f.load());
    f.enterSliceMode();
    f.addAt(0, 5);
    f.chooseRow(0, 0);
    f.frame.runCommand(cmd::SliceRotation);
    QVERIFY(f.state().sliceRotationMode);
    QVERIFY(f.frame.action(cmd::SliceRotation)->isChecked());
    QWidget* picture = f.view->picture();
    const QPoint a(100, 100);
    QTest::mousePress(picture, Qt::LeftButton, {}, a);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, a + QPoint(60, 200));
    QCOMPARE(f.doc().slices.lists[0][0].angle, float(60 * 0.005));
    QCOMPARE(f.state().angleX, 0.0); // the scene does not turn
    QCOMPARE(f.state().autoRotation, 0);
}

void SliceTests::playback()
{
    Fixture f;
    QVERIFY(f.load());
    f.enterSliceMode();
    for (int p : {1, 5, 8})
        f.addAt(0, p);
    f.doc().slices.playback.descending = true;
    f.clickIn(0, sid::Play);
    vox::SlicePlayback& play = f.doc().slices.playback;
    QVERIFY(play.playing);
    QCOMPARE(play.position, 2);
    QVERIFY(f.view->isViewTimerRunning(timer::SlicePlayback));
    QVERIFY(!f.frame.toolBar()->isEnabled());
    QVERIFY(!f.in(0, sid::Play)->isEnabled());
    QVERIFY(f.in(0, sid::Stop)->isEnabled());
    QVERIFY(!f.in(1, sid::Stop)->isEnabled());

    f.frame.slices().PlaybackStep();
    QCOMPARE(play.position, 1);
    // Deleting the slice being shown while playing: the playback goes on.
    f.chooseRow(0, 2);
    f.clickIn(0, sid::Delete);
    f.frame.slices().PlaybackStep();
    QCOMPARE(play.position, 0);
    QVERIFY(play.playing);
    f.frame.slices().PlaybackStep(); // past the first slice: the end
    QVERIFY(!play.playing);
    QCOMPARE(play.position, 0);
    QVERIFY(!f.view->isViewTimerRunning(timer::SlicePlayback));
    QVERIFY(f.frame.toolBar()->isEnabled());
    QVERIFY(f.in(0, sid::Play)->isEnabled());
    QVERIFY(!f.in(0, sid::Stop)->isEnabled());

    // "停止" stops it at once; leaving slice mode as well.
    f.clickIn(0, sid::Play);
    f.clickIn(0, sid::Stop);
    QVERIFY(!play.playing);
    QVERIFY(f.frame.toolBar()->isEnabled());
    f.clickIn(0, sid::Play);
    f.frame.runCommand(cmd::MakeSlices);
    QVERIFY(!play.playing);
    QVERIFY(!f.view->isViewTimerRunning(timer::SlicePlayback));
    QVERIFY(f.frame.toolBar()->isEnabled());
}

void SliceTests::playbackSettingsAndTicksDuringAPaint()
{
    Fixture f;
    QVERIFY(f.load());
    f.enterSliceMode();
    for (int p : {1, 2, 3, 4})
        f.addAt(2, p);
    // The dialog shows the document's settings; "取消" keeps them, "确定" stores them.
    QString delayShown;
    bool ascendingShown = false;
    f.onDialog<CSlicePlayDlg>([&](CSlicePlayDlg& d) {
        delayShown = vox::test::control<QLineEdit>(&d, sid::Delay)->text();
        ascendingShown = vox::test::control<QRadioButton>(&d, sid::Ascending)->isChecked();
        vox::test::control<QRadioButton>(&d, sid::Descending)->setChecked(true);
        vox::test::control<QLineEdit>(&d, sid::Delay)->setText(QStringLiteral("0"));
        vox::test::click(&d, 2);
        return d.result();
    });
    f.clickIn(2, sid::Settings);
    QCOMPARE(delayShown, QStringLiteral("1000"));
    QVERIFY(ascendingShown);
    QVERIFY(!f.doc().slices.playback.descending);
    f.onDialog<CSlicePlayDlg>([&](CSlicePlayDlg& d) {
        vox::test::control<QRadioButton>(&d, sid::Descending)->setChecked(true);
        vox::test::control<QLineEdit>(&d, sid::Delay)->setText(QStringLiteral("abc"));
        vox::test::click(&d, DialogOk); // refused: not a number, the dialog stays
        const bool stayed = d.result() != QDialog::Accepted;
        vox::test::control<QLineEdit>(&d, sid::Delay)->setText(QStringLiteral("0"));
        vox::test::click(&d, DialogOk);
        return stayed ? d.result() : -1;
    });
    f.clickIn(2, sid::Settings);
    QVERIFY(f.doc().slices.playback.descending);
    QCOMPARE(f.doc().slices.playback.delay, 1); // below 1 ms is 1 ms
    QCOMPARE(vox::test::texts(f.ui), QStringList({"请输入一个整数。"}));

    // Ticks that arrive while a frame is being drawn do not move the playback
    // (the frame is held in the middle of its drawing here).
    f.state().drawingSuspended = 1;
    f.state().drawing = true;
    f.clickIn(2, sid::Play);
    QCOMPARE(f.doc().slices.playback.position, 3);
    QTest::qWait(40);
    QCOMPARE(f.doc().slices.playback.position, 3);
    f.state().drawing = false;
    f.state().drawingSuspended = 0;
    QTRY_VERIFY_WITH_TIMEOUT(!f.doc().slices.playback.playing, 2000);
    QVERIFY(f.frame.toolBar()->isEnabled());
}

void SliceTests::exportFromTheSheet()
{
    Fixture f;
    QVERIFY(f.load());
    f.enterSliceMode();
    f.addAt(2, 3);
    bool asked = false;
    f.frame.dialogs().setSaveFileChooser([&](const char*, const QString&) {
        asked = true;
        return vox::app::SaveChoice{};
    });
    f.clickIn(2, sid::Output); // nothing selected: no dialog
    QVERIFY(!asked);
    f.chooseRow(2, 0);
    f.frame.dialogs().setSaveFileChooser({}); // from here on the real dialog

    // Through the file dialog, each of its file types: the first writes the
    // Surfer grid, the others a table whatever the name says; a name without
    // an extension takes the chosen type's.
    const struct {
        int filter;
        const char* typed;
        const char* written;
        bool grid;
    } cases[] = {
        {0, "z.grd", "z.grd", true}, {0, "zz", "zz.grd", true},   {1, "d", "d.dat", false},
        {1, "d2.txt", "d2.txt", false}, {2, "a.grd", "a.grd", false}, {2, "t", "t.txt", false},
        {3, "all.grd", "all.grd", false}, {3, "plain", "plain.grd", false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.typed);
        QStringList types;
        vox::test::answerFileDialog(f.dir.filePath(name), c.filter, &types);
        f.clickIn(2, sid::Output);
        QCOMPARE(types, QStringList({"Surfer网格化数据文件(*.grd)", "数据文件(*.dat)", "数据文件(*.txt)", "ALL Files(*.*)"}));
        QFile file(f.dir.filePath(QString::fromLatin1(c.written)));
        QVERIFY2(file.open(QIODevice::ReadOnly), c.written);
        const QByteArray bytes = file.readAll();
        if (c.grid) {
            QVERIFY2(bytes.startsWith("DSBB"), c.written);
            QCOMPARE(bytes.size(), qsizetype(4 + 4 + 48 + 8 * 10 * 4)); // 8 samples (y) × 10 layers (x)
        } else {
            const QList<QByteArray> lines = bytes.split('\n');
            QVERIFY2(lines.size() == 81, c.written); // 80 nodes and the end
            QCOMPARE(lines[1], QByteArray("0.000000,10.000000,0.000000"));
        }
        if (name != QLatin1String(c.written))
            QVERIFY(!QFile::exists(f.dir.filePath(name)));
    }
    QStringList none;
    vox::test::answerFileDialog(QString(), 99, &none); // cancelled
    f.clickIn(2, sid::Output);
    QCOMPARE(none.size(), 4);
    QVERIFY(f.ui.messages.empty());
}

void SliceTests::loadingClosesTheSheet()
{
    Fixture f;
    QVERIFY(f.load());
    f.enterSliceMode();
    f.addAt(0, 3);
    f.clickIn(0, sid::Play);
    QVERIFY(f.load());
    QVERIFY(!f.state().sliceMode);
    QVERIFY(!f.host());
    QVERIFY(!f.doc().slices.playback.playing);
    QVERIFY(f.frame.toolBar()->isEnabled());
    QCOMPARE(f.doc().slices.total(), 0);
    QCOMPARE(f.doc().slices.occupied[0].size(), std::size_t(10));
    f.enterSliceMode();
    QCOMPARE(f.list(0)->rowCount(), 0);
}

QTEST_MAIN(SliceTests)
#include "test_slices.moc"
