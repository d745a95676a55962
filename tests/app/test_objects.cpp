// The object commands and "调整图元": objects added from the menu, listed in
// the dialog over the control column, moved, turned, made transparent and
// deleted through its buttons; refused files add nothing.
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTableWidget>

#include "app/controllers/objectcontroller.h"
#include "app/dialogs/curvechoicedialog.h"
#include "app/dialogs/objectadjustdialog.h"
#include "core/demo/demofield.h"
#include "core/demo/demodata.h"
#include "core/objects/fieldobjects.h"
#include "tests/app/window_test.h"

using namespace vox::ids;

class ObjectTests : public QObject {
    Q_OBJECT
private slots:
    void commandsFillTheListAndTheDialogAdjusts();
    void fieldFilesThroughTheObjectMenus();
    void saveAsOffersMeshesInIsosurfaceMode();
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
    QCOMPARE(int(doc.objects->size()), 4);
    QCOMPARE(f.filters.last(), QString::fromStdString(vox::WellFilter()));

    // A refused file shows its message and adds nothing.
    f.chosen = demo + "/well.dat";
    f.frame.runCommand(cmd::AddGridSurface);
    QCOMPARE(int(doc.objects->size()), 4);
    QVERIFY(vox::test::texts(f.ui).last().startsWith(QStringLiteral("文件格式不正确！")));

    f.frame.runCommand(cmd::AdjustObjects);
    CObjectAdjustDlg* dlg = f.frame.objects().dialog();
    QVERIFY(dlg && dlg->isVisible());
    auto* list = vox::test::control<QTableWidget>(dlg, objdlg::List);
    QCOMPARE(list->rowCount(), 5);
    QCOMPARE(list->item(1, 1)->text(), QStringLiteral("直切片"));
    QCOMPARE(list->item(4, 1)->text(), QStringLiteral("3D表面地形"));

    list->selectRow(1);
    const double x0 = (*doc.objects)[1].translateX;
    vox::test::click(dlg, objdlg::MoveRight);
    QCOMPARE((*doc.objects)[1].translateX, x0 + double(0.1f));
    vox::test::click(dlg, objdlg::AngleXUp);
    QCOMPARE((*doc.objects)[1].rotateX, 5.0);
    vox::test::control<QSlider>(dlg, objdlg::Transparency)->setValue(250);
    vox::test::click(dlg, objdlg::Transparent);
    vox::test::click(dlg, objdlg::Update);
    QVERIFY((*doc.objects)[1].transparent);
    QCOMPARE((*doc.objects)[1].alpha, 0.5);

    // The terrain row deletes the terrain; the list follows.
    list->selectRow(4);
    vox::test::click(dlg, objdlg::Delete);
    QVERIFY(!doc.terrain.has_value());
    QCOMPARE(list->rowCount(), 4);

    f.frame.runCommand(cmd::AdjustObjects);
    QVERIFY(!f.frame.objects().dialog());
}

