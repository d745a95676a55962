// Saving the work from the window: "保存为" by extension and the scene file
// read back, pictures opened, "复制" to the clipboard, "数据输出", printing.
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include "app/view/layerpanel.h"
#include "app/view/picturewidget.h"
#include "core/demo/demodata.h"
#include "core/scene/scenefile.h"
#include "core/service/open.h"
#include "core/formats/texture.h"
#include "core/formats/picturefile.h"
#include "core/objects/sceneobject.h"
#include "tests/app/window_test.h"

using namespace vox::ids;

// Runs save, copy, export and print commands in an application window and checks the files,
// clipboard and printed pages they leave. A test builds its own vox::test::Window, loads a small
// grid or the demo data from that window's temporary folder, and arranges the answer to the coming
// dialog before it calls runCommand, since the dialog is met inside that call. Results are then
// read back by reopening them in the window, by the core readers or as raw bytes. Frames grabbed
// before and after show whether the view came back the same, and the message texts gathered in the
// window tell success from refusal.
class SavingTests : public QObject {
    Q_OBJECT
private slots:
    void savedSceneReopensToTheSameFrame();
    void savedSceneWithObjectsReopensToTheSameFrame();
    void saveAsWritesByExtension_data();
    void saveAsWritesByExtension();
    void saveDialogTypeGivesTheKind();
    void damagedSceneLeavesTheWindowAsItWas();
    void openedPictureIsShownInsteadOfTheVolume();
    void copyPutsThePictureOnTheClipboard();
    void dataOutputWritesThePointTable();
    void printsToPdfAndPreviews();
};

namespace {

// The core readers and writers used here take a std::string, so the name is first turned into the
// byte encoding Qt uses for file names.
std::string fsPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A grid of 12 x 8 x 6 nodes with a smooth value field and a few blank nodes.
QString writeGrid(const QTemporaryDir& dir, const QString& name = QStringLiteral("g.grd"))
{
    vox::GridHeader h;
    h.nx = 12, h.ny = 8, h.nz = 6;
    // With 12, 8 and 6 nodes the spacing is 10 on each axis: 110 / 11, 70 / 7 and 50 / 5.
    h.xMin = 0, h.xMax = 110, h.yMin = -70, h.yMax = 0, h.zMin = 0, h.zMax = 50;
    h.valueMin = 0, h.valueMax = 20;
    std::vector<float> values;
    // X runs fastest, then Y, then Z, so node (i, j, k) lands at (k * 8 + j) * 12 + i. Node (2, 1,
    // 1) is element 110 and holds 3.5.
    for (int k = 0; k < h.nz; ++k)
        for (int j = 0; j < h.ny; ++j)
            for (int i = 0; i < h.nx; ++i)
                values.push_back(float(i + j) + 0.5f * float(k));
    // Element 5 is node (5, 0, 0). Its smooth value 5 is replaced by one far outside the header's
    // range of 0 to 20.
    values[5] = 2e10f;
    return vox::test::writeGridFile(dir.filePath(name), h, values);
}

// Puts a fixed answer in place of the save dialog. The path is captured by copy because the
// chooser stays in the window after this function returns. The name passed in may lack an
// extension, in which case the command under test has to add one.
void useSaveName(vox::test::Window& w, const QString& path)
{
    w.frame.dialogs().setSaveFileChooser([path](const char*, const QString&) { return vox::app::SaveChoice{path, 0}; });
}

// Handles pending events first, so that updates already requested are in the picture before it is
// grabbed. The conversion to three bytes per pixel drops alpha, so comparing two frames compares
// colours alone.
QImage frameOf(vox::test::Window& w)
{
    QCoreApplication::processEvents();
    return w.view->picture()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
}

} // namespace

