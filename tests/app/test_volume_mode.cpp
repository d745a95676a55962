// Direct volume rendering ("体绘制") in the window: chosen in the
// graphics-control dialog (by the button's state, however it was set), and
// switched to voxels and back by its command without losing the layers.
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include "app/view/picturewidget.h"
#include "core/base/ids.h"
#include "tests/app/window_test.h"

using namespace vox::ids;

class VolumeModeTests : public QObject {
    Q_OBJECT
private slots:
    void chosenInTheDialogAndSwitchedByTheCommand();
};

namespace {

QString writeGrid(const QTemporaryDir& dir)
{
    vox::GridHeader h;
    h.nx = 20, h.ny = 16, h.nz = 12;
    h.xMin = 0, h.xMax = 190, h.yMin = -150, h.yMax = 0, h.zMin = 0, h.zMax = 110;
    h.valueMin = 0, h.valueMax = 40;
    std::vector<float> values;
    for (int k = 0; k < h.nz; ++k)
        for (int j = 0; j < h.ny; ++j)
            for (int i = 0; i < h.nx; ++i)
                values.push_back(float(i + j) + 0.5f * float(k));
    return vox::test::writeGridFile(dir.filePath("v.grd"), h, values);
}

QImage screen(vox::test::Window& w)
{
    w.view->picture()->update();
    QTest::qWait(50);
    return w.view->picture()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
}

} // namespace

void VolumeModeTests::chosenInTheDialogAndSwitchedByTheCommand()
{
    vox::test::Window w;
    w.onDialog<CGraphControlDlg>([](CGraphControlDlg& d) {
        // Chosen as the keyboard or an accessibility tool chooses: the state alone.
        vox::test::control<QRadioButton>(&d, colordlg::VolumeRendering)->setChecked(true);
        auto* opacity = vox::test::control<QSlider>(&d, colordlg::Opacity);
        if (!opacity->isEnabled())
            return int(QDialog::Rejected);
        opacity->setValue(40);
        vox::test::click(&d, colordlg::Ok);
        return d.result();
    });
    QCOMPARE(w.open(writeGrid(w.dir)), 1);
    vox::CVoxDoc& doc = w.frame.document();
    QCOMPARE(doc.display.displayMode, 2);
    QCOMPARE(doc.display.volumeOpacity, 0.4f);
    QAction* command = w.frame.action(cmd::VolumeRendering);
    w.frame.updateCommands();
    QVERIFY(command->isEnabled());
    QVERIFY(command->isChecked());
    const QImage rays = screen(w);

    // A hidden layer stays hidden across the switch.
    w.view->state().layerStates[0] = vox::LayerHidden;
    const QImage raysHidden = screen(w);
    QVERIFY(raysHidden != rays);
    command->trigger();
    QCOMPARE(doc.display.displayMode, 1);
    QCOMPARE(w.view->state().layerStates[0], int(vox::LayerHidden));
    const QImage voxels = screen(w);
    QVERIFY(voxels != raysHidden);
    command->trigger();
    QCOMPARE(doc.display.displayMode, 2);
    QCOMPARE(screen(w), raysHidden);
}

QTEST_MAIN(VolumeModeTests)
#include "test_volume_mode.moc"