// A GeoTIFF horizon, a TSurf fault and a LAS log from the menus: the dialogs
// list their types, a LAS of several curves asks which one to show (and its
// "取消" adds nothing), and a GeoTIFF of one node per column lays a terrain.
void ObjectTests::fieldFilesThroughTheObjectMenus()
{
    vox::test::Window f;
    const QString demo = f.dir.path() + "/demo";
    const std::string dir = QFile::encodeName(demo).toStdString();
    QCOMPARE(vox::WriteDemoData(dir), 0);
    QCOMPARE(vox::WriteFieldDemoData(dir), 0);
    vox::CVoxDoc& doc = f.frame.document();
    f.confirmGridsAsVoxels();
    QCOMPARE(f.open(demo + "/demo.grd"), 1);

    f.chosen = demo + "/horizon.tif";
    f.frame.runCommand(cmd::AddGridSurface);
    QVERIFY(f.filters.last().contains(QStringLiteral("GeoTIFF栅格文件(*.tif;*.tiff)")));
    QVERIFY(f.filters.last().contains(QStringLiteral("*.ts")));
    // The fault has a vertex property: its own colour or the property is asked for.
    QStringList colourings;
    f.onDialog<vox::app::CCurveChoiceDlg>([&](vox::app::CCurveChoiceDlg& d) {
        auto* list = d.findChild<QListWidget*>();
        for (int r = 0; r < list->count(); ++r)
            colourings << list->item(r)->text();
        d.choose(1);
        return int(QDialog::Accepted);
    });
    f.chosen = demo + "/fault.ts";
    f.frame.runCommand(cmd::AddGridSurface);
    QCOMPARE(colourings, (QStringList{QStringLiteral("按曲面颜色"), QStringLiteral("throw")}));
    f.chosen = demo + "/horizon.tif";
    f.frame.runCommand(cmd::AddGridSlice);
    QVERIFY(!f.filters.last().contains(QStringLiteral("*.ts"))); // a slice is a grid
    QCOMPARE(int(doc.objects->size()), 3);
    QCOMPARE((*doc.objects)[0].type, int(vox::kObjectSurface));
    QCOMPARE((*doc.objects)[0].nCol, 60);
    QCOMPARE((*doc.objects)[1].type, int(vox::kObjectTriSurface));
    QCOMPARE((*doc.objects)[1].propertyName, std::string("throw"));
    QCOMPARE((*doc.objects)[2].type, int(vox::kObjectGridSlice));

    QStringList offered;
    int answer = QDialog::Rejected;
    f.onDialog<vox::app::CCurveChoiceDlg>([&](vox::app::CCurveChoiceDlg& d) {
        auto* list = d.findChild<QListWidget*>();
        for (int r = 0; r < list->count(); ++r)
            offered << list->item(r)->text();
        d.choose(1);
        return answer;
    });
    f.chosen = demo + "/well.las";
    f.frame.runCommand(cmd::LoadWellLog);
    QVERIFY(f.filters.last().contains(QStringLiteral("LAS测井数据文件(*.las)")));
    QCOMPARE(int(doc.objects->size()), 3); // cancelled
    QCOMPARE(offered.size(), 2);
    QVERIFY(offered[0].startsWith(QStringLiteral("RHOB (G/C3)")));
    answer = QDialog::Accepted;
    f.frame.runCommand(cmd::LoadWellLog);
    QCOMPARE(int(doc.objects->size()), 4);
    QCOMPARE((*doc.objects)[3].propertyName, std::string("GR"));
    QCOMPARE((*doc.objects)[3].WellName(), std::string("ZK-2"));

    // The horizon map has one node per volume column: it lays as a terrain.
    f.chosen = demo + "/horizon.tif";
    f.frame.runCommand(cmd::OverlayTerrain);
    QVERIFY(doc.terrain.has_value());
    QVERIFY(f.ui.messages.empty());

    f.frame.runCommand(cmd::AdjustObjects);
    auto* list = vox::test::control<QTableWidget>(f.frame.objects().dialog(), objdlg::List);
    QCOMPARE(list->item(1, 1)->text(), QStringLiteral("三角网曲面"));

    // "叠加剖面" on the LAS log lays it along the deviated well's path.
    list->selectRow(3);
    f.chosen = demo + "/wellpath.dev";
    vox::test::click(f.frame.objects().dialog(), objdlg::Overlay);
    QVERIFY(f.filters.last().contains(QStringLiteral("测斜数据文件")));
    QCOMPARE((*doc.objects)[3].wellPath.size(), 2 * (*doc.objects)[3].nodeValues.size());
    QCOMPARE((*doc.objects)[3].headX, 450.0);

    // A raster of two bands asks which one; "取消" adds nothing.
    {
        QFile hdr(f.dir.filePath(QStringLiteral("two.hdr"))), raw(f.dir.filePath(QStringLiteral("two")));
        QVERIFY(hdr.open(QIODevice::WriteOnly) && raw.open(QIODevice::WriteOnly));
        hdr.write("ENVI\nsamples = 3\nlines = 2\nbands = 2\nheader offset = 0\ndata type = 4\n"
                  "interleave = bsq\nbyte order = 0\nband names = { depth, amplitude }\n");
        const float values[12] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 7};
        raw.write(reinterpret_cast<const char*>(values), sizeof values);
    }
    QStringList bands;
    answer = QDialog::Rejected;
    f.onDialog<vox::app::CCurveChoiceDlg>([&](vox::app::CCurveChoiceDlg& d) {
        auto* list = d.findChild<QListWidget*>();
        bands.clear();
        for (int r = 0; r < list->count(); ++r)
            bands << list->item(r)->text();
        d.choose(1);
        return answer;
    });
    f.chosen = f.dir.filePath(QStringLiteral("two"));
    const int before = int(doc.objects->size());
    f.frame.runCommand(cmd::AddGridSurface);
    QCOMPARE(int(doc.objects->size()), before);
    QCOMPARE(bands, (QStringList{QStringLiteral("波段1  depth"), QStringLiteral("波段2  amplitude")}));
    answer = QDialog::Accepted;
    f.frame.runCommand(cmd::AddGridSurface);
    QCOMPARE(int(doc.objects->size()), before + 1);
    QCOMPARE(doc.objects->back().zMax, 7.0);

    // In voxel mode Save As writes the surface objects as meshes: the horizon and the fault.
    const QString obj = f.dir.filePath(QStringLiteral("surfaces.obj"));
    f.frame.dialogs().setSaveFileChooser([&](const char*, const QString&) { return vox::app::SaveChoice{obj, 0}; });
    f.frame.runCommand(cmd::FileSaveAs);
    QVERIFY2(f.ui.messages.empty(), qPrintable(vox::test::texts(f.ui).join(' ')));
    QFile file(obj);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QCOMPARE(text.count("\nusemtl "), 3);
    // The horizon's cells with a value, the fault's triangles, the two-band raster's cells.
    QCOMPARE(text.count("\nf "), 59 * 49 - 25 + 112 + 2);

    // A scene file has no room for the triangulated surface or the well's path: saved, and said so.
    const QString g3d = f.dir.filePath(QStringLiteral("scene.g3d"));
    f.frame.dialogs().setSaveFileChooser([&](const char*, const QString&) { return vox::app::SaveChoice{g3d, 0}; });
    f.frame.runCommand(cmd::FileSaveAs);
    QVERIFY(QFile::exists(g3d));
    QCOMPARE(f.ui.messages.size(), std::size_t(1));
    QVERIFY(vox::test::texts(f.ui).last().contains(QStringLiteral("三角网曲面不能保存在场景文件中")));
    QVERIFY(vox::test::texts(f.ui).last().contains(QStringLiteral("斜井")));
}

