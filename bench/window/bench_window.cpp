// The window against the batch tool on the same work: loading the demo volume
// (read, classify, group, list the layers) through File Open in the shown
// window, with its status-bar progress, against the same core calls with the
// batch tool's silent progress. Prints the ratio; the target is at most 1.5.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/dialogs/colordialogs.h"
#include "app/dialogs/griddingdialog.h"
#include "core/service/shownsteps.h"
#include "core/formats/pointfile.h"
#include "core/service/shown.h"
#include "core/gridding/gridding.h"
#include "app/mainframe.h"
#include "app/qtui.h"
#include "app/view/picturewidget.h"
#include "app/view/voxview.h"
#include "app/view/picturewidget.h"
#include "core/base/ids.h"
#include "core/base/ui.h"
#include "core/demo/demodata.h"
#include "core/formats/gridfile.h"
#include "core/service/open.h"
#include "core/model/voxdoc.h"
#include "core/volume/loading.h"

namespace {

double MedianSeconds(int runs, const std::function<void()>& work)
{
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(vox::app::PictureWidget::surfaceFormat());
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (vox::WriteDemoData(dir.path().toStdString()) != 0)
        return 1;
    // The demo model on a finer grid, so that the work and not the window's
    // fixed costs (dialog, layer list) dominates: 200 x 134 x 167 nodes.
    vox::GridHeader h = vox::DemoGridHeader();
    h.nx = 200, h.ny = 134, h.nz = 167;
    std::vector<float> values(h.NodeCount());
    for (int k = 0; k < h.nz; ++k)
        for (int j = 0; j < h.ny; ++j)
            for (int i = 0; i < h.nx; ++i) {
                const double x = h.xMin + (h.xMax - h.xMin) * i / (h.nx - 1);
                const double y = h.yMin + (h.yMax - h.yMin) * j / (h.ny - 1);
                const double z = h.zMin + (h.zMax - h.zMin) * k / (h.nz - 1);
                values[std::size_t(i) + std::size_t(h.nx) * (std::size_t(j) + std::size_t(h.ny) * k)] =
                    float(vox::DemoModelValue(x, y, z));
            }
    const QString grid = dir.filePath("fine.grd");
    if (vox::WriteGridFile(grid.toStdString(), h, values.data()) != vox::GridOk)
        return 1;

    // The batch tool's way: the same calls, silent progress.
    vox::StderrUi batchUi;
    vox::Ui::setBackend(&batchUi);
    const double batch = MedianSeconds(5, [&] {
        vox::CVoxDoc doc;
        vox::ViewState view;
        doc.display.displayMode = 1;
        if (vox::ReadGridFile(doc, grid.toStdString(), true) != vox::GridOk || vox::PrepareVolumeDisplayShown(doc, view) != 0)
            std::fprintf(stderr, "batch load failed\n");
    });

    // The window's way: File Open on the shown window, the graphics-control
    // dialog confirmed at once with voxels.
    CMainFrame frame;
    vox::app::QtUi ui(frame.progress());
    frame.dialogs().onDialog<CGraphControlDlg>([](CGraphControlDlg& d) {
        d.chooseMode(1);
        d.OnOK();
        return d.result();
    });
    frame.resize(1400, 900);
    frame.show();
    QApplication::processEvents();
    frame.initialUpdate();
    // The picture of the loaded volume is drawn afterwards, outside the timing:
    // the batch tool draws nothing either.
    std::vector<double> times;
    for (int r = 0; r < 5; ++r) {
        // The picture waits for its repaint, as after a dialog closed over it.
        frame.view()->picture()->update();
        times.push_back(MedianSeconds(1, [&] { frame.openFile(grid); }));
        QApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    const double window = times[times.size() / 2];
    std::printf("load of a 200 x 134 x 167 grid: batch %.3f s, window %.3f s\n", batch, window);
    std::printf("window load: window / batch = %.2f  (target: <= 1.5)\n", window / batch);

    // Global distance weighting of the demo points into a grid file: the
    // gridding dialog's "输出GRD文件" in the window against the same request
    // made by the batch tool's way.
    const std::string points = dir.filePath("points.dat").toStdString();
    vox::Ui::setBackend(&batchUi);
    const double gridBatch = MedianSeconds(3, [&] {
        vox::PointFileInfo info;
        vox::PointSet read;
        vox::PointReadResult result;
        vox::GriddingRequest request;
        if (vox::PrescanPointFile(points, vox::PrescanSource::Menu, info) < 0 ||
            vox::ReadPointFile(read, info, vox::ReadOptions(vox::DefaultColumns(info), {}), result) < 0 ||
            !vox::ProposeGridding(std::move(read), result.bucket, request))
            std::fprintf(stderr, "batch gridding failed\n");
        request.method = 3;
        if (!vox::GridPoints(request, dir.filePath("batch.grd").toStdString()).written())
            std::fprintf(stderr, "batch gridding failed\n");
    });
    vox::Ui::setBackend(&ui);
    frame.dialogs().setOpenFileChooser([&](const char*, const QString&) { return dir.filePath("points.dat"); });
    frame.dialogs().onDialog<CDataOrganizeDlg>([](CDataOrganizeDlg& d) {
        d.model().OnMethodChanged(3);
        d.OnOK();
        return d.result();
    });
    std::vector<double> gridTimes;
    for (int r = 0; r < 3; ++r) {
        gridTimes.push_back(MedianSeconds(1, [&] { frame.runCommand(vox::ids::cmd::ReadRawData); }));
        QApplication::processEvents();
    }
    std::sort(gridTimes.begin(), gridTimes.end());
    const double gridWindow = gridTimes[gridTimes.size() / 2];
    std::printf("global weighting of the demo points: batch %.3f s, window %.3f s\n", gridBatch, gridWindow);
    std::printf("window gridding: window / batch = %.2f  (target: <= 1.5)\n", gridWindow / gridBatch);

    // Frames of the 256^3 demo's isosurfaces with the middle layer hidden,
    // turning: the shown window's picture (drawn, then put on the screen)
    // against the same renderer drawing into an offscreen framebuffer of the
    // picture's size, as the batch tool draws, in the same run.
    QTemporaryDir demoDir;
    if (vox::WriteDemoData(demoDir.path().toStdString(), 256) != 0)
        return 1;
    vox::Ui::setBackend(&ui);
    frame.dialogs().onDialog<CGraphControlDlg>([](CGraphControlDlg& d) {
        d.chooseMode(0);
        d.OnOK();
        return d.result();
    });
    frame.openFile(QDir(demoDir.path()).filePath("demo.grd"));
    CVoxView* view = frame.view();
    if (view->document().MeshCount() < 2 || view->document().display.displayMode != 0) {
        std::fprintf(stderr, "demo load failed\n");
        return 1;
    }
    view->state().layerStates[std::size_t(view->document().MeshCount() / 2)] = vox::LayerHidden;
    view->redraw();
    QApplication::processEvents();
    vox::app::PictureWidget* picture = view->picture();
    const qreal scale = picture->devicePixelRatioF();
    const int pw = int(picture->width() * scale), ph = int(picture->height() * scale);
    const auto turn = [&] {
        view->state().angleY += 3;
        view->redraw();
    };
    constexpr int kFrames = 8;
    picture->repaint(); // the first frame builds the kept arrays
    const double shown = MedianSeconds(kFrames, [&] {
        turn();
        picture->repaint();
        QApplication::processEvents();
    });
    (void)view->renderFrame(pw, ph);
    const double offscreen = MedianSeconds(kFrames, [&] {
        turn();
        (void)view->renderFrame(pw, ph);
    });
    // The batch tool's and the headless benchmark's picture size.
    const double offscreen800 = MedianSeconds(kFrames, [&] {
        turn();
        (void)view->renderFrame(800, 800);
    });
    std::printf("isosurface frame of the 256^3 demo, middle layer hidden, %d x %d: window %.1f frames/s, offscreen %.1f frames/s"
                " (offscreen at 800 x 800: %.1f frames/s)\n",
                pw, ph, 1.0 / shown, 1.0 / offscreen, 1.0 / offscreen800);
    std::printf("window frame: window / offscreen = %.2f  (target: <= 1.5)\n", shown / offscreen);

    // Turning as the window turns by itself: a timer asks for a new picture
    // as fast as the event loop takes it, frames counted as they reach the
    // screen.
    int swapped = 0;
    QObject::connect(picture, &QOpenGLWidget::frameSwapped, [&] { ++swapped; });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, turn);
    ticker.start(0);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ticker.stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("turning in the window: %.1f frames/s\n", swapped / seconds);
    return 0;
}
