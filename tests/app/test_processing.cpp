// "图形切割", "数据处理" and their undo in the window: the cutting controls and
// their messages, the preview, the scroll bar, the whole-volume steps with
// Ctrl+Z and the update rules, dialog 149, and the slice steps.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>

#include "app/dialogs/processmethoddialog.h"
#include "app/view/layerpanel.h"
#include "app/view/picturewidget.h"
#include "core/demo/demodata.h"
#include "core/base/blank.h"
#include "core/base/ids.h"
#include "core/volume/cutting.h"
#include "window_test.h"

using namespace vox::ids;

class ProcessingTests : public QObject {
    Q_OBJECT
private slots:
    void cutFromTheControls();
    void previewAndScrollBar();
    void boundChosenByEveryMeans_data();
    void boundChosenByEveryMeans();
    void volumeStepsAndUndo();
    void undoBringsThePictureBack_data();
    void undoBringsThePictureBack();
    void processMethodDialog();
    void sliceSteps();
};

namespace {

struct Fixture : vox::test::Window {
    Fixture() { confirmGridsAsVoxels(); }
    // A 10 x 8 x 12 grid over 0..90, 0..70, 0..110 with values that vary on every axis.
    bool load()
    {
        vox::GridHeader h{10, 8, 12, 0, 90, 0, 70, 0, 110, 0, 30};
        std::vector<float> values;
        for (int k = 0; k < 12; ++k)
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 10; ++i)
                    values.push_back(float(i + j + k) + float((i * 7 + j * 3 + k * 5) % 4));
        open(vox::test::writeGridFile(dir.filePath("g.grd"), h, values));
        return view->state().dataShown();
    }
    vox::CVoxDoc& doc() { return frame.document(); }
    vox::ViewState& state() { return view->state(); }
    void setBounds(const std::array<const char*, 6>& t)
    {
        const int ids[6] = {form::CutX1, form::CutX2, form::CutY1, form::CutY2, form::CutZ1, form::CutZ2};
        for (int e = 0; e < 6; ++e)
            control<QLineEdit>(ids[e])->setText(QString::fromUtf8(t[std::size_t(e)]));
    }
    int removed()
    {
        int n = 0;
        for (auto c : doc().classes.classOfNode.ToVector())
            n += c == vox::kRemovedClass;
        return n;
    }
    bool enabled(int id) { return frame.action(id)->isEnabled(); }
    // Ctrl+Z as the user presses it: to the control that has the focus.
    void ctrlZ()
    {
        // Without a window manager nothing activates the window: do it here.
        QApplication::setActiveWindow(&frame);
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &frame; }));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : static_cast<QWidget*>(&frame), Qt::Key_Z, Qt::ControlModifier);
    }
};

} // namespace

void ProcessingTests::cutFromTheControls()
{
    Fixture w;
    QVERIFY(!w.control(form::Cut)->isEnabled());
    QVERIFY(!w.control<QLineEdit>(form::CutX1)->isEnabled());
    QVERIFY(w.load());
    QVERIFY(w.control(form::Cut)->isEnabled());
    QVERIFY(w.control<QLineEdit>(form::CutX1)->isEnabled());
    QVERIFY(w.control<QScrollBar>(form::CutScroll)->isEnabled());

    // All six 0: nothing happens.
    w.click(form::Cut);
    QCOMPARE(w.removed(), 0);
    QVERIFY(w.ui.messages.empty());

    // x1 = x2 = xMin, y and z beyond the grid: the plane x = 0, bounds clamped.
    w.setBounds({"0", "0", "-10", "100", "-5", "500"});
    w.click(form::Cut);
    QCOMPARE(w.removed(), 8 * 12);
    QCOMPARE(w.control<QLineEdit>(form::CutY1)->text(), QStringLiteral("0"));
    QCOMPARE(w.control<QLineEdit>(form::CutZ2)->text(), QStringLiteral("110"));
    QVERIFY(w.view->layerPanel()->count() > 0);

    // A reversed box: the message, nothing changes.
    w.setBounds({"50", "40", "0", "70", "0", "110"});
    w.click(form::Cut);
    QCOMPARE(vox::test::texts(w.ui).last(), QStringLiteral("切割体大小设置不正确！"));
    QCOMPARE(w.removed(), 8 * 12);

    // Not a number: the field's message.
    w.setBounds({"abc", "40", "0", "70", "0", "110"});
    w.click(form::Cut);
    QCOMPARE(vox::test::texts(w.ui).last(), QStringLiteral("请输入一个数字。"));

    // A filter recomputes the classes from the values: the cut is gone.
    w.setBounds({"20", "40", "0", "70", "0", "110"});
    w.click(form::Cut);
    QCOMPARE(w.removed(), 3 * 8 * 12);
    w.frame.runCommand(cmd::Filter);
    QCOMPARE(w.removed(), 0);
}