void ObjectTests::saveAsOffersMeshesInIsosurfaceMode()
{
    vox::test::Window f;
    const QString demo = f.dir.path() + "/demo";
    QCOMPARE(vox::WriteDemoData(QFile::encodeName(demo).toStdString()), 0);
    f.onDialog<CGraphControlDlg>([](CGraphControlDlg& d) {
        vox::test::click(&d, colordlg::Isosurface);
        vox::test::click(&d, colordlg::Ok);
        return d.result();
    });
    QCOMPARE(f.open(demo + "/demo.grd"), 1);
    QString asked;
    const QString path = f.dir.filePath(QStringLiteral("iso"));
    f.frame.dialogs().setSaveFileChooser([&](const char* filter, const QString&) {
        asked = QString::fromUtf8(filter);
        return vox::app::SaveChoice{path, 8}; // no extension, the PLY filter chosen (after the volume formats)
    });
    f.frame.runCommand(cmd::FileSaveAs);
    QVERIFY(asked.contains(QStringLiteral("PLY网格文件(*.ply)")));
    QVERIFY(asked.contains(QStringLiteral("GOCAD TSurf曲面文件(*.ts)")));
    QVERIFY2(f.ui.messages.empty(), qPrintable(vox::test::texts(f.ui).join(' ')));
    QFile ply(path + ".ply");
    QVERIFY(ply.open(QIODevice::ReadOnly));
    QVERIFY(ply.read(4) == "ply\n");
}

QTEST_MAIN(ObjectTests)
#include "test_objects.moc"
