#pragma once
// "打印", "打印预览" and "打印设置": the current frame on paper (or in a PDF
// file), drawn again at the printer's resolution.
#include <QPrinter>
#include <memory>

#include "app/controllers/context.h"

class QPainter;

namespace vox::app {

class PrintCommands {
public:
    explicit PrintCommands(ControllerContext context);

    // "打印(&P)..." (57607): the print dialog, then the page.
    void OnPrint();
    // "打印预览(&V)" (57609): the preview dialog, which can print too.
    void OnPrintPreview();
    // "打印设置(&R)..." (57606): paper, orientation and margins for later prints.
    void OnPrintSetup();

    // The printer every print command uses; its settings last for the run.
    QPrinter& printer() { return *printer_; }

    // Draws the page: the picture's 800 x 560 logical window mapped onto a
    // viewport of 800*dpiX/96 by 800*dpiY/96 device units (shrunk evenly when
    // the page is smaller), the frame drawn for that many device pixels.
    // False when nothing could be drawn.
    static bool PrintFrame(QPrinter& printer, ViewSurface& surface);

private:
    ControllerContext c_;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace vox::app
