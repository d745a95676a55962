#pragma once
// The "文件" menu: "打开(&O)...", the file named on the command line or
// dropped on the window, "保存为", the print commands and "数据输出".
#include "app/controllers/loading.h"
#include "app/controllers/printing.h"
#include "app/controllers/saving.h"

namespace vox::app {

class FileController {
public:
    explicit FileController(ControllerContext context)
        : c_(context), loader_(context), saver_(context), printing_(context)
    {
    }

    CommandHandlers Handlers();

    // "打开(&O)...": asks for any file, then opens it by its kind.
    void OnFileOpen();
    // A file named on the command line or dropped on the window. Returns 1,
    // or 0 when a scene file could not be read.
    int OpenFile(const QString& path) { return loader_.OpenFile(path); }
    SceneSaver& saver() { return saver_; }
    PrintCommands& printing() { return printing_; }

private:
    ControllerContext c_;
    DataLoader loader_;
    SceneSaver saver_;
    PrintCommands printing_;
};

} // namespace vox::app