void ProcessingTests::previewAndScrollBar()
{
    Fixture w;
    QVERIFY(w.load());
    auto* preview = w.control<QPushButton>(form::CutPreview);
    QCOMPARE(preview->text(), QStringLiteral("显示切割模型"));
    preview->click();
    QVERIFY(w.state().cuttingPreview);
    QCOMPARE(preview->text(), QStringLiteral("结束切割显示"));

    // z2 chosen: the labels show the z extent, the right end is zMax.
    w.control<QRadioButton>(form::BoundZ2)->click();
    QCOMPARE(w.state().selectedBound, 5);
    QCOMPARE(w.control<QLabel>(form::CutScrollLow)->text(), QStringLiteral("0.000"));
    QCOMPARE(w.control<QLabel>(form::CutScrollHigh)->text(), QStringLiteral("110.000"));
    auto* bar = w.control<QScrollBar>(form::CutScroll);
    QCOMPARE(bar->maximum(), 11);
    int redraws = 0;
    QObject::connect(w.view, &CVoxView::redrawRequested, [&] { ++redraws; });
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(w.state().cutZ2, 110.0);
    QCOMPARE(w.control<QLineEdit>(form::CutZ2)->text(), QStringLiteral("110"));
    QVERIFY(redraws > 0); // the purple box moves at once
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(w.state().cutZ2, 100.0);

    // The move buttons shift the box while the preview is on.
    w.setBounds({"10", "20", "0", "70", "0", "110"});
    w.click(form::MoveRight);
    QCOMPARE(w.control<QLineEdit>(form::CutX1)->text(), QStringLiteral("19"));
    preview->click();
    QVERIFY(!w.state().cuttingPreview);
    QCOMPARE(preview->text(), QStringLiteral("显示切割模型"));
}

void ProcessingTests::boundChosenByEveryMeans_data()
{
    QTest::addColumn<int>("by");
    // (The arrow keys turn the picture in the main window, whatever has the focus.)
    for (auto by : {vox::test::ChooseBy::Mouse, vox::test::ChooseBy::Space, vox::test::ChooseBy::Accessibility})
        QTest::newRow(vox::test::chooseByName(by)) << int(by);
}

// A bound chosen by any means moves the scroll bar to it; choosing the bound
// already chosen again shows a bound typed meanwhile.
void ProcessingTests::boundChosenByEveryMeans()
{
    QFETCH(int, by);
    Fixture w;
    QVERIFY(w.load());
    QApplication::setActiveWindow(&w.frame);
    auto* bar = w.control<QScrollBar>(form::CutScroll);
    auto* x2 = w.control<QRadioButton>(form::BoundX2);
    w.setBounds({"0", "50", "0", "70", "0", "110"});
    vox::test::chooseButton(x2, vox::test::ChooseBy(by));
    QTRY_COMPARE(w.state().selectedBound, 1);
    QCOMPARE(w.control<QLabel>(form::CutScrollHigh)->text(), QStringLiteral("90.000"));
    QCOMPARE(bar->value(), 5); // x = 50 at node 5 of 0..90 in steps of 10
    // Toggling a chosen button leaves it as it is: that does not choose it again.
    if (vox::test::ChooseBy(by) == vox::test::ChooseBy::Accessibility)
        return;
    w.control<QLineEdit>(form::CutX2)->setText(QStringLiteral("70"));
    vox::test::chooseButton(x2, vox::test::ChooseBy(by));
    QTRY_COMPARE(bar->value(), 7);
    QCOMPARE(w.state().cutX2, 70.0);
}

