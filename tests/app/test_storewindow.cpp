// A chunked store in the window shown at a coarse pyramid level: what the
// exports, "数据输出" and the processing steps say they work on, the region
// of the cutting box read at the finest level that fits, and "撤消" back to
// the overview.
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QtTest>

#include "app/controllers/slicecontroller.h"
#include "app/dialogs/slicerdialogs.h"
#include "core/base/ids.h"
#include "core/store/zarrstore.h"
#include "window_test.h"

using namespace vox::ids;
namespace sid = vox::app::sliceids;

class StoreWindowTests : public QObject {
    Q_OBJECT
private slots:
    void coarseLevelIsNamedInWhatIsWritten();
    void cuttingBoxReadsItsRegionFiner();
    void slicesComeFromLevelZero();
};

namespace {

// An 80^3 store over 0..79 on every axis in chunks of 8 (levels 80^3 and
// 40^3); node (i, j, k) holds i + 100 j, so a level-0 node tells its own
// indices. The budget (400K, at 5 bytes a node) lets the window show level 1 at once.
struct Fixture : vox::test::Window {
    QString store = dir.filePath(QStringLiteral("survey.zarr"));
    Fixture()
    {
        confirmGridsAsVoxels();
        vox::app::OpenSettings()->setValue(QStringLiteral("memory/budget"), QStringLiteral("400K"));
        vox::GridHeader h{80, 80, 80, 0, 79, 0, 79, 0, 79, 0, 7979};
        std::vector<float> values;
        for (int k = 0; k < 80; ++k)
            for (int j = 0; j < 80; ++j)
                for (int i = 0; i < 80; ++i)
                    values.push_back(float(i + 100 * j));
        vox::ZarrWriteOptions options;
        options.chunk = 8;
        QVERIFY(vox::WriteZarrStore(QFile::encodeName(store).toStdString(), h, values.data(), options).ok());
    }
    vox::CVoxDoc& doc() { return frame.document(); }
    QString status() const { return const_cast<CMainFrame&>(frame).statusBar()->currentMessage(); }
    void setBounds(const std::array<const char*, 6>& t)
    {
        const int ids[6] = {form::CutX1, form::CutX2, form::CutY1, form::CutY2, form::CutZ1, form::CutZ2};
        for (int e = 0; e < 6; ++e)
            control<QLineEdit>(ids[e])->setText(QString::fromUtf8(t[std::size_t(e)]));
    }
    float value(int i, int j, int k) { return doc().grid.values[std::size_t(i + doc().grid.nx * (j + doc().grid.ny * k))]; }
};

const QString kLevel1 = QStringLiteral("显示的是第1层（40×40×40），导出和处理针对显示的数据。");

} // namespace

void StoreWindowTests::coarseLevelIsNamedInWhatIsWritten()
{
    Fixture w;
    w.open(w.store);
    QVERIFY(w.view->state().dataShown());
    QCOMPARE(w.doc().grid.nx, 40);
    QCOMPARE(w.status(), QStringLiteral("多尺度数据：") + kLevel1);

    // Save As of the values and of the world, "数据输出", a processing step: each says it.
    for (const char* name : {"out.vti", "out.wrl"}) {
        const QString path = w.dir.filePath(QString::fromLatin1(name));
        w.frame.dialogs().setSaveFileChooser([path](const char*, const QString&) { return vox::app::SaveChoice{path, 0}; });
        w.frame.runCommand(cmd::FileSaveAs);
        QVERIFY2(QFileInfo::exists(path), qPrintable(vox::test::texts(w.ui).join("|") + w.status()));
        QVERIFY2(w.status().contains(path) && w.status().endsWith(kLevel1), qPrintable(w.status()));
    }
    const QString table = w.dir.filePath(QStringLiteral("out.dat"));
    w.frame.dialogs().setSaveFileChooser([table](const char*, const QString&) { return vox::app::SaveChoice{table, 0}; });
    w.frame.runCommand(cmd::DataOutput);
    QCOMPARE(vox::test::texts(w.ui).last(), QStringLiteral("数据保存成功！\n") + kLevel1);
    w.frame.runCommand(cmd::Filter);
    QVERIFY(w.doc().undo.available);
    QCOMPARE(w.status(), QStringLiteral("多尺度数据：") + kLevel1);
}

