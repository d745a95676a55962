// The picture leaving the window against what the screen shows: "保存为" as
// BMP and JPEG, "复制" as another program pastes it, and "打印" into a PDF
// file, after each kind of change of the volume (a processing step, a cut,
// undo).
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "app/view/picturewidget.h"
#include "core/demo/demodata.h"
#include "core/formats/picturefile.h"
#include "tests/app/window_test.h"

using namespace vox::ids;

class PictureOutTests : public QObject {
    Q_OBJECT
private slots:
    void everyOutputIsWhatTheScreenShows();
};

namespace {

std::string fsPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What the X server shows of the widget, once the window has painted.
QImage onScreen(QWidget* w)
{
    QImage last;
    // Painting is asynchronous: wait until two looks agree.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QCoreApplication::processEvents();
        QTest::qWait(100);
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        const QImage now = w->screen()->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage()
                               .convertToFormat(QImage::Format_RGB888);
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

// Pixels whose colour differs, or -1 when the sizes do.
long long differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    long long n = 0;
    for (int r = 0; r < x.height(); ++r) {
        const uchar* p = x.constScanLine(r);
        const uchar* q = y.constScanLine(r);
        for (int c = 0; c < x.width(); ++c)
            n += p[3 * c] != q[3 * c] || p[3 * c + 1] != q[3 * c + 1] || p[3 * c + 2] != q[3 * c + 2];
    }
    return n;
}

// The mean difference of the colour components (sizes equal).
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < 3 * x.width(); ++c)
            sum += std::abs(int(x.constScanLine(r)[c]) - int(y.constScanLine(r)[c]));
    return sum / (3.0 * x.width() * x.height());
}

QImage readPicture(const QString& path)
{
    vox::RgbPicture p;
    if (!vox::ReadPicture(fsPath(path), p))
        return {};
    return QImage(p.rgb.data(), p.width, p.height, p.width * 3, QImage::Format_RGB888).copy();
}

// Runs a program to its end (the window answers the clipboard meanwhile).
bool runProgram(QProcess& process, const QString& program, const QStringList& arguments)
{
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return false;
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return process.state() == QProcess::NotRunning && process.exitCode() == 0;
}

// The demo volume in voxel mode, in a picture of 800 x 800 pixels: the size
// at which a page printed at 96 dpi draws its frame.
struct Fixture : vox::test::Window {
    Fixture() : Window(QSize(1500, 980))
    {
        confirmGridsAsVoxels();
        view->picture()->setFixedSize(800, 800);
    }
    bool openDemo()
    {
        if (vox::WriteDemoData(fsPath(dir.path())) != 0)
            return false;
        return open(dir.filePath(QStringLiteral("demo.grd"))) == 1 && view->state().dataShown();
    }
    vox::CVoxDoc& doc() { return frame.document(); }
    // "切割" of the block x > middle, z > middle, as typed into the bounds.
    void cutCorner()
    {
        const vox::GridHeader h = doc().grid.Header();
        const double bounds[6] = {(h.xMin + h.xMax) / 2, h.xMax, h.yMin, h.yMax, (h.zMin + h.zMax) / 2, h.zMax};
        const int ids[6] = {form::CutX1, form::CutX2, form::CutY1, form::CutY2, form::CutZ1, form::CutZ2};
        for (int e = 0; e < 6; ++e)
            control<QLineEdit>(ids[e])->setText(QString::number(bounds[e]));
        click(form::Cut);
    }
};

} // namespace

void PictureOutTests::everyOutputIsWhatTheScreenShows()
{
    Fixture w;
    QVERIFY(w.openDemo());
    QCOMPARE(w.view->picture()->size(), QSize(800, 800));
    const QString pdf = w.dir.filePath(QStringLiteral("page.pdf"));
    w.onDialog<QPrintDialog>([pdf](QPrintDialog& d) {
        QPrinter* p = d.printer();
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
        p->setResolution(96);
        p->setPageLayout(QPageLayout(QPageSize(QPageSize::A3), QPageLayout::Portrait, QMarginsF()));
        return int(QDialog::Accepted);
    });
    const QString probe = QCoreApplication::applicationDirPath() + "/voxapp_paste_probe";
    QVERIFY(QFile::exists(probe));

    const struct {
        const char* change;
        std::function<void(Fixture&)> apply;
    } changes[] = {
        {"opened", [](Fixture&) {}},
        {"滤波", [](Fixture& f) { f.frame.runCommand(cmd::Filter); }},
        {"切割", [](Fixture& f) { f.cutCorner(); }},
        {"边缘检测", [](Fixture& f) { f.frame.runCommand(cmd::EdgeDetection); }},
        {"撤消", [](Fixture& f) { f.frame.runCommand(cmd::Undo); }},
    };
    QImage previous;
    for (const auto& c : changes) {
        c.apply(w);
        QVERIFY2(w.ui.messages.empty(), c.change);
        const QImage screen = onScreen(w.view);
        const QImage picture = onScreen(w.view->picture());
        QVERIFY2(screen != previous, c.change); // each change shows
        previous = screen;
        // Every output is compared before the test says which differ.
        QStringList wrong;
        const QString dir = QCoreApplication::applicationDirPath() + "/../picture-differences";
        const auto same = [&](const char* output, const QImage& out, const QImage& shown) {
            const long long n = differing(out, shown);
            if (n == 0)
                return;
            wrong << QStringLiteral("%1: %2 pixels differ").arg(output).arg(n);
            QDir().mkpath(dir);
            out.save(QStringLiteral("%1/output-%2-%3.png").arg(dir, c.change, output));
            shown.save(QStringLiteral("%1/output-%2-screen.png").arg(dir, c.change));
        };

        // "保存为" as BMP: the view to the pixel; as JPEG: within its compression.
        const QString bmp = w.dir.filePath(QStringLiteral("shot.bmp")), jpg = w.dir.filePath(QStringLiteral("shot.jpg"));
        for (const QString& path : {bmp, jpg}) {
            QFile::remove(path);
            w.frame.dialogs().setSaveFileChooser([path](const char*, const QString&) { return vox::app::SaveChoice{path, 0}; });
            w.frame.runCommand(cmd::FileSaveAs);
        }
        same("BMP", readPicture(bmp), screen);
        const QImage jpeg = readPicture(jpg);
        if (jpeg.size() != screen.size() || meanDifference(jpeg, screen) >= 3.0)
            wrong << QStringLiteral("JPEG: off by %1 on average").arg(jpeg.size() == screen.size() ? meanDifference(jpeg, screen) : 255.0);

        // "复制", as another program pastes it.
        w.frame.runCommand(cmd::EditCopy);
        const QString pasted = w.dir.filePath(QStringLiteral("pasted.png"));
        QFile::remove(pasted);
        QProcess paste;
        QVERIFY2(runProgram(paste, probe, {pasted}), c.change);
        same("复制", QImage(pasted), screen);

        // "打印" into a PDF file: the frame the page carries, taken out of it.
        QFile::remove(pdf);
        w.frame.runCommand(cmd::FilePrint);
        QVERIFY2(w.ui.messages.empty(), c.change);
        const QString prefix = w.dir.filePath(QStringLiteral("printed"));
        QFile::remove(prefix + "-000.png");
        QProcess images;
        QVERIFY2(runProgram(images, QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, prefix}),
                 qPrintable(images.readAllStandardError()));
        same("打印", QImage(prefix + "-000.png"), picture);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("after %1: ").arg(c.change) + wrong.join("; ")));
    }
}

QTEST_MAIN(PictureOutTests)
#include "test_pictureout.moc"