void SavingTests::savedSceneReopensToTheSameFrame()
{
    vox::test::Window w;
    w.confirmGridsAsVoxels();
    QVERIFY(w.open(writeGrid(w.dir)));
    vox::ViewState& v = w.view->state();
    // These values are set straight in the view's state. Distance and pan are not set again before
    // the scene is reopened, so equal frames at the end mean that they came from the file.
    v.angleX = 25.5, v.angleY = -40.25, v.viewDistance = 4.5f, v.panX = 0.2f;
    w.view->layerPanel()->box(1)->setLayerState(vox::LayerHidden);
    w.view->layerPanel()->box(2)->setLayerState(vox::LayerTransparent);
    // Called by hand after the boxes were set in code, so that the frame grabbed below is drawn
    // with the new layer states.
    w.view->OnLayerUpdate();
    // A title outside ASCII also checks that multi-byte text survives the file; it is compared
    // byte for byte at the end.
    w.frame.document().display.axes[0].title = "东西向";
    const QImage before = frameOf(w);

    const QString path = w.dir.filePath(QStringLiteral("work"));
    useSaveName(w, path); // no extension: ".g3d" is added
    w.frame.runCommand(cmd::FileSaveAs);
    QVERIFY(QFile::exists(path + ".g3d"));
    QVERIFY(w.ui.messages.empty());

    // Something else is shown, then the scene is opened again.
    w.view->OnResetCamera();
    // This grid has the same header and values as the first, so the frames must differ through the
    // view, layer or title settings and not through the data.
    QVERIFY(w.open(writeGrid(w.dir, QStringLiteral("other.grd"))));
    QVERIFY(frameOf(w) != before);
    // Has to come before the open: part of each angle is kept from the view's present value, so
    // the angles in force at saving must be in place for the frames to match exactly.
    v.angleX = 25.5, v.angleY = -40.25; // the angles' high-order halves come from the view
    QCOMPARE(w.open(path + ".g3d"), 1);
    QVERIFY(v.dataShown());
    QCOMPARE(frameOf(w), before);
    QCOMPARE(w.view->layerPanel()->box(1)->layerState(), int(vox::LayerHidden));
    QCOMPARE(w.view->layerPanel()->box(2)->layerState(), int(vox::LayerTransparent));
    QCOMPARE(w.frame.document().display.axes[0].title, std::string("东西向"));
}

// The demo volume with its terrain, a surface, a GRID slice, a solid and the
// well, one object moved and made transparent: saved and reopened, the
// objects come back where they were and the frame is the same.
void SavingTests::savedSceneWithObjectsReopensToTheSameFrame()
{
    vox::test::Window w;
    const QString demo = w.dir.path() + "/demo";
    QCOMPARE(vox::WriteDemoData(QFile::encodeName(demo).toStdString()), 0);
    w.confirmGridsAsVoxels();
    QCOMPARE(w.open(demo + "/demo.grd"), 1);
    // The terrain goes to its own place in the document, while the surface, slice, solid and well
    // become entries of the object list. That is why five commands give four objects.
    const struct { int command; const char* file; } adds[] = {
        {cmd::OverlayTerrain, "/terrain.grd"}, {cmd::AddGridSurface, "/surface.grd"},
        {cmd::AddGridSlice, "/section.grd"},   {cmd::Add3DObject, "/solid.grd"},
        {cmd::LoadWellLog, "/well.dat"}};
    for (const auto& a : adds) {
        // Set before the command runs, because the command takes its file from here while it is
        // running.
        w.chosen = demo + a.file;
        w.frame.runCommand(a.command);
    }
    vox::CVoxDoc& doc = w.frame.document();
    QVERIFY(doc.terrain.has_value());
    QCOMPARE(int(doc.objects->size()), 4);
    (*doc.objects)[0].translateX -= 0.3, (*doc.objects)[0].rotateY = 20;
    (*doc.objects)[0].transparent = true, (*doc.objects)[0].alpha = 0.6;
    vox::ViewState& v = w.view->state();
    v.angleX = 25.5, v.angleY = -40.25;
    w.view->update();
    const QImage before = frameOf(w);
    // Copied now because doc refers to the live document, whose extents are replaced when the
    // other grid is opened. It is read after the terrain was added, so it holds the extent in
    // force at saving.
    const double yMax = doc.grid.yMax;

    const QString path = w.dir.filePath(QStringLiteral("objects.g3d"));
    useSaveName(w, path);
    w.frame.runCommand(cmd::FileSaveAs);
    QVERIFY(w.ui.messages.empty());

    w.view->OnResetCamera();
    QVERIFY(w.open(writeGrid(w.dir, QStringLiteral("other.grd"))));
    // Opening a plain grid drops the terrain, so the one found after reopening must have come from
    // the scene file.
    QVERIFY(!doc.terrain.has_value());
    QVERIFY(frameOf(w) != before);
    v.angleX = 25.5, v.angleY = -40.25;
    QCOMPARE(w.open(path), 1);
    QVERIFY(w.ui.messages.empty());
    QVERIFY(doc.terrain.has_value());
    QCOMPARE(int(doc.objects->size()), 4);
    QCOMPARE((*doc.objects)[0].rotateY, 20.0);
    QCOMPARE(float(doc.grid.yMax), float(yMax)); // raised once, as when saved
    // The volume's extents are stored as float, the terrain's box is taken
    // from them again: a few edge pixels may differ (about 450 here), nothing more.
    const QImage after = frameOf(w);
    // A failed comparison leaves the test here, which keeps the loop below from reading pixels
    // outside the smaller image.
    QCOMPARE(after.size(), before.size());
    int differ = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            differ += after.pixel(x, y) != before.pixel(x, y);
    qInfo("pixels that differ: %d", differ);
    // The limit is one pixel in a thousand: a frame of 1000 x 800 may have up to 799 differing
    // pixels.
    QVERIFY(differ < after.width() * after.height() / 1000);
}

