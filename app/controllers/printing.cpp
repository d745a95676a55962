/*
 * A frame is rendered offscreen to suit the page and drawn through a painter whose logical window
 * stays 800 by 560 at any resolution. Printing and preview share that one drawing routine. The
 * three dialogs work on the same printer object, so paper and margins set in one hold for the
 * others.
 */
#include "app/controllers/printing.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <algorithm>
#include <cmath>

#include "core/base/ui.h"

namespace vox::app {

namespace {

constexpr int kWindowWidth = 800, kWindowHeight = 560;
// Frames are drawn no larger than this on either side; the page scales them up.
constexpr int kMaxFrameSide = 4096;

} // namespace

PrintCommands::PrintCommands(ControllerContext context)
    : c_(std::move(context)), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
}

bool PrintCommands::PrintFrame(QPrinter& printer, ViewSurface& surface)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
    double viewportW = kWindowWidth * dpiX / 96.0, viewportH = kWindowWidth * dpiY / 96.0;
    // A page narrower than the viewport takes it shrunk evenly, not cut off.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // At 600 dpi the viewport is 800 * 600 / 96 = 5000 units wide; if the page has 4000 and the
    // height fits, fit is 0.8 and both sides shrink by it. The 1.0 keeps larger paper from
    // enlarging the picture.
    const double fit = std::min({1.0, page.width() / viewportW, page.height() / viewportH});
    viewportW *= fit;
    viewportH *= fit;
    painter.setWindow(0, 0, kWindowWidth, kWindowHeight);
    painter.setViewport(0, 0, int(std::lround(viewportW)), int(std::lround(viewportH)));

    // A longest side of 5000 gives a limit of about 0.82 and a frame 4096 pixels long on that
    // side; up to 4096 the frame matches the viewport pixel for pixel. The lower bound of 1 below
    // keeps a side from rounding to zero.
    const double limit = std::min(1.0, kMaxFrameSide / std::max(viewportW, viewportH));
    const QImage frame = surface.renderFrame(std::max(1, int(std::lround(viewportW * limit))),
                                             std::max(1, int(std::lround(viewportH * limit))));
    if (frame.isNull()) {
        painter.end();
        return false;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The frame goes onto the page as drawn (no lossy compression of its edges and text).
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.drawImage(QRect(0, 0, kWindowWidth, kWindowHeight), frame);
    // The result of end() is passed on, so a job that fails while being finished also counts as
    // not printed.
    return painter.end();
}

void PrintCommands::OnPrint()
{
    QPrintDialog dialog(printer_.get(), c_.dialogs.parent());
    if (c_.dialogs.run(dialog) != QDialog::Accepted)
        return;
    WaitCursor wait;
    if (!PrintFrame(*printer_, c_.surface))
        Ui::message("打印失败！");
}

void PrintCommands::OnPrintPreview()
{
    QPrintPreviewDialog dialog(printer_.get(), c_.dialogs.parent());
    // The dialog asks for its pages again when the page setup changes, so the frame is rendered
    // anew for the new size.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this](QPrinter* printer) { PrintFrame(*printer, c_.surface); });
    c_.dialogs.run(dialog);
}

void PrintCommands::OnPrintSetup()
{
    QPageSetupDialog dialog(printer_.get(), c_.dialogs.parent());
    c_.dialogs.run(dialog);
}

} // namespace vox::app
