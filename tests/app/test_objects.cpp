// The object commands and "调整图元": objects added from the menu, listed in
// the dialog over the control column, moved, turned, made transparent and
// deleted through its buttons; refused files add nothing.
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>

#include "app/controllers/objectcontroller.h"
#include "app/dialogs/objectadjustdialog.h"
#include "core/demo/demodata.h"
#include "tests/app/window_test.h"

using namespace vox::ids;

class ObjectTests : public QObject {
    Q_OBJECT
private slots:
    void commandsFillTheListAndTheDialogAdjusts();
};

void ObjectTests::commandsFillTheListAndTheDialogAdjusts()
{
    vox::test::Window f;
    const QString demo = f.dir.path() + "/demo";
    QCOMPARE(vox::WriteDemoData(QFile::encodeName(demo).toStdString()), 0);
    vox::CVoxDoc& doc = f.frame.document();

    // Without a scene the dialog does not open.
    f.frame.runCommand(cmd::AdjustObjects);
    QCOMPARE(vox::test::texts(f.ui).last(), QStringLiteral("当前没有正在绘制的图形窗口！"));

    f.confirmGridsAsVoxels();
    QCOMPARE(f.open(demo + "/demo.grd"), 1);
    f.chosen = demo + "/terrain.grd";
    f.frame.runCommand(cmd::OverlayTerrain);
    QVERIFY(doc.terrain.has_value());
    const struct { int command; const char* file; } adds[] = {
        {cmd::AddGridSurface, "/surface.grd"}, {cmd::AddGridSlice, "/section.grd"},
        {cmd::Add3DObject, "/solid.grd"},     {cmd::LoadWellLog, "/well.dat"}};
    for (const auto& a : adds) {
        f.chosen = demo + a.file;
        f.frame.runCommand(a.command);
    }
    QCOMPARE(int(doc.objects.size()), 4);
    QCOMPARE(f.filters.last(), QString::fromUtf8(vox::app::ObjectController::kWellFilter));

    // A refused file shows its message and adds nothing.
    f.chosen = demo + "/well.dat";
    f.frame.runCommand(cmd::AddGridSurface);
    QCOMPARE(int(doc.objects.size()), 4);
    QVERIFY(vox::test::texts(f.ui).last().startsWith(QStringLiteral("文件格式不正确！")));

    f.frame.runCommand(cmd::AdjustObjects);
    CObjectAdjustDlg* dlg = f.frame.objects().dialog();
    QVERIFY(dlg && dlg->isVisible());
    auto* list = vox::test::control<QTableWidget>(dlg, objdlg::List);
    QCOMPARE(list->rowCount(), 5);
    QCOMPARE(list->item(1, 1)->text(), QStringLiteral("直切片"));
    QCOMPARE(list->item(4, 1)->text(), QStringLiteral("3D表面地形"));

    list->selectRow(1);
    const double x0 = doc.objects[1].translateX;
    vox::test::click(dlg, objdlg::MoveRight);
    QCOMPARE(doc.objects[1].translateX, x0 + double(0.1f));
    vox::test::click(dlg, objdlg::AngleXUp);
    QCOMPARE(doc.objects[1].rotateX, 5.0);
    vox::test::control<QSlider>(dlg, objdlg::Transparency)->setValue(250);
    vox::test::click(dlg, objdlg::Transparent);
    vox::test::click(dlg, objdlg::Update);
    QVERIFY(doc.objects[1].transparent);
    QCOMPARE(doc.objects[1].alpha, 0.5);

    // The terrain row deletes the terrain; the list follows.
    list->selectRow(4);
    vox::test::click(dlg, objdlg::Delete);
    QVERIFY(!doc.terrain.has_value());
    QCOMPARE(list->rowCount(), 4);

    f.frame.runCommand(cmd::AdjustObjects);
    QVERIFY(!f.frame.objects().dialog());
}

QTEST_MAIN(ObjectTests)
#include "test_objects.moc"