// An empty message marks a row whose save must succeed; otherwise it is the exact text expected
// and no file may appear. The upper-case names check that the extension is matched without regard
// to case, and the folder "none" is never created, so the file in it can't be either.
void SavingTests::saveAsWritesByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("bmp") << "p.bmp" << "";
    QTest::newRow("jpg, upper case") << "p.JPG" << "";
    QTest::newRow("vrml") << "w.wrl" << "";
    QTest::newRow("scene") << "s.G3D" << "";
    QTest::newRow("other extension") << "t.txt" << "不支持的文件类型！";
    QTest::newRow("folder missing") << "none/s.g3d" << "创建文件失败!";
}

void SavingTests::saveAsWritesByExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    vox::test::Window w;
    w.confirmGridsAsVoxels();
    QVERIFY(w.open(writeGrid(w.dir)));
    const QString path = w.dir.filePath(name);
    useSaveName(w, path);
    // A window over the view does not reach the captured picture.
    QWidget cover;
    // The cover has no parent, so it is a window of its own. It leaves 50 pixels free at the left
    // and right and 100 at the top and bottom of the frame.
    cover.setGeometry(w.frame.geometry().adjusted(50, 100, -50, -100));
    cover.show();
    w.frame.runCommand(cmd::FileSaveAs);
    QCOMPARE(vox::test::texts(w.ui), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QVERIFY(!QFile::exists(path));
        return;
    }
    QVERIFY(QFile::exists(path));
    // Lowered so that "p.JPG" and "s.G3D" reach the same checks as lower-case names.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "bmp" || ext == "jpg") {
        vox::RgbPicture picture;
        QVERIFY(vox::ReadPicture(fsPath(path), picture));
        // The picture is measured in device pixels: a view of 800 x 600 at a ratio of 1.5 has to
        // give 1200 x 900.
        QCOMPARE(QSize(picture.width, picture.height), w.view->size() * w.view->devicePixelRatio());
        // The captured picture is the view drawn offscreen, not the window covering it.
        const QImage shot = w.view->grabView();
        QCOMPARE(shot.size(), QSize(picture.width, picture.height));
        // Needs 64 bits: at 3840 x 2160 the largest possible sum is about 6.3 thousand million,
        // beyond a 32-bit int.
        long long difference = 0;
        for (int y = 0; y < shot.height(); ++y) {
            // QImage may pad its rows, so each is fetched by scanLine, while the picture read back
            // is packed with exactly width * 3 bytes per row.
            const uchar* row = shot.constScanLine(y);
            const std::uint8_t* got = &picture.rgb[std::size_t(y) * std::size_t(picture.width) * 3];
            for (int x = 0; x < shot.width() * 3; ++x)
                difference += std::abs(int(row[x]) - int(got[x]));
        }
        // BMP keeps the pixels exactly, so its difference must be zero. JPEG is lossy, so it is
        // judged by the mean error per colour byte, on a scale of 0 to 255.
        const double mean = double(difference) / (3.0 * shot.width() * shot.height());
        if (ext == "bmp")
            QCOMPARE(difference, 0LL);
        else
            QVERIFY2(mean < 3.0, qPrintable(QString::number(mean)));
        if (ext == "bmp") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // BMP rows are padded to a multiple of four bytes: 101 pixels take 303 bytes, stored
            // as 304. The 54 added below are the 14-byte file header and the 40-byte info header.
            const int stride = (picture.width * 3 + 3) / 4 * 4;
            QCOMPARE(f.size(), qint64(stride) * picture.height + 54);
        }
    } else if (ext == "wrl") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readLine().startsWith("#VRML V2.0"));
    } else {
        // Reading into a new document and view, apart from the window, shows that the grid comes
        // from the file itself.
        vox::CVoxDoc doc;
        vox::ViewState view;
        QCOMPARE(vox::ReadSceneFile(fsPath(path), doc, view), int(vox::SceneOk));
        QCOMPARE(doc.grid.nx, 12);
    }
}