void ProcessingTests::volumeStepsAndUndo()
{
    Fixture w;
    QVERIFY(!w.enabled(cmd::EdgeDetection));
    QVERIFY(w.load());
    const std::vector<float> before = w.doc().grid.values;
    QVERIFY(w.enabled(cmd::EdgeDetection) && w.enabled(cmd::Filter) && w.enabled(cmd::Coherence));
    QVERIFY(!w.enabled(cmd::Undo));

    w.frame.runCommand(cmd::EdgeDetection);
    QVERIFY(w.enabled(cmd::Undo));
    // The outer layer has no value any more and is not drawn.
    QCOMPARE(w.doc().grid.values[0], float(vox::kNoValue));
    QCOMPARE(w.doc().classes.classOfNode[0], -1);

    // Coherence: once, then not again until undo.
    w.frame.runCommand(cmd::Coherence);
    QVERIFY(!w.enabled(cmd::Coherence));
    const auto& captions = w.ui.progressRec.captions();
    QVERIFY(std::find(captions.begin(), captions.end(), "计算中...") != captions.end());
    w.ctrlZ();
    QVERIFY(w.enabled(cmd::Coherence));
    QVERIFY(!w.enabled(cmd::Undo));
    QVERIFY(w.doc().grid.values != before); // one level: back to the edge detection

    w.frame.runCommand(cmd::Filter);
    w.ctrlZ();
    QVERIFY(!w.enabled(cmd::Undo));
    w.frame.runCommand(cmd::Undo); // disabled: nothing happens
    QVERIFY(w.doc().grid.values != before);
    QVERIFY(w.view->layerPanel()->count() > 0);
    QVERIFY(w.control(form::Cut)->isEnabled());
}

void ProcessingTests::undoBringsThePictureBack_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("边缘检测") << int(cmd::EdgeDetection);
    QTest::newRow("滤波") << int(cmd::Filter);
    QTest::newRow("相干") << int(cmd::Coherence);
}

// The same values, colours, camera and layers after undo: the same picture,
// to the pixel, in voxel and in isosurface mode (the step leaves blank
// border nodes, which undo takes back).
void ProcessingTests::undoBringsThePictureBack()
{
    QFETCH(int, step);
    for (int mode : {1, 0}) {
        vox::test::Window w;
        w.onDialog<CGraphControlDlg>([mode](CGraphControlDlg& d) {
            vox::test::click(&d, mode == 0 ? colordlg::Isosurface : colordlg::Voxel);
            vox::test::click(&d, colordlg::Ok);
            return d.result();
        });
        QVERIFY(vox::WriteDemoData(QFile::encodeName(w.dir.path()).toStdString()) == 0);
        QCOMPARE(w.open(w.dir.filePath(QStringLiteral("demo.grd"))), 1);
        const auto shown = [&] {
            QCoreApplication::processEvents();
            return w.view->picture()->grabFramebuffer();
        };
        const std::vector<float> values = w.frame.document().grid.values;
        const QImage before = shown();
        w.frame.runCommand(step);
        QVERIFY(shown() != before);
        w.frame.runCommand(cmd::Undo);
        QVERIFY(w.frame.document().grid.values == values);
        QVERIFY2(shown() == before, mode == 0 ? "isosurfaces" : "voxels");
    }
}

