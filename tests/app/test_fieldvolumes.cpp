// SEG-Y, NetCDF and GOCAD Voxet in the window: File Open asks "打开选项"
// (the SEG-Y header bytes and coordinates, with its textual header on
// request; the variable of a NetCDF file with several), reads the volume into
// the document and shows it; Cancel there, or a refused file, leaves the
// shown volume as it was; Save As writes each format by its extension.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QApplication>
#include <QTimer>
#include <QtTest>

#include "app/dialogs/volumeopendialog.h"
#include <netcdf.h>

#include "core/formats/netcdffile.h"
#include "core/formats/registry.h"
#include "core/formats/segyfile.h"
#include "window_test.h"

using namespace vox;
using namespace vox::ids;

namespace {

GridHeader Header()
{
    GridHeader h;
    h.nx = 3; h.ny = 4; h.nz = 2;
    h.xMin = 100; h.xMax = 102; h.yMin = -16; h.yMax = -10; h.zMin = 7; h.zMax = 8;
    h.valueMin = -3; h.valueMax = 8;
    return h;
}

std::vector<float> Values()
{
    std::vector<float> v(24);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = float(i) * 0.5f - 3.0f;
    return v;
}

std::string Native(const QString& p) { return QFile::encodeName(p).toStdString(); }

} // namespace

class FieldVolumeTests : public QObject {
    Q_OBJECT
private slots:
    void segyAsksItsOptionsAndShowsItsTextHeader();
    void netcdfWithSeveralVariablesAsksWhich();
    void saveAsWritesEachFormat();
};

void FieldVolumeTests::segyAsksItsOptionsAndShowsItsTextHeader()
{
    test::Window w;
    w.confirmGridsAsVoxels();
    const QString sgy = w.dir.filePath("cube.sgy");
    QVERIFY(WriteSegyFile(Native(sgy), Header(), Values().data(), nullptr));

    // Cancel: nothing is read.
    int asked = 0;
    w.onDialog<CVolumeOpenDlg>([&](CVolumeOpenDlg&) { ++asked; return int(QDialog::Rejected); });
    w.open(sgy);
    QCOMPARE(asked, 1);
    QVERIFY(!w.frame.document().HasVolume());

    // A byte position that starts no field keeps the dialog open with a message; then the
    // text header, the defaults and CDP coordinates.
    QString header;
    int defaults[2] = {};
    w.onDialog<CVolumeOpenDlg>([&](CVolumeOpenDlg& d) {
        defaults[0] = d.ilineByte()->value();
        defaults[1] = d.xlineByte()->value();
        d.ilineByte()->setValue(190);
        d.OnOK();
        if (d.result() == QDialog::Accepted)
            return d.result();
        d.ilineByte()->setValue(189);
        auto* textButton = d.findChild<QPushButton*>(QStringLiteral("textHeader"));
        if (!textButton)
            return int(QDialog::Rejected);
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->windowTitle() == QStringLiteral("SEG-Y文字头")) {
                    header = top->findChild<QPlainTextEdit*>()->toPlainText();
                    static_cast<QDialog*>(top)->reject();
                }
        });
        textButton->click();
        d.coordinates()->setCurrentIndex(1);
        d.OnOK();
        return d.result();
    });
    w.ui.messages.clear();
    w.open(sgy);
    QCOMPARE(defaults[0], 189);
    QCOMPARE(defaults[1], 193);
    QCOMPARE(test::texts(w.ui).size(), 1);
    QVERIFY(test::texts(w.ui).first().contains(QStringLiteral("道头字节位置190")));
    QVERIFY(header.startsWith(QStringLiteral("C 1 3D VOLUME: 3 INLINES X 2 CROSSLINES X 4 SAMPLES")));
    QVERIFY(w.view->state().dataShown());
    QCOMPARE(w.frame.document().grid.values, Values());
    QCOMPARE(w.frame.document().grid.Header().xMin, 100.0); // CDP X of the export: the X coordinates
    QCOMPARE(w.frame.dialogs().recentFiles().files().first(), sgy);

    // A damaged file: its message, and the volume stays.
    QFile cut(sgy);
    QVERIFY(cut.resize(cut.size() - 9));
    w.onDialog<CVolumeOpenDlg>([](CVolumeOpenDlg& d) { d.OnOK(); return d.result(); });
    w.ui.messages.clear();
    w.open(sgy);
    QCOMPARE(test::texts(w.ui).size(), 1);
    QVERIFY(test::texts(w.ui).first().contains(QStringLiteral("截断")));
    QVERIFY(w.view->state().dataShown());
    QCOMPARE(w.frame.document().grid.values, Values());
}

void FieldVolumeTests::netcdfWithSeveralVariablesAsksWhich()
{
    test::Window w;
    w.confirmGridsAsVoxels();
    const QString one = w.dir.filePath("one.nc");
    QVERIFY(WriteNetcdfFile(Native(one), Header(), Values().data(), nullptr));
    // One variable: no question.
    int asked = 0;
    w.onDialog<CVolumeOpenDlg>([&](CVolumeOpenDlg&) { ++asked; return int(QDialog::Rejected); });
    w.open(one);
    QCOMPARE(asked, 0);
    QVERIFY(w.view->state().dataShown());
    QCOMPARE(w.frame.document().grid.Header(), Header());

    // Two: the list, the second chosen.
    const QString two = w.dir.filePath("two.nc");
    {
        int nc, dz, dy, dx, a, b;
        QCOMPARE(nc_create(Native(two).c_str(), NC_NETCDF4, &nc), NC_NOERR);
        nc_def_dim(nc, "z", 2, &dz);
        nc_def_dim(nc, "y", 2, &dy);
        nc_def_dim(nc, "x", 2, &dx);
        const int dims[3] = {dz, dy, dx};
        nc_def_var(nc, "density", NC_FLOAT, 3, dims, &a);
        nc_def_var(nc, "velocity", NC_FLOAT, 3, dims, &b);
        const float va[8] = {1, 1, 1, 1, 1, 1, 1, 1}, vb[8] = {5, 5, 5, 5, 5, 5, 5, 6};
        nc_put_var_float(nc, a, va);
        nc_put_var_float(nc, b, vb);
        nc_close(nc);
    }
    QStringList offered;
    w.onDialog<CVolumeOpenDlg>([&](CVolumeOpenDlg& d) {
        for (int i = 0; i < d.names()->count(); ++i)
            offered << d.names()->itemText(i);
        d.names()->setCurrentIndex(1);
        d.OnOK();
        return d.result();
    });
    w.open(two);
    QCOMPARE(offered, (QStringList{"density", "velocity"}));
    QCOMPARE(w.frame.document().grid.values.back(), 6.0f);
}

void FieldVolumeTests::saveAsWritesEachFormat()
{
    test::Window w;
    w.confirmGridsAsVoxels();
    w.open(test::writeGridFile(w.dir.filePath("g.grd"), Header(), Values()));
    QVERIFY(w.view->state().dataShown());
    for (const char* ext : {"sgy", "nc", "vo"}) {
        const QString out = w.dir.filePath(QStringLiteral("out.") + ext);
        w.frame.dialogs().setSaveFileChooser([&](const char*, const QString&) { return app::SaveChoice{out, 0}; });
        w.frame.runCommand(cmd::FileSaveAs);
        VolumeData back;
        const Result r = OpenVolumeFile(Native(out), OpenOptions{}, back);
        QVERIFY2(r.ok(), r.message.c_str());
        QCOMPARE(back.values, Values());
        QCOMPARE(back.header.nx, 3);
    }
}

QTEST_MAIN(FieldVolumeTests)
#include "test_fieldvolumes.moc"