// "保存为" through its file dialog: a name typed without an extension is
// written as the file type chosen in the dialog; one with an extension by it.
void SavingTests::saveDialogTypeGivesTheKind()
{
    vox::test::Window w;
    w.confirmGridsAsVoxels();
    QVERIFY(w.open(writeGrid(w.dir)));
    // Each case gives the index of the file type, the name typed, the file expected and its first
    // bytes. "x.wrl" with type 3 shows the typed extension winning over the chosen BMP. An empty
    // start means that the file is read back as a scene instead.
    const struct {
        int filter;
        const char* typed;
        const char* written;
        QByteArray start;
    } cases[] = {
        {0, "s", "s.g3d", {}},         {1, "w", "w.wrl", "#VRML V2.0"}, {2, "j", "j.jpg", "\xff\xd8\xff"},
        {3, "pic", "pic.bmp", "BM"},   {4, "v", "v.vti", "<?xml"},      {3, "x.wrl", "x.wrl", "#VRML V2.0"},
        {5, "seis", "seis.sgy", "\xc3\x40"}, {6, "model", "model.nc", "\x89HDF"}, {7, "vox", "vox.vo", "GOCAD Voxet"},
    };
    for (const auto& c : cases) {
        QStringList types;
        // Arranged before the command, since the dialog holds up runCommand until it is answered.
        // The list of types offered is filled in on the way.
        vox::test::answerFileDialog(w.dir.filePath(QString::fromLatin1(c.typed)), c.filter, &types);
        w.frame.runCommand(cmd::FileSaveAs);
        QCOMPARE(types.size(), 8);
        QCOMPARE(types.value(c.filter).left(3),
                 QStringList({"三维图", "VRM", "JPG", "BMP", "VTK", "SEG", "Net", "GOC"}).value(c.filter));
        const QString path = w.dir.filePath(QString::fromLatin1(c.written));
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), c.written);
        if (c.start.isEmpty()) {
            vox::CVoxDoc doc;
            vox::ViewState view;
            QCOMPARE(vox::ReadSceneFile(fsPath(path), doc, view), int(vox::SceneOk));
        } else {
            QVERIFY2(f.read(c.start.size()) == c.start, c.written);
        }
        // A save as another type must not leave a scene file beside it under the typed name.
        if (c.filter != 0)
            QVERIFY(!QFile::exists(w.dir.filePath(QString::fromLatin1(c.typed) + ".g3d")));
    }
    QVERIFY(w.ui.messages.empty());
}

void SavingTests::damagedSceneLeavesTheWindowAsItWas()
{
    vox::test::Window w;
    w.confirmGridsAsVoxels();
    QVERIFY(w.open(writeGrid(w.dir)));
    const QString path = w.dir.filePath(QStringLiteral("s.g3d"));
    useSaveName(w, path);
    w.frame.runCommand(cmd::FileSaveAs);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Cutting just the last three bytes leaves the rest readable, so the damage may show only late
    // in reading, when a careless reader would already have changed the open document.
    f.resize(f.size() - 3);
    f.close();

    const QImage before = frameOf(w);
    // Serialising the document together with the view gives one byte array to compare, so a change
    // in anything the scene file stores is noticed, even if it can't be seen in the frame.
    const std::vector<std::uint8_t> doc = vox::SceneFileBytes(w.frame.document(), w.view->state());
    QCOMPARE(w.open(path), 0);
    QCOMPARE(vox::test::texts(w.ui), QStringList{"读取文件错误！"});
    QVERIFY(w.view->state().dataShown());
    QVERIFY(vox::SceneFileBytes(w.frame.document(), w.view->state()) == doc);
    QCOMPARE(frameOf(w), before);
}