void ProcessingTests::processMethodDialog()
{
    Fixture w;
    QVERIFY(w.enabled(cmd::ProcessParameters));
    w.onDialog<CProcessMethodDlg>([](CProcessMethodDlg& d) {
        auto* width = vox::test::control<QLineEdit>(&d, processdlg::Width);
        if (width->text() != QStringLiteral("3"))
            return int(QDialog::Rejected);
        width->setText(QStringLiteral("8"));
        vox::test::click(&d, processdlg::Shape[4]); // the typed 8 goes
        if (width->text() != QStringLiteral("13"))
            return int(QDialog::Rejected);
        // A width of 0 is refused with its message: the dialog stays, the edit selected.
        width->setText(QStringLiteral("0"));
        vox::test::click(&d, DialogOk);
        if (d.result() == QDialog::Accepted || width->selectedText() != QStringLiteral("0"))
            return int(QDialog::Rejected);
        width->setText(QStringLiteral("4"));
        vox::test::click(&d, processdlg::Eigenstructure);
        vox::test::click(&d, processdlg::VolumeFilter[2]);
        vox::test::click(&d, processdlg::VolumeWindow[1]);
        vox::test::click(&d, processdlg::SliceWindow[1]);
        vox::test::click(&d, processdlg::EdgeSobel);
        vox::test::click(&d, DialogOk);
        return d.result();
    });
    w.frame.runCommand(cmd::ProcessParameters);
    QCOMPARE(vox::test::texts(w.ui), QStringList{"请输入一个不小于1的整数。"});
    const vox::ProcessingParams& p = w.doc().processing;
    QCOMPARE(p.windowShape, 4);
    QCOMPARE(p.windowWidth[4], 4);
    QCOMPARE(p.windowWidth[0], 3);
    QCOMPARE(p.coherenceAlgorithm, 2);
    QCOMPARE(p.volumeFilterType, 3);
    QCOMPARE(p.volumeFilterWindow, 19);
    QCOMPARE(p.sliceFilterWindow, 9);
    QCOMPARE(p.edgeMethod, 1);

    // "取消" keeps everything.
    w.onDialog<CProcessMethodDlg>([](CProcessMethodDlg& d) {
        vox::test::click(&d, processdlg::Shape[0]);
        d.reject();
        return d.result();
    });
    w.frame.runCommand(cmd::ProcessParameters);
    QCOMPARE(w.doc().processing.windowShape, 4);
}

void ProcessingTests::sliceSteps()
{
    Fixture w;
    QVERIFY(w.load());
    w.frame.runCommand(cmd::MakeSlices);
    QVERIFY(w.state().sliceMode);
    // No slice selected: edge detection and filtering are disabled, coherence too.
    QVERIFY(!w.enabled(cmd::EdgeDetection) && !w.enabled(cmd::Filter) && !w.enabled(cmd::Coherence));
    QCOMPARE(w.doc().slices.Add(2, 4, w.doc().grid.Header()), 1);
    QVERIFY(w.doc().slices.Select(2, 0));
    w.frame.updateCommands();
    QVERIFY(w.enabled(cmd::EdgeDetection) && w.enabled(cmd::Filter));
    const std::vector<float> values = w.doc().grid.values;
    w.frame.runCommand(cmd::Filter);
    const vox::VolumeSlice* s = w.doc().slices.Selected();
    QVERIFY(s && s->processed);
    QCOMPARE(w.doc().grid.values, values); // the volume is untouched
    QVERIFY(w.enabled(cmd::Undo));
    // Also with the focus in a bound edit, which would take Ctrl+Z for itself.
    w.control<QLineEdit>(form::CutX1)->setFocus();
    w.ctrlZ();
    QVERIFY(!w.doc().slices.Selected()->processed);
    QVERIFY(!w.enabled(cmd::Undo));
}

QTEST_MAIN(ProcessingTests)
#include "test_processing.moc"
