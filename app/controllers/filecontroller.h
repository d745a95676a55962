#pragma once
// The "文件" menu: "打开(&O)..." and the file named on the command line or dropped on the window.
#include "app/controllers/loading.h"

namespace vox::app {

class FileController {
public:
    explicit FileController(ControllerContext context) : c_(context), loader_(context) {}

    CommandHandlers Handlers();

    // "打开(&O)...": asks for any file, then opens it by its kind.
    void OnFileOpen();
    // A file named on the command line or dropped on the window. Returns 1,
    // or 0 when a scene file could not be read.
    int OpenFile(const QString& path) { return loader_.OpenFile(path); }

private:
    ControllerContext c_;
    DataLoader loader_;
};

} // namespace vox::app