void SavingTests::openedPictureIsShownInsteadOfTheVolume()
{
    vox::test::Window w;
    w.confirmGridsAsVoxels();
    QVERIFY(w.open(writeGrid(w.dir)));

    // A damaged picture changes nothing and says why.
    const QString bad = w.dir.filePath(QStringLiteral("bad.jpg"));
    QFile b(bad);
    QVERIFY(b.open(QIODevice::WriteOnly));
    // Begins with the same three bytes as a real JPEG, so looking at the extension and the start
    // of the file is not enough to find the damage.
    b.write("\xff\xd8\xff not really");
    b.close();
    w.open(bad);
    QCOMPARE(vox::test::texts(w.ui), QStringList{"文件格式不对！"});
    QVERIFY(w.view->state().dataShown());

    // A picture 30 x 20, red above green.
    std::vector<std::uint8_t> rgb(30 * 20 * 3);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // Rows are packed from the top with three bytes per pixel: pixel (2, 10) starts at
            // byte (10 * 30 + 2) * 3 = 906 and is green.
            std::uint8_t* p = &rgb[std::size_t((y * 30 + x) * 3)];
            p[0] = y < 10 ? 255 : 0;
            p[1] = y < 10 ? 0 : 255;
        }
    for (const char* name : {"p.bmp", "p.jpg"}) {
        const QString path = w.dir.filePath(name);
        std::string error;
        QVERIFY(vox::WritePicture(fsPath(path), rgb.data(), 30, 20, &error));
        QCOMPARE(w.open(path), 1);
        QVERIFY(!w.view->state().dataShown());
        QVERIFY(!w.frame.document().HasVolume());
        QCOMPARE(w.view->openedPicture().size(), QSize(30, 20));
        const QImage frame = frameOf(w);
        // Positions below are in logical pixels and are scaled to the grabbed frame: at a ratio of
        // 2, (3, 15) is read at (6, 30). Row 3 lies in the red half, row 15 in the green half, and
        // (60, 60) outside the 30 x 20 picture. The limit of 240 instead of 255 leaves room for
        // JPEG loss.
        const qreal r = w.view->picture()->devicePixelRatioF();
        QVERIFY(qRed(frame.pixel(int(3 * r), int(3 * r))) > 240);
        QVERIFY(qGreen(frame.pixel(int(3 * r), int(15 * r))) > 240);
        QCOMPARE(frame.pixel(int(60 * r), int(60 * r)), qRgb(0, 0, 0)); // the rest is the background
    }
    // Showing data again hides the picture.
    QVERIFY(w.open(writeGrid(w.dir)));
    QVERIFY(w.view->openedPicture().isNull());
}