void StoreWindowTests::cuttingBoxReadsItsRegionFiner()
{
    Fixture w;
    w.open(w.store);
    QCOMPARE(w.doc().grid.nx, 40);
    w.doc().colorScale.values[1] = 123.0f; // the user's class value, kept throughout
    // 11 x 8 x 9 nodes at level 0 fit (3960 bytes): read from there, node for node.
    w.setBounds({"4", "14", "20", "27", "0", "8"});
    w.click(form::Cut);
    const vox::CVoxDoc& d = w.doc();
    QCOMPARE(d.grid.nx, 11);
    QCOMPARE(d.grid.ny, 8);
    QCOMPARE(d.grid.nz, 9);
    QCOMPARE(d.grid.xMin, 4.0);
    QCOMPARE(d.grid.xMax, 14.0);
    QCOMPARE(d.grid.yMin, 20.0);
    QCOMPARE(d.grid.zMax, 8.0);
    QCOMPARE(w.value(0, 0, 0), 4.0f + 100 * 20);
    QCOMPARE(w.value(10, 7, 8), 14.0f + 100 * 27);
    QCOMPARE(d.grid.valueMax, 7979.0); // the colours keep the store's range
    QCOMPARE(d.colorScale.values[1], 123.0f);
    QVERIFY(w.view->state().dataShown());
    QCOMPARE(w.status(), QStringLiteral("多尺度数据：显示的是第0层的切割区域（x 4–14，y 20–27，z 0–8：11×8×9），"
                                        "导出和处理针对显示的数据。"));
    QCOMPARE(w.control<QLineEdit>(form::CutX1)->text(), QStringLiteral("0")); // a new volume: no cut yet
    const auto scrollEnds = [&] {
        return w.control<QLabel>(form::CutScrollLow)->text() + QLatin1Char('|') + w.control<QLabel>(form::CutScrollHigh)->text();
    };
    QCOMPARE(scrollEnds(), QStringLiteral("4.000|14.000")); // the region's x range

    // "撤消" goes back to the overview.
    QVERIFY(w.frame.action(cmd::Undo)->isEnabled());
    w.frame.runCommand(cmd::Undo);
    QCOMPARE(d.grid.nx, 40);
    QCOMPARE(d.grid.xMax, 79.0);
    QVERIFY(!d.store.region);
    QVERIFY(w.view->state().dataShown());
    QCOMPARE(w.status(), QStringLiteral("多尺度数据：") + kLevel1);
    QCOMPARE(d.colorScale.values[1], 123.0f);
    QCOMPARE(scrollEnds(), QStringLiteral("0.000|79.000"));

    // A box too large for level 0 (51^3 nodes, 663255 bytes) comes from level 1.
    w.setBounds({"0", "50", "0", "50", "0", "50"});
    w.click(form::Cut);
    QCOMPARE(d.store.level, 1);
    QVERIFY(d.store.region);
    QCOMPARE(d.grid.nx, 25); // level-1 nodes 0..24 lie at 0, 2.03, ..., 48.6
    QCOMPARE(w.value(1, 0, 0), (2 + 3 + 102 + 103) / 4.0f); // the mean of the level-0 nodes it covers

    // A box beside the volume along one axis: said, nothing changes.
    w.setBounds({"0", "50", "100", "200", "0", "50"});
    w.click(form::Cut);
    QCOMPARE(vox::test::texts(w.ui).last(), QStringLiteral("切割体不在数据范围内！"));
    QCOMPARE(d.grid.nx, 25);

    // A new open shows the overview again.
    w.open(w.store);
    QVERIFY(!d.store.region);
    QCOMPARE(d.grid.nx, 40);
}

void StoreWindowTests::slicesComeFromLevelZero()
{
    Fixture w;
    w.open(w.store);
    QCOMPARE(w.doc().grid.nx, 40);
    w.frame.runCommand(cmd::MakeSlices);
    // An X slice at level-1 node 10 (x = 20.26) and a Z slice at node 39 (z = 79).
    const int axes[2] = {0, 2}, at[2] = {10, 39};
    for (int t = 0; t < 2; ++t) {
        CSlicerPropertyPage* page = w.frame.slices().host()->page(axes[t]);
        vox::test::control<QScrollBar>(page, sid::Scroll)->setValue(at[t]);
        vox::test::click(page, sid::Add);
    }
    const vox::VolumeSlice& x = w.doc().slices.lists[0].back();
    // Every level-0 node of the plane x = 20: z along the line, y along the sweep.
    QCOMPARE(x.fineCols, 80);
    QCOMPARE(x.fineRows, 80);
    QVERIFY(x.FineShown());
    for (int y : {0, 37, 79})
        for (int z : {0, 41, 79})
            QCOMPARE(x.fineImage[std::size_t(y * 80 + z)], 20.0f + 100 * y);
    const vox::VolumeSlice& z = w.doc().slices.lists[2].back();
    // The plane z = 79: y along the line, x along the sweep.
    QCOMPARE(z.fineCols, 80);
    for (int xi : {0, 53})
        for (int y : {0, 66})
            QCOMPARE(z.fineImage[std::size_t(xi * 80 + y)], float(xi + 100 * y));
    QCOMPARE(w.status(), QStringLiteral("切片取自第0层（全分辨率，80×80）"));
}

QTEST_MAIN(StoreWindowTests)
#include "test_storewindow.moc"