void SavingTests::copyPutsThePictureOnTheClipboard()
{
    vox::test::Window w;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text is placed first, so that a copy with nothing shown can be seen to leave the
    // clipboard alone.
    clipboard->setText(QStringLiteral("before"));
    w.frame.runCommand(cmd::EditCopy); // nothing shown: nothing happens
    QCOMPARE(clipboard->text(), QStringLiteral("before"));

    w.confirmGridsAsVoxels();
    QVERIFY(w.open(writeGrid(w.dir)));
    w.frame.runCommand(cmd::EditCopy);
    // The clipboard owns this object, so it must not be deleted here.
    const QMimeData* data = clipboard->mimeData();
    QVERIFY(data && data->hasImage());
    const QImage image = qvariant_cast<QImage>(data->imageData());
    const QSize size = w.view->size() * w.view->devicePixelRatio();
    QCOMPARE(image.size(), size);
    // The device-independent bitmap: the 40-byte header, then the padded rows bottom-up.
    const QByteArray dib = data->data(QStringLiteral("image/bmp"));
    const int stride = (size.width() * 3 + 3) / 4 * 4;
    // There is no 14-byte file header as in a saved BMP, so the pixels start at byte 40 and not at
    // 54.
    QCOMPARE(dib.size(), 40 + stride * size.height());
    // The info header holds the width at byte 4, the height at 8 and the bits per pixel at 14, all
    // little-endian. A positive height means that the rows run bottom-up.
    QCOMPARE(qFromLittleEndian<qint32>(dib.constData() + 4), size.width());
    QCOMPARE(qFromLittleEndian<qint32>(dib.constData() + 8), size.height());
    QCOMPARE(qFromLittleEndian<qint16>(dib.constData() + 14), qint16(24));
    // The last DIB row is the top row of the picture (blue, green, red).
    const QRgb top = image.pixel(size.width() / 2, 0);
    // For a picture of 100 x 50 the stride is 300 and the middle pixel of the last row starts at
    // 40 + 300 * 49 + 3 * 50 = 14890.
    const char* last = dib.constData() + 40 + qsizetype(stride) * (size.height() - 1) + 3 * (size.width() / 2);
    QCOMPARE(QColor(uchar(last[2]), uchar(last[1]), uchar(last[0])).rgb(), top);

    // Another program pastes it (the clipboard owner answers while it waits).
    const QString probe = QCoreApplication::applicationDirPath() + "/voxapp_paste_probe";
    if (!QFile::exists(probe))
        QSKIP("paste probe not built");
    QProcess paste;
    QEventLoop loop;
    // Connected before the start so that a quick exit is not missed. An event loop is used because
    // a blocking wait would keep this process from serving the clipboard.
    connect(&paste, &QProcess::finished, &loop, &QEventLoop::quit);
    paste.start(probe, {});
    // Ends the wait after 20 seconds, also when the probe can't be started, since QProcess does
    // not emit finished in that case.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(paste.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(paste.readAllStandardOutput()).trimmed(),
             QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
}

void SavingTests::dataOutputWritesThePointTable()
{
    vox::test::Window w;
    w.confirmGridsAsVoxels();
    QVERIFY(w.open(writeGrid(w.dir)));
    const QString path = w.dir.filePath(QStringLiteral("table"));
    useSaveName(w, path); // no extension: ".dat"
    w.frame.runCommand(cmd::DataOutput);
    QCOMPARE(vox::test::texts(w.ui), QStringList{"数据保存成功！"});
    QFile f(path + ".dat");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readLine(), QByteArray("x,y,z,value\n"));
    // The first node is the corner at the lowest x, y and z, where the value is 0 + 0 + 0.5 * 0.
    QCOMPARE(f.readLine(), QByteArray("0.000000,-70.000000,0.000000,0.000000\n"));
    // The header and the first node have been read already, so 575 of the 576 node lines remain.
    // The node with the outlying value has its line too.
    QCOMPARE(f.readAll().count('\n'), 12 * 8 * 6 - 1);
}

void SavingTests::printsToPdfAndPreviews()
{
    vox::test::Window w;
    w.confirmGridsAsVoxels();
    QVERIFY(w.open(writeGrid(w.dir)));
    const QString pdf = w.dir.filePath(QStringLiteral("page.pdf"));
    // The handler stands in for the user: it turns the printer to a PDF file and accepts. It must
    // be registered before the command opens the dialog.
    w.onDialog<QPrintDialog>([pdf](QPrintDialog& d) {
        d.printer()->setOutputFormat(QPrinter::PdfFormat);
        d.printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    w.frame.runCommand(cmd::FilePrint);
    QVERIFY(w.ui.messages.empty());
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
    QVERIFY(f.size() > 10000); // the frame is in it

    // Stays at -1 if the preview dialog never opens, which makes the comparison at the end fail.
    int pages = -1;
    w.onDialog<QPrintPreviewDialog>([&pages](QPrintPreviewDialog& d) {
        auto* preview = d.findChild<QPrintPreviewWidget*>();
        // Generates the pages before they are counted, so that the count does not depend on the
        // dialog having been painted.
        preview->updatePreview();
        pages = preview->pageCount();
        return int(QDialog::Accepted);
    });
    w.frame.runCommand(cmd::FilePrintPreview);
    QCOMPARE(pages, 1);
}

QTEST_MAIN(SavingTests)
#include "test_saving.moc"
